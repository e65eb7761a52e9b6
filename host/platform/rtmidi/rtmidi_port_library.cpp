// Linux port library: RtMidi on the ALSA sequencer when it opens, otherwise on a running JACK
// server. Every RtMidi error stops here and becomes a text that names the MIDI system.

#include <RtMidi.h>
#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/error_texts.hpp"
#include "diagnostics.hpp"
#include "platform/midi_port_library.hpp"
#include "platform/rtmidi/port_names.hpp"

namespace keyvane::platform {
namespace {

using rtmidi::MidiSystem;

const std::string kClientName(rtmidi::kClientName);

RtMidi::Api api_of(MidiSystem system) {
  return system == MidiSystem::kAlsaSequencer ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

// Both libraries print every failed attempt to reach their system. The ports are listed every
// few seconds, so on a machine without a sequencer or a JACK server they would fill the log
// with the same lines; whether a system is there is found out here instead.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}
void quiet_jack(const char*) {}

std::optional<MidiSystem> available_system() {
  snd_seq_t* sequencer = nullptr;
  if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) == 0) {
    snd_seq_close(sequencer);
    return MidiSystem::kAlsaSequencer;
  }
  jack_status_t status{};
  // Never starts a server: a JACK server is used only when one runs.
  if (jack_client_t* client = jack_client_open(kClientName.c_str(), JackNoStartServer, &status)) {
    jack_client_close(client);
    return MidiSystem::kJack;
  }
  return std::nullopt;
}

// RtMidi reports through this callback instead of throwing once it is set. Warnings are only
// written down; the first error of a call is kept for the caller to answer with.
class ErrorCatcher {
 public:
  static void on_error(RtMidiError::Type type, const std::string& text, void* self) {
    if (type == RtMidiError::WARNING || type == RtMidiError::DEBUG_WARNING) {
      report_problem(text);
      return;
    }
    auto& catcher = *static_cast<ErrorCatcher*>(self);
    std::lock_guard lock(catcher.mutex_);
    if (!catcher.error_) {
      catcher.error_ = text;
    }
  }

  std::optional<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(error_, std::nullopt);
  }

 private:
  std::mutex mutex_;
  std::optional<std::string> error_;
};

// Tells whether the JACK server a connection belongs to has gone. RtMidi's JACK backend
// crashes when it closes a port of a server that is no longer there, so such a connection is
// left as it is: its server and every thread that could call it are gone.
class JackServerWatch {
 public:
  JackServerWatch() {
    jack_status_t status{};
    client_ = jack_client_open(kClientName.c_str(), JackNoStartServer, &status);
    if (client_ == nullptr) {
      gone_ = true;
      return;
    }
    jack_on_shutdown(client_, &JackServerWatch::on_shutdown, this);
    if (jack_activate(client_) != 0) {
      gone_ = true;
    }
  }

  ~JackServerWatch() {
    if (client_ != nullptr && !gone_) {
      jack_client_close(client_);
    }
  }

  JackServerWatch(const JackServerWatch&) = delete;
  JackServerWatch& operator=(const JackServerWatch&) = delete;

  bool server_gone() const { return gone_; }

 private:
  static void on_shutdown(void* self) { static_cast<JackServerWatch*>(self)->gone_ = true; }

  jack_client_t* client_ = nullptr;
  std::atomic<bool> gone_{false};
};

// The input ports RtMidi lists, each with the index RtMidi opens it by.
std::vector<std::pair<unsigned, MidiPortEntry>> listed_ports(RtMidiIn& input, MidiSystem system) {
  std::vector<std::pair<unsigned, MidiPortEntry>> ports;
  const unsigned count = input.getPortCount();
  for (unsigned index = 0; index < count; ++index) {
    if (auto entry = rtmidi::describe_port(system, input.getPortName(index))) {
      ports.emplace_back(index, std::move(*entry));
    }
  }
  return ports;
}

class RtMidiConnection final : public MidiInputConnection {
 public:
  explicit RtMidiConnection(MidiMessageHandler handler) : handler_(std::move(handler)) {}

  ~RtMidiConnection() override {
    if (server_watch_ && server_watch_->server_gone()) {
      report_problem("the JACK server has gone; its MIDI input connection is left unclosed");
      static_cast<void>(input_.release());
      return;
    }
    try {
      if (input_) {
        input_->closePort();
        input_->cancelCallback();
      }
    } catch (const std::exception& error) {
      report_problem(std::string("closing the MIDI input port: ") + error.what());
    }
    if (auto error = errors_.take()) {
      report_problem("closing the MIDI input port: " + *error);
    }
    // RtMidi's receiving thread ends with the object, before the handler goes.
    input_.reset();
  }

  std::expected<void, std::string> open(MidiSystem system, const MidiPortEntry& port) {
    const std::string_view system_text = rtmidi::system_name(system);
    try {
      if (system == MidiSystem::kJack) {
        server_watch_ = std::make_unique<JackServerWatch>();
      }
      input_ = std::make_unique<RtMidiIn>(api_of(system), kClientName);
      input_->setErrorCallback(&ErrorCatcher::on_error, &errors_);
      std::optional<unsigned> index;
      for (const auto& [listed_index, listed] : listed_ports(*input_, system)) {
        if (listed.identity == port.identity) {
          index = listed_index;
          break;
        }
      }
      if (!index) {
        return std::unexpected(std::string(bridge::texts::kInvalidPort));
      }
      // Sysex, timing and active sensing too: the host decides what goes to the page.
      input_->ignoreTypes(false, false, false);
      input_->setCallback(&RtMidiConnection::on_message, this);
      input_->openPort(*index, kClientName);
      if (auto error = errors_.take()) {
        return std::unexpected(bridge::texts::midi_port_not_opened(system_text, *error));
      }
      if (!input_->isPortOpen()) {
        return std::unexpected(
            bridge::texts::midi_port_not_opened(system_text, "the port did not open"));
      }
      return {};
    } catch (const std::exception& error) {
      return std::unexpected(bridge::texts::midi_port_not_opened(system_text, error.what()));
    }
  }

 private:
  // On RtMidi's receiving thread.
  static void on_message(double /*time_stamp*/, std::vector<unsigned char>* message, void* self) {
    if (message == nullptr) {
      return;
    }
    try {
      static_cast<RtMidiConnection*>(self)->handler_(
          std::span<const std::uint8_t>(message->data(), message->size()));
    } catch (const std::exception& error) {
      report_problem(std::string("MIDI message lost: ") + error.what());
    }
  }

  MidiMessageHandler handler_;
  ErrorCatcher errors_;
  std::unique_ptr<JackServerWatch> server_watch_;
  std::unique_ptr<RtMidiIn> input_;
};

class RtMidiPortLibrary final : public MidiPortLibrary {
 public:
  RtMidiPortLibrary() {
    snd_lib_error_set_handler(&quiet_alsa);
    jack_set_error_function(&quiet_jack);
    jack_set_info_function(&quiet_jack);
  }

  std::vector<MidiPortEntry> input_ports() override {
    const auto system = available_system();
    if (!system) {
      return {};
    }
    std::vector<MidiPortEntry> ports;
    try {
      ErrorCatcher errors;
      RtMidiIn input(api_of(*system), kClientName);
      input.setErrorCallback(&ErrorCatcher::on_error, &errors);
      for (auto& [index, entry] : listed_ports(input, *system)) {
        ports.push_back(std::move(entry));
      }
      if (auto error = errors.take()) {
        report_problem(std::string(rtmidi::system_name(*system)) + ": " + *error);
      }
    } catch (const std::exception& error) {
      report_problem(std::string(rtmidi::system_name(*system)) + ": " + error.what());
    }
    return ports;
  }

  std::expected<std::unique_ptr<MidiInputConnection>, std::string> open(
      const MidiPortEntry& port, MidiMessageHandler handler) override {
    const auto system = available_system();
    if (!system) {
      return std::unexpected(std::string(bridge::texts::kInvalidPort));
    }
    auto connection = std::make_unique<RtMidiConnection>(std::move(handler));
    if (auto opened = connection->open(*system, port); !opened) {
      return std::unexpected(std::move(opened.error()));
    }
    return connection;
  }
};

}  // namespace

std::unique_ptr<MidiPortLibrary> make_midi_port_library() {
  return std::make_unique<RtMidiPortLibrary>();
}

}  // namespace keyvane::platform
