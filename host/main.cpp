// Start routine: builds the host from its parts in a fixed order, then runs the window shell
// until the window is closed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app_config.hpp"
#include "app_setup.hpp"
#include "bridge/command_registry.hpp"
#include "bridge/external_opener.hpp"
#include "bridge/injected_scripts.hpp"
#include "bridge/item_revealer.hpp"
#include "bridge/opener_commands.hpp"
#include "command_line.hpp"
#include "diagnostics.hpp"
#include "midi/midi_commands.hpp"
#include "midi/midi_service.hpp"
#include "platform/https_client.hpp"
#include "platform/midi_port_library.hpp"
#include "platform/profile_folder.hpp"
#include "platform/program_arguments.hpp"
#include "platform/self_installer.hpp"
#include "platform/single_instance.hpp"
#include "platform/url_opener.hpp"
#include "platform/user_folders.hpp"
#include "platform/window_shell.hpp"
#include "practice/practice_commands.hpp"
#include "profile/profile_check.hpp"
#include "profile/profile_commands.hpp"
#include "serial_worker.hpp"
#include "start_trace.hpp"
#include "update_settings.hpp"
#include "updater/background_tasks.hpp"
#include "updater/failure_texts.hpp"
#include "updater/update_service.hpp"
#include "updater/updater_commands.hpp"

namespace {

using namespace keyvane;

constexpr int kExitShellFailed = 101;

// What this start was given, for the running instance if there is one.
platform::StartRequest this_start(std::span<char*> args) {
  platform::StartRequest start;
  for (const char* arg : args.subspan(args.empty() ? 0 : 1)) {
    start.args.emplace_back(arg);
  }
  std::error_code ignored;
  start.working_directory = std::filesystem::current_path(ignored).string();
  for (const char* variable : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    if (const char* token = std::getenv(variable); token != nullptr && *token != '\0') {
      start.activation_token = token;
      break;
    }
  }
  return start;
}

std::expected<void, std::string> run_application(std::span<char*> args) {
  bridge::CommandRegistry registry;

  // 1. The window shell with its defaults: it installs the bridge object in every page and
  //    answers the event commands. Where it cannot be had (no web view runtime), the program
  //    ends with why before it writes anything: with no profile folder yet, no window can be
  //    running on it to hand this start to.
  auto made_shell = platform::make_window_shell();
  mark_start("window shell made");
  const std::filesystem::path profile = platform::profile_folder(config::kApplicationId);
  std::error_code ignored;
  if (!made_shell && !std::filesystem::exists(profile, ignored)) {
    return std::unexpected(made_shell.error());
  }

  // One instance per user: a later start hands its arguments to the running window, which
  // comes to the front, and ends here without touching the profile.
  auto instance = platform::claim_instance(config::kApplicationId, profile, this_start(args));
  if (!instance) {
    return std::unexpected(made_shell ? instance.error() : made_shell.error());
  }
  if (*instance == nullptr) {
    return {};
  }
  mark_start("instance claimed");
  if (!made_shell) {
    return std::unexpected(made_shell.error());
  }
  // Held by made_shell, declared before the instance: the shell outlives its listener.
  const std::unique_ptr<platform::WindowShell>& shell = *made_shell;
  (*instance)->listen([&shell](platform::StartRequest start) {
    shell->bring_to_front(start.activation_token);
    // The page may listen; nothing else in the host reads the arguments.
    (void)shell->emit("second-instance", {{"args", start.args}, {"cwd", start.working_directory}});
  });
  // Settings the page saves must outlive this run; if they cannot, the page says so.
  auto profile_writable = profile::check_profile_writable(profile);
  if (!profile_writable) {
    report_problem("settings can't be saved: " + profile_writable.error());
  }

  if (auto added = shell->add_commands(registry); !added) {
    return added;
  }

  // 2. The URL opener, with the link-opening script that hands it links.
  std::unique_ptr<platform::UrlOpener> system_opener = platform::make_url_opener();
  bridge::ExternalOpener opener(
      [&system_opener](std::string_view url) { return system_opener->open(url); });
  // It shows only the files the program wrote for the user (practice exports).
  bridge::ItemRevealer revealer(
      [&system_opener](const std::string& path, bridge::ItemRevealer::Done done) {
        system_opener->reveal(path, std::move(done));
      });
  if (auto added = bridge::add_opener_commands(registry, opener, revealer); !added) {
    return added;
  }

  // 3. The application updater. Its network work runs on threads of its own, which stop
  //    before the window shell goes.
  auto update_client = platform::make_https_client({
      .user_agent = std::string(config::kProductName) + "/" + std::string(config::kVersion),
      .ca_file = std::string(config::update_ca_file()),
  });
  std::unique_ptr<platform::SelfInstaller> self_installer =
      platform::make_self_installer(this_start(args).args);
  auto running_version = updater::parse_version(config::kVersion);
  if (!running_version) {
    return std::unexpected(updater::text_of(running_version.error()));
  }
  updater::UpdateService update_service(
      {
          .endpoints = config::update_endpoints(),
          .public_key = std::string(config::update_public_key()),
          .current_version = std::move(*running_version),
      },
      {.client = update_client.get(), .installer = self_installer.get()});
  // Declared after the service: its threads stop and finish before the service goes.
  updater::BackgroundTasks update_threads;
  if (auto added = updater::add_updater_commands(
          registry, update_service,
          {
              .run =
                  [&update_threads](std::function<void(std::stop_token)> work) {
                    update_threads.start(std::move(work));
                  },
              .emit = [&shell](
                          std::string_view event,
                          const nlohmann::json& payload) { return shell->emit(event, payload); },
              // The new version runs already; this one ends as if its window had been closed
              // by the installer.
              .end_program = [&shell] { shell->post([] { std::exit(0); }); },
          });
      !added) {
    return added;
  }

  // 4. The MIDI input service, with no port open, and its commands. It runs on a thread of
  //    its own, so the window never waits for the MIDI system; its message handler emits
  //    through the shell, which outlives it.
  std::unique_ptr<platform::MidiPortLibrary> midi_ports = platform::make_midi_port_library();
  midi::MidiWorker midi_input(
      "MIDI", SerialWorker::AtEnd::kDropQueued, std::ref(*midi_ports),
      midi::to_page([&shell](std::string_view event, const nlohmann::json& payload) {
        return shell->emit(event, payload);
      }));
  if (auto added = midi::add_midi_commands(registry, midi_input); !added) {
    return added;
  }

  // 5. The practice record beside the profile, opened on a thread of its own; queued writes
  //    finish before it goes.
  const auto now_ms = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
  };
  practice::PracticeWorker practice_record(
      "Practice record", SerialWorker::AtEnd::kRunQueued,
      practice::PracticeSettings{
          .record_file = profile / "practice.sqlite3",
          .exported =
              [&revealer](const std::filesystem::path& file) { revealer.allow(file.string()); },
          .now_ms = now_ms,
      });
  if (auto added = practice::add_practice_commands(
          registry, practice_record,
          {.documents_folder = platform::documents_folder, .now_ms = now_ms});
      !added) {
    return added;
  }

  // 6. The build-time configuration, with the asset table and the permission set (the
  //    registry checks every namespaced operation against it).
  if (auto added = profile::add_profile_commands(registry, profile_writable); !added) {
    return added;
  }
  platform::ShellSetup setup = configured_shell_setup();
  setup.user_scripts.push_back(bridge::kLinkOpenerScript);
  setup.external_opener = &opener;
  setup.commands = &registry;

  mark_start("host parts ready");
  return shell->run(setup);
}

}  // namespace

// Only --version and --help are read, before anything starts. Every other argument means
// nothing to the host itself (WebKitWebDriver may pass some): a later start hands its own to
// the running instance, and an update hands them on to the new version.
int main(int argc, char** argv) {
  keyvane::mark_start("main");
  // Read once, as UTF-8 whatever the system's code page; everything below sees only these.
  std::vector<std::string> arguments = keyvane::platform::program_arguments(argc, argv);
  std::vector<char*> utf8_argv;
  for (std::string& argument : arguments) {
    utf8_argv.push_back(argument.data());
  }
  utf8_argv.push_back(nullptr);
  argc = static_cast<int>(arguments.size());
  argv = utf8_argv.data();

  if (auto answer = keyvane::command_line_answer(argc, argv)) {
    std::fputs(answer->c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  std::string failure;
  try {
    auto ran = run_application(std::span<char*>(argv, static_cast<std::size_t>(argc)));
    if (ran) {
      return 0;
    }
    failure = ran.error();
  } catch (const std::exception& error) {
    failure = error.what();
  }
  std::fprintf(stderr, "error while running %s application: %s\n",
               std::string(config::kProductName).c_str(), failure.c_str());
  return kExitShellFailed;
}
