// Start routine: builds the host from its parts in a fixed order, then runs the window shell
// until the window is closed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "app_config.hpp"
#include "app_setup.hpp"
#include "bridge/command_registry.hpp"
#include "bridge/external_opener.hpp"
#include "bridge/injected_scripts.hpp"
#include "bridge/item_revealer.hpp"
#include "bridge/opener_operations.hpp"
#include "platform/https_client.hpp"
#include "platform/self_installer.hpp"
#include "platform/url_opener.hpp"
#include "platform/user_folders.hpp"
#include "platform/window_shell.hpp"
#include "practice/practice_service.hpp"
#include "update_settings.hpp"
#include "updater/updater.hpp"

namespace {

using namespace keyvane;

constexpr int kExitShellFailed = 101;

std::expected<void, std::string> run_application(std::vector<std::string> arguments) {
  bridge::CommandRegistry registry;

  // 1. The window shell with its defaults: it installs the bridge object in every page and
  //    answers the event operations.
  std::unique_ptr<platform::WindowShell> shell = platform::make_window_shell();
  if (auto added = shell->add_operations(registry); !added) {
    return added;
  }

  // 2. The URL opener, with the link-opening script that hands it links.
  std::unique_ptr<platform::UrlOpener> system_opener = platform::make_url_opener();
  bridge::ExternalOpener opener(
      [&system_opener](std::string_view url) { return system_opener->open(url); });
  if (auto added = registry.add("opener.open_url", bridge::open_url_operation(opener)); !added) {
    return added;
  }
  // It shows only the files the program wrote for the user (practice exports).
  bridge::ItemRevealer revealer(
      [&system_opener](const std::string& path, bridge::ItemRevealer::Done done) {
        system_opener->reveal(path, std::move(done));
      });
  if (auto added =
          registry.add("opener.reveal_item_in_dir", bridge::reveal_item_operation(revealer));
      !added) {
    return added;
  }

  // 3. The application updater. Its network work runs on threads of its own, which stop
  //    before the window shell goes.
  auto update_client = platform::make_https_client({
      .user_agent = std::string(config::kProductName) + "/" + std::string(config::kVersion),
      .ca_file = std::string(config::update_ca_file()),
  });
  std::unique_ptr<platform::SelfInstaller> self_installer =
      platform::make_self_installer(std::move(arguments));
  auto running_version = updater::parse_version(config::kVersion);
  if (!running_version) {
    return std::unexpected(running_version.error());
  }
  updater::Updater application_updater(
      {
          .endpoints = config::update_endpoints(),
          .public_key = std::string(config::update_public_key()),
          .current_version = std::move(*running_version),
      },
      {
          .client = update_client.get(),
          .installer = self_installer.get(),
          .emit = [&shell](std::string_view event,
                           const nlohmann::json& payload) { return shell->emit(event, payload); },
          // The new version runs already; this one ends as if its window had been closed by
          // the installer.
          .end_program = [&shell] { shell->post([] { std::exit(0); }); },
      });
  if (auto added = application_updater.add_operations(registry); !added) {
    return added;
  }

  // The practice record, opened on its own thread; queued writes finish before it goes.
  practice::PracticeService practice_record({
      .record_file = platform::user_data_folder() / config::kApplicationId / "practice.sqlite3",
      .documents_folder = platform::documents_folder,
      .exported = [&revealer](const std::filesystem::path& file) { revealer.allow(file.string()); },
      .now_ms =
          [] {
            return std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                .count();
          },
  });
  if (auto added = practice_record.add_commands(registry); !added) {
    return added;
  }

  // 6. The build-time configuration, with the asset table and the permission set (the
  //    registry checks every namespaced operation against it).
  platform::ShellSetup setup = configured_shell_setup();
  setup.user_scripts.push_back(bridge::kLinkOpenerScript);
  setup.external_opener = &opener;
  setup.commands = &registry;

  return shell->run(setup);
}

}  // namespace

// Command-line arguments mean nothing to the host (WebKitWebDriver may pass some); they are
// only handed on to the new version after an update.
int main(int argc, char** argv) {
  std::string failure;
  try {
    auto ran = run_application(std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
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
