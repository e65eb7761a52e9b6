// Linux port library: RtMidi on the ALSA sequencer when it opens, otherwise a running JACK
// server through a JACK client of our own. Every error stops here and becomes a typed failure
// that names the MIDI system.

#include <RtMidi.h>
#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics.hpp"
#include "platform/midi_port_library.hpp"
#include "platform/rtmidi/midi_stream.hpp"
#include "platform/rtmidi/port_names.hpp"
#include "platform/rtmidi/port_watch.hpp"

namespace keyvane::platform {
namespace {

const std::string kClientName(rtmidi::kClientName);

using Kind = MidiOpenFailure::Kind;

std::unexpected<MidiOpenFailure> failure(MidiSystem system, Kind kind, std::string message = {},
                                         int code = 0) {
  return std::unexpected(
      MidiOpenFailure{.kind = kind, .system = system, .message = std::move(message), .code = code});
}

std::unexpected<MidiOpenFailure> port_gone(MidiSystem system) {
  return failure(system, Kind::kPortGone);
}

RtMidi::Api api_of(MidiSystem system) {
  return system == MidiSystem::kAlsaSequencer ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

// Both libraries print every failed attempt to reach their system. The ports are listed every
// few seconds, so on a machine without a sequencer or a JACK server they would fill the log
// with the same lines; whether a system is there is found out here instead.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}
void quiet_jack(const char*) {}

bool alsa_sequencer_opens() {
  snd_seq_t* sequencer = nullptr;
  if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) != 0) {
    return false;
  }
  snd_seq_close(sequencer);
  return true;
}

// A client of the running JACK server, kept while the server runs: the ports are listed
// through it without adding and removing a client in the user's JACK graph, and it hears the
// server announce every port that comes, goes or is renamed, and the server going. It is
// active only to hear that: with no process callback it takes no part in the server's cycles.
class JackServer {
 public:
  // Nothing when no server runs; a server is never started. `changed` is called from
  // libjack's thread whenever the ports change or the server goes; it must not wait.
  static std::shared_ptr<JackServer> connect(std::function<void()> changed) {
    jack_status_t status{};
    jack_client_t* client = jack_client_open(kClientName.c_str(), JackNoStartServer, &status);
    if (client == nullptr) {
      return nullptr;
    }
    auto server = std::shared_ptr<JackServer>(new JackServer(client, std::move(changed)));
    jack_on_shutdown(client, &JackServer::on_shutdown, server.get());
    jack_set_port_registration_callback(client, &JackServer::on_port_registered, server.get());
    jack_set_port_rename_callback(client, &JackServer::on_port_renamed, server.get());
    if (jack_activate(client) != 0) {
      report_problem("JACK: the port list is read, but keyboards that come and go are not heard");
    }
    return server;
  }

  // libjack crashes closing a client whose server has gone; such a client is left alone.
  ~JackServer() {
    if (!gone_) {
      jack_client_close(client_);
    }
  }
  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  bool gone() const { return gone_; }

  // The full names of the MIDI ports others send on, in the server's order.
  std::vector<std::string> midi_sources() const {
    std::vector<std::string> names;
    if (gone_) {
      return names;
    }
    const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    for (const char** port = ports; port != nullptr && *port != nullptr; ++port) {
      names.emplace_back(*port);
    }
    jack_free(static_cast<void*>(ports));
    return names;
  }

 private:
  JackServer(jack_client_t* client, std::function<void()> changed)
      : client_(client), changed_(std::move(changed)) {}
  static void on_shutdown(void* self_pointer) {
    auto& self = *static_cast<JackServer*>(self_pointer);
    self.gone_ = true;
    self.changed_();
  }
  static void on_port_registered(jack_port_id_t, int, void* self) {
    static_cast<JackServer*>(self)->changed_();
  }
  static void on_port_renamed(jack_port_id_t, const char*, const char*, void* self) {
    static_cast<JackServer*>(self)->changed_();
  }

  jack_client_t* client_;
  std::function<void()> changed_;
  std::atomic<bool> gone_{false};
};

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

// JACK clients of a server that has gone: never closed (libjack crashes closing them), but
// kept where the program can still reach them, for the rest of its life.
template <class Connection>
void keep_unclosed(std::unique_ptr<Connection> connection) {
  static std::mutex mutex;
  static auto* const unclosed = new std::vector<std::unique_ptr<Connection>>();
  std::lock_guard lock(mutex);
  unclosed->push_back(std::move(connection));
}

// One ALSA sequencer port through RtMidi, which delivers each event decoded and complete.
class RtMidiConnection final : public MidiInputConnection {
 public:
  explicit RtMidiConnection(MidiMessageHandler handler) : handler_(std::move(handler)) {}

  ~RtMidiConnection() override {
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

  std::expected<void, MidiOpenFailure> open(const MidiPortEntry& port) {
    const MidiSystem system = MidiSystem::kAlsaSequencer;
    try {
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
        return port_gone(system);
      }
      // Sysex, timing and active sensing too: the host decides what goes to the page.
      input_->ignoreTypes(false, false, false);
      input_->setCallback(&RtMidiConnection::on_message, this);
      input_->openPort(*index, kClientName);
      if (auto error = errors_.take()) {
        return failure(system, Kind::kLibraryError, std::move(*error));
      }
      if (!input_->isPortOpen()) {
        return failure(system, Kind::kPortDidNotOpen);
      }
      return {};
    } catch (const std::exception& error) {
      return failure(system, Kind::kLibraryError, error.what());
    }
  }

 private:
  // On RtMidi's receiving thread.
  static void on_message(double /*time_stamp*/, std::vector<unsigned char>* message, void* self) {
    if (message == nullptr) {
      return;
    }
    static_cast<RtMidiConnection*>(self)->handler_(
        std::span<const std::uint8_t>(message->data(), message->size()));
  }

  MidiMessageHandler handler_;
  ErrorCatcher errors_;
  std::unique_ptr<RtMidiIn> input_;
};

// One JACK port: a client of our own with one MIDI input port connected to the source. Its
// cycle splits the raw events into messages itself (a broken source's unfinished
// system-exclusive message ends with its event) and hands them on without waiting on
// anything. The server tells when the source's connection breaks or when it goes itself.
class JackConnection final : public MidiInputConnection {
 public:
  JackConnection(MidiMessageHandler handler, MidiPortLost lost)
      : handler_(std::move(handler)), lost_(std::move(lost)) {}

  ~JackConnection() override {
    if (client_ == nullptr) {
      return;
    }
    closing_.store(true);
    // The cycle and the notifications have ended when closing returns; only then do the
    // handler and the lost callback go.
    jack_deactivate(client_);
    jack_client_close(client_);
  }
  JackConnection(const JackConnection&) = delete;
  JackConnection& operator=(const JackConnection&) = delete;

  bool server_gone() const { return server_gone_.load(); }

  std::expected<void, MidiOpenFailure> open(const MidiPortEntry& port) {
    constexpr MidiSystem system = MidiSystem::kJack;
    constexpr std::string_view kIdentityPrefix = "jack ";
    if (!port.identity.starts_with(kIdentityPrefix)) {
      return port_gone(system);
    }
    const std::string source = port.identity.substr(kIdentityPrefix.size());
    jack_status_t status{};
    client_ = jack_client_open(kClientName.c_str(), JackNoStartServer, &status);
    if (client_ == nullptr || jack_port_by_name(client_, source.c_str()) == nullptr) {
      return port_gone(system);
    }
    port_ = jack_port_register(client_, kClientName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                               JackPortIsInput, 0);
    if (port_ == nullptr) {
      return failure(system, Kind::kInputPortNotRegistered);
    }
    jack_on_shutdown(client_, &JackConnection::on_shutdown, this);
    if (jack_set_process_callback(client_, &JackConnection::on_cycle, this) != 0 ||
        jack_set_port_connect_callback(client_, &JackConnection::on_connect, this) != 0 ||
        jack_activate(client_) != 0) {
      return failure(system, Kind::kClientNotActivated);
    }
    if (const int error = jack_connect(client_, source.c_str(), jack_port_name(port_));
        error != 0) {
      return failure(system, Kind::kNotConnected, {}, error);
    }
    connected_.store(true);
    return {};
  }

 private:
  // The server's realtime cycle.
  static int on_cycle(jack_nframes_t frames, void* self_pointer) {
    auto& self = *static_cast<JackConnection*>(self_pointer);
    void* buffer = jack_port_get_buffer(self.port_, frames);
    const std::uint32_t count = jack_midi_get_event_count(buffer);
    for (std::uint32_t i = 0; i < count; ++i) {
      jack_midi_event_t event{};
      if (jack_midi_event_get(&event, buffer, i) != 0) {
        continue;
      }
      self.parser_.event(
          std::span<const std::uint8_t>(event.buffer, event.size),
          [&self](std::span<const std::uint8_t> message) { self.handler_(message); });
    }
    return 0;
  }

  // Our port's connection to the source broke: the source left (its client ended or its port
  // went) or someone took it apart. Either way nothing more comes.
  static void on_connect(jack_port_id_t a, jack_port_id_t b, int connected, void* self_pointer) {
    auto& self = *static_cast<JackConnection*>(self_pointer);
    if (connected != 0 || !self.connected_.load() || self.closing_.load()) {
      return;
    }
    const jack_port_t* first = jack_port_by_id(self.client_, a);
    const jack_port_t* second = jack_port_by_id(self.client_, b);
    if (first == self.port_ || second == self.port_) {
      self.lost_();
    }
  }

  static void on_shutdown(void* self_pointer) {
    auto& self = *static_cast<JackConnection*>(self_pointer);
    self.server_gone_.store(true);
    if (!self.closing_.load()) {
      self.lost_();
    }
  }

  MidiMessageHandler handler_;
  MidiPortLost lost_;
  MidiStreamParser parser_;
  jack_client_t* client_ = nullptr;
  jack_port_t* port_ = nullptr;
  std::atomic<bool> connected_{false};
  std::atomic<bool> closing_{false};
  std::atomic<bool> server_gone_{false};
};

// Owns a JACK connection; one whose server has gone is left unclosed instead.
class JackConnectionHolder final : public MidiInputConnection {
 public:
  explicit JackConnectionHolder(std::unique_ptr<JackConnection> connection)
      : connection_(std::move(connection)) {}
  ~JackConnectionHolder() override {
    if (connection_->server_gone()) {
      report_problem("the JACK server has gone; its MIDI input connection is left unclosed");
      keep_unclosed(std::move(connection_));
    }
  }

 private:
  std::unique_ptr<JackConnection> connection_;
};

// The port list is kept current by a watch that the MIDI systems wake when their ports change:
// listing answers from it at once and costs the systems nothing.
class RtMidiPortLibrary final : public MidiPortLibrary {
 public:
  // The list as last heard; the first call waits for the first reading.
  std::vector<MidiPortEntry> input_ports() override {
    std::unique_lock lock(list_mutex_);
    listed_.wait(lock, [this] { return ports_.has_value(); });
    return *ports_;
  }

  std::expected<std::unique_ptr<MidiInputConnection>, MidiOpenFailure> open(
      const MidiPortEntry& port, MidiMessageHandler handler, MidiPortLost lost) override {
    std::unique_lock systems(systems_mutex_);
    if (use_alsa()) {
      systems.unlock();
      // The sequencer's ports come and go without telling an open connection: `lost` is
      // never called, and the page sees a port gone in the list.
      auto connection = std::make_unique<RtMidiConnection>(std::move(handler));
      if (auto opened = connection->open(port); !opened) {
        return std::unexpected(std::move(opened.error()));
      }
      return connection;
    }
    const bool jack_runs = running_jack() != nullptr;
    systems.unlock();
    if (!jack_runs) {
      return port_gone(MidiSystem::kJack);
    }
    auto connection = std::make_unique<JackConnection>(std::move(handler), std::move(lost));
    if (auto opened = connection->open(port); !opened) {
      // A server that went away while opening cannot be closed.
      if (connection->server_gone()) {
        keep_unclosed(std::move(connection));
      }
      return std::unexpected(std::move(opened.error()));
    }
    return std::make_unique<JackConnectionHolder>(std::move(connection));
  }

 private:
  // On the watch's thread: reads the list anew.
  rtmidi::PortWatch::Refreshed refresh() {
    bool server_starting = false;
    std::vector<MidiPortEntry> ports;
    {
      std::lock_guard systems(systems_mutex_);
      ports = current_ports(server_starting);
    }
    {
      std::lock_guard lock(list_mutex_);
      ports_ = std::move(ports);
    }
    listed_.notify_all();
    return server_starting ? rtmidi::PortWatch::Refreshed::kTryAgain
                           : rtmidi::PortWatch::Refreshed::kSettled;
  }

  // The ports there are now. `server_starting`: no JACK server answered, yet its socket is
  // there, so it may be starting (or have died leaving it).
  std::vector<MidiPortEntry> current_ports(bool& server_starting) {
    std::vector<MidiPortEntry> ports;
    if (use_alsa()) {
      try {
        for (auto& [index, entry] : listed_ports(*alsa_lister_, MidiSystem::kAlsaSequencer)) {
          ports.push_back(std::move(entry));
        }
      } catch (const std::exception& error) {
        report_problem(std::string("ALSA sequencer: ") + error.what());
      }
      if (auto error = alsa_errors_.take()) {
        report_problem("ALSA sequencer: " + *error);
      }
      return ports;
    }
    if (auto jack = running_jack()) {
      for (const std::string& name : jack->midi_sources()) {
        if (auto entry = rtmidi::describe_port(MidiSystem::kJack, name)) {
          ports.push_back(std::move(*entry));
        }
      }
    } else {
      std::error_code error;
      server_starting = std::filesystem::exists(
          std::filesystem::path(jack_socket_.folder) / jack_socket_.name, error);
    }
    return ports;
  }

  // The sequencer, once it has opened, stays: its lister is kept for good.
  bool use_alsa() {
    if (alsa_lister_) {
      return true;
    }
    if (!alsa_sequencer_opens()) {
      return false;
    }
    try {
      alsa_lister_ = std::make_unique<RtMidiIn>(RtMidi::LINUX_ALSA, kClientName);
      alsa_lister_->setErrorCallback(&ErrorCatcher::on_error, &alsa_errors_);
      return true;
    } catch (const std::exception& error) {
      report_problem(std::string("ALSA sequencer: ") + error.what());
      alsa_lister_.reset();
      return false;
    }
  }

  // The JACK server that runs now, if any; a new one after the last has gone.
  std::shared_ptr<JackServer> running_jack() {
    if (!jack_ || jack_->gone()) {
      jack_ = JackServer::connect([this] { watch_.wake(); });
    }
    return jack_;
  }

  // Before anything reaches a system: both libraries' own reports are silenced.
  struct QuietLibraries {
    QuietLibraries() {
      snd_lib_error_set_handler(&quiet_alsa);
      jack_set_error_function(&quiet_jack);
      jack_set_info_function(&quiet_jack);
    }
  } quiet_;
  const rtmidi::AwaitedFile jack_socket_ = rtmidi::PortWatch::jack_server_socket();
  // What the systems are reached through, used by the watch and by open().
  std::mutex systems_mutex_;
  ErrorCatcher alsa_errors_;
  std::unique_ptr<RtMidiIn> alsa_lister_;
  std::shared_ptr<JackServer> jack_;
  // The list as last read.
  std::mutex list_mutex_;
  std::condition_variable listed_;
  std::optional<std::vector<MidiPortEntry>> ports_;
  // Last, so it starts once all the above is made and stops before any of it goes.
  rtmidi::PortWatch watch_{[this] { return refresh(); },
                           {jack_socket_, rtmidi::AwaitedFile{"/dev/snd", "seq"}}};
};

}  // namespace

std::unique_ptr<MidiPortLibrary> make_midi_port_library() {
  return std::make_unique<RtMidiPortLibrary>();
}

}  // namespace keyvane::platform
