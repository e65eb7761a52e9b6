// The real window shell and page, plus two commands of the tests' own, to prove the bridge's
// seams through a real web view: an answer that comes later from another thread, and events
// emitted from another thread.
//
//   probe_answer_later {text, delayMs}  answers text after delayMs, from a worker thread
//   probe_emit {event, count}           answers null, then emits event with payloads
//                                       0 .. count-1 from a worker thread

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app_setup.hpp"
#include "bridge/arguments.hpp"
#include "bridge/command_registry.hpp"
#include "bridge/injected_scripts.hpp"
#include "platform/window_shell.hpp"

namespace {

using namespace keyvane;
using nlohmann::json;

bridge::Command answer_later(std::vector<std::jthread>& workers) {
  return [&workers](const json& args, const bridge::Reply& reply) {
    auto text = bridge::string_argument(args, "probe_answer_later", "text");
    auto delay = bridge::unsigned_argument(args, "probe_answer_later", "delayMs");
    if (!text || !delay) {
      reply(std::unexpected(!text ? text.error() : delay.error()));
      return;
    }
    workers.emplace_back([reply, text = *text, delay = *delay] {
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      reply(text);
    });
  };
}

bridge::Command emit_from_worker(std::vector<std::jthread>& workers, platform::WindowShell& shell) {
  return [&workers, &shell](const json& args, const bridge::Reply& reply) {
    auto event = bridge::string_argument(args, "probe_emit", "event");
    auto count = bridge::unsigned_argument(args, "probe_emit", "count");
    if (!event || !count) {
      reply(std::unexpected(!event ? event.error() : count.error()));
      return;
    }
    reply(nullptr);
    workers.emplace_back([&shell, event = *event, count = *count] {
      for (std::uint64_t i = 0; i < count; ++i) {
        if (auto emitted = shell.emit(event, i); !emitted) {
          std::fprintf(stderr, "probe: %s\n", emitted.error().c_str());
          return;
        }
      }
    });
  };
}

}  // namespace

int main() {
  auto made_shell = platform::make_window_shell();
  if (!made_shell) {
    return 1;
  }
  std::unique_ptr<platform::WindowShell> shell = std::move(*made_shell);
  // Declared after the shell: the workers finish before the shell goes.
  std::vector<std::jthread> workers;
  bridge::CommandRegistry registry;
  if (!shell->add_commands(registry) ||
      !registry.add("probe_answer_later", answer_later(workers)) ||
      !registry.add("probe_emit", emit_from_worker(workers, *shell))) {
    return 1;
  }
  platform::ShellSetup setup = configured_shell_setup();
  setup.commands = &registry;
  if (auto ran = shell->run(setup); !ran) {
    std::fprintf(stderr, "probe: %s\n", ran.error().c_str());
    return 101;
  }
  return 0;
}
