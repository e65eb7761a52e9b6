#pragma once

// Every text with which the bridge rejects a request of the page, in one place: the page and
// its tests rely on them word for word.

#include <cstdint>
#include <string>
#include <string_view>

namespace keyvane::bridge::texts {

inline std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

inline std::string command_not_allowed(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

// A command's argument could not be read; `reason` says why.
inline std::string invalid_args(std::string_view command, std::string_view key,
                                std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(reason);
}

inline std::string missing_required_key(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

// The reason for a negative or fractional number where a whole number >= 0 belongs.
inline std::string not_an_unsigned_integer(std::string_view number) {
  return "invalid value: " + std::string(number) + ", expected an unsigned integer";
}

// The reason for a fractional or too large number where a whole number belongs.
inline std::string not_an_integer(std::string_view number) {
  return "invalid value: " + std::string(number) + ", expected an integer";
}

// MIDI input service.
inline constexpr std::string_view kPortIndexOutOfRange = "Port index out of range";
// The port asked for has gone since it was listed.
inline constexpr std::string_view kInvalidPort = "invalid port";

// The MIDI system (`system`: "ALSA sequencer", "JACK") refused to open a port; `reason` is its
// own description.
inline std::string midi_port_not_opened(std::string_view system, std::string_view reason) {
  return "could not open " + std::string(system) + " MIDI input port: " + std::string(reason);
}

inline constexpr std::string_view kRequestNotJsonText = "Malformed bridge request: not JSON text";
inline constexpr std::string_view kRequestNotObject = "Malformed bridge request: not a JSON object";
inline constexpr std::string_view kRequestWithoutName = "Malformed bridge request: no command name";

inline std::string foreign_page(std::string_view app_origin) {
  return "The host answers only pages of " + std::string(app_origin);
}

// A command that let go of its request without answering it.
inline std::string command_gave_no_answer(std::string_view name) {
  return "Command " + std::string(name) + " ended without an answer";
}

inline constexpr std::string_view kInvalidEventName =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

inline std::string not_allowed_to_open(std::string_view url) {
  return "Not allowed to open url " + std::string(url);
}

inline std::string failed_to_open(std::string_view url, std::string_view reason) {
  return "Failed to open url " + std::string(url) + ": " + std::string(reason);
}

// The URL opener's brake: one URL at most once a second, at most five URLs in ten seconds.
inline std::string opened_too_recently(std::string_view url) {
  return "Not opening url " + std::string(url) + " again: it was opened less than a second ago";
}

inline std::string too_many_urls_opened(std::string_view url) {
  return "Not opening url " + std::string(url) +
         ": 5 URLs were already opened in the last 10 seconds";
}

}  // namespace keyvane::bridge::texts

// The practice record: arguments of record_answer, practice_summary, practice_days, and what
// the page is told when the record cannot be kept.
namespace keyvane::bridge::texts {

inline std::string unknown_root(std::string_view root) {
  return "unknown root `" + std::string(root) +
         "`, expected one of C, Db, D, Eb, E, F, Gb, G, Ab, A, Bb, B";
}

inline std::string unknown_quality(std::string_view quality) {
  return "unknown chord quality `" + std::string(quality) + "`";
}

inline std::string invalid_mode(std::string_view mode) {
  return "invalid mode `" + std::string(mode) +
         "`, expected \"random\" or a progression id of at most 32 letters, digits, `_` or `-`";
}

inline std::string inversion_out_of_range(std::uint64_t value) {
  return "invalid value: " + std::to_string(value) + ", expected an inversion from 0 to 3";
}

inline std::string milliseconds_out_of_range(std::uint64_t value, std::uint64_t most) {
  return "invalid value: " + std::to_string(value) + ", expected at most " + std::to_string(most) +
         " milliseconds";
}

inline std::string verdict_before_first_key(std::uint64_t verdict_ms, std::uint64_t first_key_ms) {
  return "invalid value: " + std::to_string(verdict_ms) + ", expected at least firstKeyMs (" +
         std::to_string(first_key_ms) + ")";
}

inline std::string offset_out_of_range(std::int64_t value, std::int64_t most) {
  return "invalid value: " + std::to_string(value) + ", expected from -" + std::to_string(most) +
         " to " + std::to_string(most) + " milliseconds";
}

inline std::string count_out_of_range(std::uint64_t value, std::uint64_t most) {
  return "invalid value: " + std::to_string(value) + ", expected at most " + std::to_string(most);
}

inline std::string days_out_of_range(std::uint64_t value, std::uint64_t most) {
  return "invalid value: " + std::to_string(value) + ", expected a number of days from 1 to " +
         std::to_string(most);
}

inline std::string practice_record_damaged(std::string_view moved_to) {
  return "The practice record was damaged; it has been moved aside to " + std::string(moved_to) +
         " and a new record has been started";
}

inline std::string practice_record_unwritable(std::string_view file, std::string_view reason) {
  return "The practice record " + std::string(file) + " cannot be written (" + std::string(reason) +
         "); practice goes on unrecorded";
}

inline std::string practice_record_unopenable(std::string_view file, std::string_view reason) {
  return "The practice record " + std::string(file) + " cannot be opened (" + std::string(reason) +
         "); it is left as it is and practice goes on unrecorded";
}

inline std::string practice_record_newer(std::string_view file) {
  return "The practice record " + std::string(file) +
         " was written by a newer version of Keyvane; practice goes on unrecorded";
}

inline std::string answer_not_recorded(std::string_view reason) {
  return "The answer could not be recorded: " + std::string(reason);
}

inline constexpr std::string_view kPracticeRecordUnavailable =
    "The practice record is not available; practice goes on unrecorded";

inline std::string practice_record_unreadable(std::string_view reason) {
  return "The practice record could not be read: " + std::string(reason);
}

inline std::string export_failed(std::string_view path, std::string_view reason) {
  return "Cannot write the practice export " + std::string(path) + ": " + std::string(reason);
}

// The URL opener's reveal operation shows only files the export has written.
inline std::string not_allowed_to_reveal(std::string_view path) {
  return "Not allowed to reveal " + std::string(path);
}

inline std::string failed_to_reveal(std::string_view path, std::string_view reason) {
  return "Failed to reveal " + std::string(path) + ": " + std::string(reason);
}

}  // namespace keyvane::bridge::texts
