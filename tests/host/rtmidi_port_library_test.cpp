// The Linux port library: port names and identities as RtMidi reports them, and the library
// against a real JACK server in user space, which this test starts.

#include <RtMidi.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi_port_library.hpp"
#include "platform/rtmidi/port_names.hpp"

extern char** environ;

namespace keyvane::platform {
namespace {

using namespace std::chrono_literals;
using rtmidi::MidiSystem;

TEST(RtMidiPortNames, IdentityIsTheSystemsOwnAndPortsWithoutAKeyboardAreLeftOut) {
  const struct {
    MidiSystem system;
    std::string_view rtmidi_name;
    std::optional<MidiPortEntry> entry;
  } cases[] = {
      {MidiSystem::kAlsaSequencer, "Keystation 61:Keystation 61 MIDI 1 20:0",
       MidiPortEntry{"Keystation 61:Keystation 61 MIDI 1", "alsa 20:0"}},
      {MidiSystem::kAlsaSequencer, "Keystation 61:Keystation 61 MIDI 1 24:0",
       MidiPortEntry{"Keystation 61:Keystation 61 MIDI 1", "alsa 24:0"}},
      {MidiSystem::kAlsaSequencer, "Piano:Port 2 128:11",
       MidiPortEntry{"Piano:Port 2", "alsa 128:11"}},
      // Not the form RtMidi uses: the whole name is kept as the identity.
      {MidiSystem::kAlsaSequencer, "Odd name 2:x",
       MidiPortEntry{"Odd name 2:x", "alsa Odd name 2:x"}},
      {MidiSystem::kAlsaSequencer, "Midi Through:Midi Through Port-0 14:0", std::nullopt},
      {MidiSystem::kAlsaSequencer, "keyvane-midi:keyvane-midi 129:0", std::nullopt},
      {MidiSystem::kAlsaSequencer, "", std::nullopt},
      {MidiSystem::kJack, "kbd:out", MidiPortEntry{"kbd:out", "jack kbd:out"}},
      {MidiSystem::kJack, "system:midi_capture_1",
       MidiPortEntry{"system:midi_capture_1", "jack system:midi_capture_1"}},
      {MidiSystem::kJack, "keyvane-midi:keyvane-midi", std::nullopt},
      {MidiSystem::kJack, "keyvane-midi-01:keyvane-midi", std::nullopt},
      {MidiSystem::kJack, "keyvane-midi-ish:out",
       MidiPortEntry{"keyvane-midi-ish:out", "jack keyvane-midi-ish:out"}},
      // JACK has no "Midi Through" of its own; a client so named is somebody's keyboard.
      {MidiSystem::kJack, "Midi Through:out",
       MidiPortEntry{"Midi Through:out", "jack Midi Through:out"}},
  };
  for (const auto& [system, name, entry] : cases) {
    EXPECT_EQ(rtmidi::describe_port(system, name), entry) << name;
  }
}

// A JACK server of its own, on a name no other test run uses. ALSA is pointed at an empty
// configuration, so the library finds no sequencer even on a machine that has one. The
// environment is set when the object is made; the server runs from start() on.
class JackServer {
 public:
  JackServer()
      : name_("keyvane-host-test-" + std::to_string(getpid())),
        alsa_config_(std::filesystem::temp_directory_path() / (name_ + ".alsa.conf")),
        log_(std::filesystem::temp_directory_path() / (name_ + ".log")) {
    std::ofstream(alsa_config_).flush();
    setenv("ALSA_CONFIG_PATH", alsa_config_.c_str(), 1);
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
  }

  ~JackServer() {
    stop(SIGTERM);
    std::filesystem::remove(alsa_config_);
    std::filesystem::remove(log_);
  }

  void stop(int signal) {
    if (pid_ > 0) {
      kill(pid_, signal);
      waitpid(pid_, nullptr, 0);
      pid_ = 0;
    }
  }

  void start() {
    std::vector<std::string> words = {"jackd", "-n", name_, "-r", "-d", "dummy", "-p", "1024"};
    std::vector<char*> argv;
    for (std::string& word : words) {
      argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // Its output goes to a file, shown only when the server does not come up: its reports of
    // late cycles on a busy machine are no concern of the tests.
    posix_spawn_file_actions_t to_log;
    posix_spawn_file_actions_init(&to_log);
    posix_spawn_file_actions_addopen(&to_log, STDOUT_FILENO, log_.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&to_log, STDOUT_FILENO, STDERR_FILENO);
    if (posix_spawnp(&pid_, "jackd", &to_log, nullptr, argv.data(), environ) != 0) {
      pid_ = 0;
    }
    posix_spawn_file_actions_destroy(&to_log);
  }

  bool wait_until_running() const {
    for (int attempt = 0; pid_ > 0 && attempt < 100; ++attempt) {
      jack_status_t status{};
      if (jack_client_t* client = jack_client_open("probe", JackNoStartServer, &status)) {
        jack_client_close(client);
        return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  std::string log() const {
    std::ifstream file(log_);
    return {std::istreambuf_iterator<char>(file), {}};
  }

 private:
  std::string name_;
  std::filesystem::path alsa_config_;
  std::filesystem::path log_;
  pid_t pid_ = 0;
};

// A keyboard: a JACK client with one output port "out".
class Keyboard {
 public:
  explicit Keyboard(const std::string& client) : out_(RtMidi::UNIX_JACK, client) {
    out_.openVirtualPort("out");
  }
  void send(std::vector<unsigned char> message) { out_.sendMessage(&message); }

 private:
  RtMidiOut out_;
};

using Bytes = std::vector<std::uint8_t>;

class Received {
 public:
  MidiMessageHandler handler() {
    return [this](std::span<const std::uint8_t> message) {
      std::lock_guard lock(mutex_);
      messages_.emplace_back(message.begin(), message.end());
    };
  }

  MidiPortLost lost() {
    return [this] { ++losses_; };
  }

  std::vector<Bytes> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

  // How often the connection said its port had gone, once that settles.
  int losses() {
    std::this_thread::sleep_for(300ms);
    return losses_;
  }

  // Sends the message and waits until it is heard. Without realtime rights on a busy machine
  // the server now and then drops what a late cycle carried, so it is sent again then.
  bool deliver(Keyboard& keyboard, const Bytes& message) {
    return deliver(keyboard, message, message);
  }
  // The same, for a message heard as `heard`.
  bool deliver(Keyboard& keyboard, const Bytes& message, const Bytes& heard_as) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      const std::size_t before = messages().size();
      keyboard.send({message.begin(), message.end()});
      for (int wait = 0; wait < 100; ++wait) {
        const std::vector<Bytes> heard = messages();
        if (std::find(heard.begin() + static_cast<std::ptrdiff_t>(before), heard.end(), heard_as) !=
            heard.end()) {
          return true;
        }
        std::this_thread::sleep_for(10ms);
      }
    }
    return false;
  }

 private:
  std::mutex mutex_;
  std::vector<Bytes> messages_;
  std::atomic<int> losses_{0};
};

// The failure as the adapter types it, not yet in the page's words.
std::string failure_text(const MidiOpenFailure& failure) {
  return failure.kind == MidiOpenFailure::Kind::kPortGone
             ? "port gone"
             : "kind " + std::to_string(static_cast<int>(failure.kind)) + " of system " +
                   std::to_string(static_cast<int>(failure.system)) + ": " + failure.message;
}

std::string open_failure(MidiPortLibrary& library, const MidiPortEntry& port) {
  auto opened = library.open(
      port, [](std::span<const std::uint8_t>) {}, [] {});
  return opened ? "opened" : failure_text(opened.error());
}

class RtMidiOnJack : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new JackServer();
    // Before the server runs: neither system is there.
    auto library = make_midi_port_library();
    no_system_ports_ = library->input_ports();
    no_system_open_ = open_failure(*library, {"kbd:out", "jack kbd:out"});
    server_->start();
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server_->wait_until_running()) << "jackd printed:\n" << server_->log();
  }

  // The list once it holds `count` ports: it follows the system's own announcements, so a
  // change shows a moment after it happens.
  std::vector<MidiPortEntry> ports_once(std::size_t count) {
    for (int wait = 0; wait < 500; ++wait) {
      auto ports = library_->input_ports();
      if (ports.size() == count) {
        return ports;
      }
      std::this_thread::sleep_for(10ms);
    }
    return library_->input_ports();
  }

  static inline JackServer* server_ = nullptr;
  static inline std::vector<MidiPortEntry> no_system_ports_;
  static inline std::string no_system_open_;
  std::unique_ptr<MidiPortLibrary> library_ = make_midi_port_library();
};

TEST_F(RtMidiOnJack, WithoutAnySystemThereAreNoPortsAndNoFailure) {
  EXPECT_TRUE(no_system_ports_.empty());
  EXPECT_EQ(no_system_open_, "port gone");
}

TEST_F(RtMidiOnJack, OpensTheRightOneOfTwoKeyboardsOfOneName) {
  EXPECT_EQ(library_->input_ports(), std::vector<MidiPortEntry>{});
  Keyboard first("kbd");
  Keyboard second("kbd");
  const auto ports = ports_once(2);
  ASSERT_EQ(ports, (std::vector<MidiPortEntry>{{"kbd:out", "jack kbd:out"},
                                               {"kbd-01:out", "jack kbd-01:out"}}));
  Received received;
  auto connection = library_->open(ports[1], received.handler(), received.lost());
  ASSERT_TRUE(connection) << failure_text(connection.error());
  // Our own port is not an instrument.
  EXPECT_EQ(library_->input_ports(), ports);

  first.send({0x90, 61, 1});
  ASSERT_TRUE(received.deliver(second, {0x90, 62, 2}));
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(received.messages(), std::vector<Bytes>{Bytes({0x90, 62, 2})});
}

TEST_F(RtMidiOnJack, EveryKindOfMessageReachesTheHandler) {
  Keyboard keyboard("every-kind");
  const auto ports = ports_once(1);
  ASSERT_EQ(ports.size(), 1U);
  Received received;
  auto connection = library_->open(ports[0], received.handler(), received.lost());
  ASSERT_TRUE(connection) << failure_text(connection.error());
  const std::vector<Bytes> sent = {
      {0xFE},          {0xF8},        {0xC0, 5}, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7},
      {0x90, 60, 100}, {0x90, 60, 0},
  };
  // Each one sent once it is clear the one before has come (or is sent again if dropped). A
  // system-exclusive message comes as its first three bytes, all the page is given of it.
  for (const Bytes& message : sent) {
    const Bytes heard(message.begin(), message.begin() + std::min<std::size_t>(message.size(), 3));
    ASSERT_TRUE(received.deliver(keyboard, message, heard)) << message.size();
  }
  EXPECT_EQ(received.messages(),
            (std::vector<Bytes>{
                {0xFE}, {0xF8}, {0xC0, 5}, {0xF0, 0x7E, 0x7F}, {0x90, 60, 100}, {0x90, 60, 0}}));
}

// A broken source's system-exclusive message without its end byte ends with its event, and
// running status across events is kept.
TEST_F(RtMidiOnJack, AnUnfinishedSystemExclusiveMessageLeavesThePortListening) {
  Keyboard keyboard("broken");
  Received received;
  auto connection = library_->open(ports_once(1).at(0), received.handler(), received.lost());
  ASSERT_TRUE(connection) << failure_text(connection.error());
  ASSERT_TRUE(received.deliver(keyboard, {0xF0, 0x7E, 0x7F, 0x06}, {0xF0, 0x7E, 0x7F}));
  ASSERT_TRUE(received.deliver(keyboard, {0x90, 60, 100}));
  ASSERT_TRUE(received.deliver(keyboard, {62, 100}, {0x90, 62, 100}));
}

TEST_F(RtMidiOnJack, AKeyboardUnpluggedUnderAnOpenPortIsTold) {
  Received received;
  std::expected<std::unique_ptr<MidiInputConnection>, MidiOpenFailure> connection;
  {
    Keyboard keyboard("unplugged-while-open");
    connection = library_->open(ports_once(1).at(0), received.handler(), received.lost());
    ASSERT_TRUE(connection) << failure_text(connection.error());
    EXPECT_EQ(received.losses(), 0);
  }
  EXPECT_EQ(received.losses(), 1);
  connection->reset();
  EXPECT_EQ(received.losses(), 1);
}

TEST_F(RtMidiOnJack, APortThatHasGoneIsAnInvalidPort) {
  std::vector<MidiPortEntry> ports;
  {
    Keyboard keyboard("unplugged");
    ports = ports_once(1);
  }
  ASSERT_EQ(ports.size(), 1U);
  EXPECT_EQ(ports_once(0), std::vector<MidiPortEntry>{});
  EXPECT_EQ(open_failure(*library_, ports[0]), "port gone");
}

TEST_F(RtMidiOnJack, AClosedConnectionCallsItsHandlerNoMore) {
  Keyboard keyboard("closing");
  Received received;
  {
    auto connection = library_->open(ports_once(1).at(0), received.handler(), received.lost());
    ASSERT_TRUE(connection) << failure_text(connection.error());
    ASSERT_TRUE(received.deliver(keyboard, {0x90, 60, 100}));
  }
  keyboard.send({0x90, 62, 100});
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(received.messages().size(), 1U);
}

TEST_F(RtMidiOnJack, AServerThatDiesUnderAnOpenPortIsSurvived) {
  Received received;
  std::expected<std::unique_ptr<MidiInputConnection>, MidiOpenFailure> connection;
  {
    // Left unclosed, as the library leaves its own clients of a server gone: libjack crashes
    // closing one once the library has tried to reach a new server meanwhile.
    static auto* const unclosed = new std::vector<std::unique_ptr<Keyboard>>();
    unclosed->push_back(std::make_unique<Keyboard>("doomed"));
    connection = library_->open(ports_once(1).at(0), received.handler(), received.lost());
    ASSERT_TRUE(connection) << failure_text(connection.error());
    server_->stop(SIGKILL);
    std::this_thread::sleep_for(500ms);
  }
  EXPECT_EQ(received.losses(), 1);
  EXPECT_EQ(ports_once(0), std::vector<MidiPortEntry>{});
  connection->reset();
  // A new server on the same name is found again, by its socket appearing.
  server_->start();
  ASSERT_TRUE(server_->wait_until_running());
  Keyboard keyboard("revived");
  EXPECT_EQ(ports_once(1), (std::vector<MidiPortEntry>{{"revived:out", "jack revived:out"}}));
}

// How often the library's port watch has slept and been woken (its voluntary context
// switches), or -1 when no such thread runs.
long watch_wakeups() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name != "midi-port-watch") {
      continue;
    }
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.starts_with("voluntary_ctxt_switches:")) {
        return std::stol(line.substr(line.find(':') + 1));
      }
    }
  }
  return -1;
}

// The list is kept from the server's announcements: nothing wakes while nothing changes, and
// a keyboard plugged in is listed without anyone asking.
TEST_F(RtMidiOnJack, ThePortListIsKeptWithoutPolling) {
  ASSERT_EQ(ports_once(0).size(), 0U);
  std::this_thread::sleep_for(300ms);
  const long before = watch_wakeups();
  ASSERT_GE(before, 0);
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(watch_wakeups(), before) << "the watch woke with nothing changed";
  {
    Keyboard keyboard("announced");
    std::this_thread::sleep_for(300ms);
    EXPECT_GT(watch_wakeups(), before);
    EXPECT_EQ(library_->input_ports(),
              (std::vector<MidiPortEntry>{{"announced:out", "jack announced:out"}}));
  }
  EXPECT_EQ(ports_once(0), std::vector<MidiPortEntry>{});
}

// Listing every few seconds must not come and go in the user's JACK graph.
TEST_F(RtMidiOnJack, ListingAddsNoClientsOnceTheServerIsKnown) {
  Keyboard keyboard("steady");
  ASSERT_EQ(ports_once(1).size(), 1U);
  jack_status_t status{};
  jack_client_t* observer = jack_client_open("observer", JackNoStartServer, &status);
  ASSERT_NE(observer, nullptr);
  std::atomic<int> registrations{0};
  jack_set_client_registration_callback(
      observer, [](const char*, int, void* count) { ++*static_cast<std::atomic<int>*>(count); },
      &registrations);
  ASSERT_EQ(jack_activate(observer), 0);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(library_->input_ports().size(), 1U);
  }
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(registrations, 0);
  jack_client_close(observer);
}

}  // namespace
}  // namespace keyvane::platform
