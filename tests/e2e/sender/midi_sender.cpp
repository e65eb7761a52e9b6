// A MIDI keyboard for the tests: one JACK client with an output port "out" that sends what it
// is told on standard input, one command a line.
//
//   keyvane_midi_sender <client name>      prints "ready" once the port exists
//
//   send <byte> <byte> ...     sends one message; prints "sent <µs>"
//   chord <status> <velocity> <note> ...
//                              sends one message <status> <note> <velocity> per note, all
//                              in the same JACK cycle, as a chord struck or let go lands;
//                              prints "sent <µs>"
//   play <count> <period µs>   sends message 0 .. count-1, message i at start + i * period,
//                              then prints "played <count> <first µs> <last µs>"; with
//                              "play-timed" also "at <i> <µs>" for each message before that.
//                              Message i is a note on (i even) or note off (i odd) whose note
//                              and velocity tell the pair number i / 2, so a receiver can check
//                              that nothing was lost or reordered: note 36 + k % 60, velocity
//                              1 + k / 60 % 127 for pair k.
//   quit                       ends the program (so does the end of the input)
//
// Times are microseconds of the system's real-time clock, which the page can read too: the
// moment the message is handed to the JACK client, which sends it in its next cycle.
//
// Written on libjack itself: RtMidi's JACK output was seen to drop and repeat messages of a
// fast stream now and then, and the tests count every one.

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kQueueBytes = 1 << 20;
constexpr std::size_t kLongestMessage = 255;

std::int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Messages on their way to the JACK cycle: a length byte, then the bytes, written in one go so
// the cycle sees all of a message or nothing of it.
struct Keyboard {
  jack_client_t* client = nullptr;
  jack_port_t* port = nullptr;
  jack_ringbuffer_t* queue = nullptr;
};

int on_cycle(jack_nframes_t frames, void* argument) {
  auto& keyboard = *static_cast<Keyboard*>(argument);
  void* buffer = jack_port_get_buffer(keyboard.port, frames);
  jack_midi_clear_buffer(buffer);
  unsigned char message[1 + kLongestMessage];
  while (jack_ringbuffer_read_space(keyboard.queue) > 0) {
    jack_ringbuffer_peek(keyboard.queue, reinterpret_cast<char*>(message), 1);
    const std::size_t length = message[0];
    if (jack_ringbuffer_read_space(keyboard.queue) < 1 + length) {
      break;
    }
    jack_ringbuffer_peek(keyboard.queue, reinterpret_cast<char*>(message), 1 + length);
    // A full cycle keeps the rest for the next one.
    if (jack_midi_event_write(buffer, 0, message + 1, length) != 0) {
      break;
    }
    jack_ringbuffer_read_advance(keyboard.queue, 1 + length);
  }
  return 0;
}

// Queued with one write, so that the cycle that finds the first message finds them all.
bool send_together(Keyboard& keyboard, const std::vector<std::vector<unsigned char>>& messages) {
  std::vector<unsigned char> framed;
  for (const auto& message : messages) {
    if (message.empty() || message.size() > kLongestMessage) {
      return false;
    }
    framed.push_back(static_cast<unsigned char>(message.size()));
    framed.insert(framed.end(), message.begin(), message.end());
  }
  if (framed.size() > kQueueBytes / 2) {
    return false;
  }
  while (jack_ringbuffer_write_space(keyboard.queue) < framed.size()) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  jack_ringbuffer_write(keyboard.queue, reinterpret_cast<const char*>(framed.data()),
                        framed.size());
  return true;
}

bool send(Keyboard& keyboard, const std::vector<unsigned char>& message) {
  return send_together(keyboard, {message});
}

std::vector<unsigned char> sequence_message(std::uint64_t i) {
  const std::uint64_t pair = i / 2;
  const auto note = static_cast<unsigned char>(36 + pair % 60);
  const auto velocity = static_cast<unsigned char>(1 + pair / 60 % 127);
  return {static_cast<unsigned char>(i % 2 == 0 ? 0x90 : 0x80), note, velocity};
}

void play(Keyboard& keyboard, std::uint64_t count, std::int64_t period_us, bool timed) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  std::vector<std::int64_t> sent_at(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    std::this_thread::sleep_until(start + std::chrono::microseconds(period_us * i));
    sent_at[i] = now_us();
    send(keyboard, sequence_message(i));
  }
  if (timed) {
    for (std::uint64_t i = 0; i < count; ++i) {
      std::printf("at %llu %lld\n", static_cast<unsigned long long>(i),
                  static_cast<long long>(sent_at[i]));
    }
  }
  std::printf("played %llu %lld %lld\n", static_cast<unsigned long long>(count),
              static_cast<long long>(count ? sent_at.front() : 0),
              static_cast<long long>(count ? sent_at.back() : 0));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <client name>\n", argv[0]);
    return 2;
  }
  Keyboard keyboard;
  jack_status_t status{};
  keyboard.client = jack_client_open(argv[1], JackNoStartServer, &status);
  if (keyboard.client == nullptr) {
    std::fprintf(stderr, "midi sender: no JACK server (status 0x%x)\n", status);
    return 1;
  }
  keyboard.queue = jack_ringbuffer_create(kQueueBytes);
  keyboard.port =
      jack_port_register(keyboard.client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  if (keyboard.queue == nullptr || keyboard.port == nullptr ||
      jack_set_process_callback(keyboard.client, &on_cycle, &keyboard) != 0 ||
      jack_activate(keyboard.client) != 0) {
    std::fprintf(stderr, "midi sender: could not set up the port\n");
    jack_client_close(keyboard.client);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);

  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "send") {
      std::vector<unsigned char> message;
      unsigned value = 0;
      while (words >> value) {
        message.push_back(static_cast<unsigned char>(value));
      }
      const std::int64_t at = now_us();
      send(keyboard, message);
      std::printf("sent %lld\n", static_cast<long long>(at));
    } else if (command == "chord") {
      unsigned status = 0;
      unsigned velocity = 0;
      words >> status >> velocity;
      std::vector<std::vector<unsigned char>> messages;
      unsigned note = 0;
      while (words >> note) {
        messages.push_back({static_cast<unsigned char>(status), static_cast<unsigned char>(note),
                            static_cast<unsigned char>(velocity)});
      }
      const std::int64_t at = now_us();
      send_together(keyboard, messages);
      std::printf("sent %lld\n", static_cast<long long>(at));
    } else if (command == "play" || command == "play-timed") {
      std::uint64_t count = 0;
      std::int64_t period_us = 0;
      words >> count >> period_us;
      play(keyboard, count, period_us, command == "play-timed");
    } else if (command == "quit") {
      break;
    } else if (!command.empty()) {
      std::printf("unknown %s\n", command.c_str());
    }
    std::fflush(stdout);
  }
  jack_client_close(keyboard.client);
  jack_ringbuffer_free(keyboard.queue);
  return 0;
}
