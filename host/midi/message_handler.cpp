#include "midi/message_handler.hpp"

#include <utility>

namespace keyvane::midi {

platform::MidiMessageHandler make_message_handler(EmitEvent emit) {
  return [emit = std::move(emit)](std::span<const std::uint8_t> message) {
    if (message.size() < 3) {
      return;
    }
    // A failed emit loses the message; there is nobody to tell.
    (void)emit(kMidiMessageEvent, nlohmann::json::array({message[0], message[1], message[2]}));
  };
}

}  // namespace keyvane::midi
