#include "midi/midi_commands.hpp"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "bridge/arguments.hpp"

namespace keyvane::midi {
namespace {

using nlohmann::json;

// Runs the work elsewhere and answers from there; a library error that escapes it still
// answers the page.
void answer_from(const RunMidiWork& run, bridge::Reply reply,
                 std::function<bridge::CommandResult()> work) {
  run([reply = std::move(reply), work = std::move(work)] {
    try {
      reply(work());
    } catch (const std::exception& error) {
      reply(std::unexpected(std::string(error.what())));
    }
  });
}

}  // namespace

std::expected<void, std::string> add_midi_commands(bridge::CommandRegistry& registry,
                                                   MidiService& service, RunMidiWork run) {
  auto listed = registry.add("list_midi_ports", [&service, run](const json&, bridge::Reply reply) {
    answer_from(run, std::move(reply),
                [&service]() -> bridge::CommandResult { return service.list_ports(); });
  });
  if (!listed) {
    return listed;
  }

  auto connected = registry.add("connect_midi", [&service, run](const json& args,
                                                                bridge::Reply reply) {
    const auto port_index = bridge::unsigned_argument(args, "connect_midi", "portIndex");
    if (!port_index) {
      reply(std::unexpected(port_index.error()));
      return;
    }
    answer_from(run, std::move(reply), [&service, index = *port_index]() -> bridge::CommandResult {
      auto name = service.connect(index);
      if (!name) {
        return std::unexpected(std::move(name.error()));
      }
      return std::move(*name);
    });
  });
  if (!connected) {
    return connected;
  }

  return registry.add("disconnect_midi", [&service, run](const json&, bridge::Reply reply) {
    answer_from(run, std::move(reply), [&service]() -> bridge::CommandResult {
      service.disconnect();
      return nullptr;
    });
  });
}

}  // namespace keyvane::midi
