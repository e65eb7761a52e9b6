// A MIDI keyboard for the tests: one JACK client with an output port "out" that sends what it
// is told on standard input, one command a line.
//
//   keyvane_midi_sender <client name>      prints "ready" once the port exists
//
//   send <byte> <byte> ...     sends one message; prints "sent <µs>"
//   play <count> <period µs>   sends message 0 .. count-1, message i at start + i * period,
//                              then prints "played <count> <first µs> <last µs>"; with
//                              "play-timed" also "at <i> <µs>" for each message before that.
//                              Message i is a note on (i even) or note off (i odd) whose note
//                              and velocity tell the pair number i / 2, so a receiver can check
//                              that nothing was lost or reordered: note 36 + k % 60, velocity
//                              1 + k / 60 % 127 for pair k.
//   quit                       ends the program (so does the end of the input)
//
// Times are microseconds of the system's real-time clock, which the page can read too.

#include <RtMidi.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::int64_t now_us() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::vector<unsigned char> sequence_message(std::uint64_t i) {
  const std::uint64_t pair = i / 2;
  const auto note = static_cast<unsigned char>(36 + pair % 60);
  const auto velocity = static_cast<unsigned char>(1 + pair / 60 % 127);
  return {static_cast<unsigned char>(i % 2 == 0 ? 0x90 : 0x80), note, velocity};
}

void play(RtMidiOut& out, std::uint64_t count, std::int64_t period_us, bool timed) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  std::vector<std::int64_t> sent_at(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    std::this_thread::sleep_until(start + std::chrono::microseconds(period_us * i));
    const auto message = sequence_message(i);
    sent_at[i] = now_us();
    out.sendMessage(&message);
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
  try {
    RtMidiOut out(RtMidi::UNIX_JACK, argv[1]);
    out.openVirtualPort("out");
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
        out.sendMessage(&message);
        std::printf("sent %lld\n", static_cast<long long>(at));
      } else if (command == "play" || command == "play-timed") {
        std::uint64_t count = 0;
        std::int64_t period_us = 0;
        words >> count >> period_us;
        play(out, count, period_us, command == "play-timed");
      } else if (command == "quit") {
        break;
      } else if (!command.empty()) {
        std::printf("unknown %s\n", command.c_str());
      }
      std::fflush(stdout);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "midi sender: %s\n", error.what());
    return 1;
  }
  return 0;
}
