// The updater's network half without a window, for tests and benchmarks against a real HTTPS
// server: the real HTTPS client (libcurl, or WinHTTP on Windows), the real check and the real
// signature verification.
//
//   keyvane_updater_probe check [--ca FILE] [--stall SECONDS] ENDPOINT...
//       {"ok": null | {version, url, signature}} or {"err": text}
//   keyvane_updater_probe download [--ca FILE] [--stall SECONDS] [--stop-after MS]
//                                  --pubkey BASE64 URL SIGNATURE
//       {"ok": {bytes, status, started, progress, finished, downloadMs, verifyMs, maxRssKiB}}
//       or {"err": text}, "stopped" when --stop-after asked for a stop first; the body is only
//       held in memory, never written.
//   keyvane_updater_probe install [--ca FILE] --pubkey BASE64 ENDPOINT [--args ARG...]
//       the program's whole update: check, download, verify, and hand the installer to this
//       platform's self-installer with the ARGs as the program's arguments; {"ok": {version}}
//       (then it ends, as the program would) or {"err": text}.

#ifdef _WIN32
#include <windows.h>
// windows.h first: psapi.h needs its types.
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "app_config.hpp"
#include "platform/https_client.hpp"
#include "platform/self_installer.hpp"
#include "updater/failure_texts.hpp"
#include "updater/http_status.hpp"
#include "updater/minisign.hpp"
#include "updater/platform_target.hpp"
#include "updater/update_check.hpp"
#include "updater/update_service.hpp"
#include "updater/update_texts.hpp"

namespace {

using namespace keyvane;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Options {
  platform::HttpsOptions https{.user_agent = std::string(config::kProductName) + "/" +
                                             std::string(config::kVersion)};
  std::string public_key;
  std::optional<std::chrono::milliseconds> stop_after{};
  std::vector<std::string> positional;
  std::vector<std::string> program_arguments;
};

Options read_options(int argc, char** argv) {
  Options options;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--ca" && i + 1 < argc) {
      options.https.ca_file = argv[++i];
    } else if (arg == "--stall" && i + 1 < argc) {
      options.https.stall_time = std::chrono::seconds(std::stol(argv[++i]));
    } else if (arg == "--stop-after" && i + 1 < argc) {
      options.stop_after = std::chrono::milliseconds(std::stol(argv[++i]));
    } else if (arg == "--pubkey" && i + 1 < argc) {
      options.public_key = argv[++i];
    } else if (arg == "--args") {
      options.program_arguments.assign(argv + i + 1, argv + argc);
      break;
    } else {
      options.positional.push_back(arg);
    }
  }
  return options;
}

long max_rss_kib() {
#ifdef _WIN32
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof(counters);
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
  return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
#endif
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

json check(const Options& options) {
  auto client = platform::make_https_client(options.https);
  const auto keys = updater::platform_keys();
  auto found = updater::check_for_update(
      options.positional, *updater::parse_version(config::kVersion), keys, *client, {});
  if (!found) {
    return {{"err", found.error()}};
  }
  if (!*found) {
    return {{"ok", nullptr}};
  }
  return {{"ok",
           {{"version", updater::to_string((*found)->version)},
            {"url", (*found)->entry.url},
            {"signature", (*found)->entry.signature}}}};
}

json download(const Options& options) {
  if (options.positional.size() != 2) {
    return {{"err", "download needs URL and SIGNATURE"}};
  }
  auto client = platform::make_https_client(options.https);
  // Asks the transfer to stop from another thread, as closing the window does.
  std::stop_source stop;
  std::jthread stopper;
  if (options.stop_after) {
    stopper = std::jthread([&stop, after = *options.stop_after](std::stop_token done) {
      std::mutex mutex;
      std::condition_variable_any wake;
      std::unique_lock lock(mutex);
      wake.wait_for(lock, done, after, [] { return false; });
      if (!done.stop_requested()) {
        stop.request_stop();
      }
    });
  }
  std::uint64_t progress = 0;
  json started = nullptr;
  const auto begin = Clock::now();
  auto response = client->get(
      {.url = options.positional[0],
       .accept = "application/octet-stream",
       .max_body_bytes = updater::kMaxDownloadBytes},
      [&](std::string_view, std::optional<std::uint64_t> length) {
        if (progress++ == 0) {
          started = length ? json(*length) : json(nullptr);
        }
      },
      stop.get_token());
  const double download_ms = ms_since(begin);
  if (!response) {
    switch (response.error().kind) {
      case platform::HttpsFailure::Kind::kTooLarge:
        return {{"err", updater::texts::kDownloadTooLarge}};
      case platform::HttpsFailure::Kind::kStopped:
        return {{"err", "stopped"}};
      default:
        return {{"err", response.error().text}};
    }
  }
  if (response->status < 200 || response->status >= 300) {
    return {
        {"err", updater::texts::download_failed_status(updater::status_line(response->status))}};
  }
  const auto verify_begin = Clock::now();
  auto verified =
      updater::verify_update_signature(options.public_key, options.positional[1], response->body);
  const double verify_ms = ms_since(verify_begin);
  if (!verified) {
    return {{"err", updater::text_of(verified.error())}};
  }
  return {{"ok",
           {{"bytes", response->body.size()},
            {"status", response->status},
            {"started", started},
            {"progress", progress},
            {"downloadMs", download_ms},
            {"verifyMs", verify_ms},
            {"maxRssKiB", max_rss_kib()}}}};
}

json install(const Options& options) {
  if (options.positional.size() != 1) {
    return {{"err", "install needs ENDPOINT"}};
  }
  auto client = platform::make_https_client(options.https);
  auto installer = platform::make_self_installer(options.program_arguments);
  updater::UpdateService service({.endpoints = options.positional,
                                  .public_key = options.public_key,
                                  .current_version = *updater::parse_version(config::kVersion)},
                                 {.client = client.get(), .installer = installer.get()});
  auto offer = service.check({});
  if (!offer) {
    return {{"err", offer.error()}};
  }
  if (!*offer) {
    return {{"err", "no newer version is offered"}};
  }
  const updater::DownloadListener listener{
      .started = [](std::optional<std::uint64_t>) {},
      .progress = [](std::size_t) {},
      .finished = [] {},
  };
  if (auto installed = service.download_and_install((*offer)->rid, listener, {}); !installed) {
    return {{"err", installed.error()}};
  }
  return {{"ok", {{"version", updater::to_string((*offer)->update.version)}}}};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  const Options options = read_options(argc, argv);
  json outcome;
  if (command == "check") {
    outcome = check(options);
  } else if (command == "download") {
    outcome = download(options);
  } else if (command == "install") {
    outcome = install(options);
  } else {
    std::fprintf(stderr, "usage: keyvane_updater_probe check|download|install ...\n");
    return 2;
  }
  std::printf("%s\n", outcome.dump().c_str());
  return 0;
}
