#pragma once

// The bridge's own texts: requests it rejects, arguments it cannot read, events and the URL
// opener's refusals. The page and its tests rely on them word for word; each feature keeps its
// own texts beside it.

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

// The URL opener's reveal operation shows only files the export has written.
inline std::string not_allowed_to_reveal(std::string_view path) {
  return "Not allowed to reveal " + std::string(path);
}

inline std::string failed_to_reveal(std::string_view path, std::string_view reason) {
  return "Failed to reveal " + std::string(path) + ": " + std::string(reason);
}

}  // namespace keyvane::bridge::texts
