// Start routine: builds the host from its parts in a fixed order, then runs the window shell
// until the window is closed.

#include <cstdio>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "app_config.hpp"
#include "app_setup.hpp"
#include "bridge/command_registry.hpp"
#include "bridge/external_opener.hpp"
#include "bridge/injected_scripts.hpp"
#include "bridge/opener_operations.hpp"
#include "midi/midi_commands.hpp"
#include "midi/midi_service.hpp"
#include "midi/serial_worker.hpp"
#include "platform/midi_port_library.hpp"
#include "platform/url_opener.hpp"
#include "platform/window_shell.hpp"

namespace {

using namespace keyvane;

constexpr int kExitShellFailed = 101;

std::expected<void, std::string> run_application() {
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

  // 4. The MIDI input service, with no port open. Its message handler emits through the
  //    shell, which outlives it.
  std::unique_ptr<platform::MidiPortLibrary> midi_ports = platform::make_midi_port_library();
  midi::MidiService midi_service(*midi_ports,
                                 [&shell](std::string_view event, const nlohmann::json& payload) {
                                   return shell->emit(event, payload);
                                 });

  // 5. Its commands. They run one after another on a thread of their own, so the window never
  //    waits for the MIDI system; declared last, that thread ends before the service goes.
  midi::SerialWorker midi_thread;
  if (auto added = midi::add_midi_commands(
          registry, midi_service,
          [&midi_thread](std::function<void()> work) { midi_thread.post(std::move(work)); });
      !added) {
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

// Command-line arguments are never read: WebKitWebDriver may pass some, and they mean nothing
// to the host.
int main() {
  std::string failure;
  try {
    auto ran = run_application();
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
