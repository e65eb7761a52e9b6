/*
 * Connects the page's MIDI commands to the service that lives on the worker's thread, and the
 * service's input back to the page as events. A command handler checks its arguments on the
 * calling thread, then answer_from posts the work together with the reply, so the handler returns
 * before the answer exists. Input takes the other way, through the two callbacks that to_page
 * builds.
 */
#include "midi/midi_commands.hpp"

#include <array>
#include <exception>
#include <functional>
#include <nlohmann/json.hpp>
#include <utility>

#include "bridge/arguments.hpp"

namespace keyvane::midi {
namespace {

using nlohmann::json;
using Work = std::function<bridge::CommandResult(MidiService&)>;

// Runs the work on the worker and answers from there; a library error that escapes it still
// answers the page.
void answer_from(MidiWorker& midi, bridge::Reply reply, Work work) {
  // The task owns both the reply and the work, because the handler that posted them has returned
  // by the time the worker runs it.
  midi.post([reply = std::move(reply), work = std::move(work)](MidiService& service) {
    try {
      reply(work(service));
    } catch (const std::exception& error) {
      reply(std::unexpected(std::string(error.what())));
    }
  });
}

bridge::CommandResult list_ports(MidiService& service) {
  return service.list_ports();
}

bridge::CommandResult disconnect(MidiService& service) {
  service.disconnect();
  // There is no value to give back, so success is answered with null, also when no port was open.
  return nullptr;
}

}  // namespace

MidiInput to_page(EmitEvent emit) {
  return {
      .message =
          [emit](const std::array<std::uint8_t, 3>& bytes) {
            (void)emit(kMidiMessageEvent, json::array({bytes[0], bytes[1], bytes[2]}));
          },
      .disconnected =
          [emit](const std::string& port_name) { (void)emit(kMidiDisconnectedEvent, port_name); },
  };
}

// The handlers keep a reference to the worker, so it must be alive whenever one of them is called.
std::expected<void, std::string> add_midi_commands(bridge::CommandRegistry& registry,
                                                   MidiWorker& midi) {
  std::array commands{
      bridge::NamedCommand{"list_midi_ports",
                           [&midi](const json&, bridge::Reply reply) {
                             answer_from(midi, std::move(reply), list_ports);
                           }},
      bridge::NamedCommand{
          "connect_midi",
          [&midi](const json& args, bridge::Reply reply) {
            const auto port_index = bridge::unsigned_argument(args, "connect_midi", "portIndex");
            if (!port_index) {
              reply(std::unexpected(port_index.error()));
              return;
            }
            // The index is copied into the work, as args belongs to the caller; its range is
            // checked in connect, against the ports present when the work runs.
            answer_from(midi, std::move(reply),
                        [index = *port_index](MidiService& service) -> bridge::CommandResult {
                          auto name = service.connect(index);
                          if (!name) {
                            return std::unexpected(std::move(name.error()));
                          }
                          return std::move(*name);
                        });
          }},
      bridge::NamedCommand{"disconnect_midi",
                           [&midi](const json&, bridge::Reply reply) {
                             answer_from(midi, std::move(reply), disconnect);
                           }},
  };
  return registry.add_all(commands);
}

}  // namespace keyvane::midi
