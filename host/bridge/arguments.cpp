#include "bridge/arguments.hpp"

#include <cstdint>

#include "bridge/error_texts.hpp"

namespace keyvane::bridge {
namespace {

// The member, or the missing-member text. find() answers end() for anything but an object,
// so a stray array also reads as missing.
std::expected<const nlohmann::json*, std::string> member_of(const nlohmann::json& args,
                                                            std::string_view command,
                                                            std::string_view key) {
  const auto member = args.find(key);
  if (member == args.end()) {
    return std::unexpected(
        texts::invalid_args(command, key, texts::missing_required_key(command, key)));
  }
  return &*member;
}

}  // namespace

std::expected<std::string, std::string> string_argument(const nlohmann::json& args,
                                                        std::string_view command,
                                                        std::string_view key) {
  const auto member = member_of(args, command, key);
  if (!member) {
    return std::unexpected(member.error());
  }
  // The JSON library's own description of a type mismatch is the reason the page sees.
  try {
    return (*member)->get<std::string>();
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(texts::invalid_args(command, key, error.what()));
  }
}

std::expected<std::uint64_t, std::string> unsigned_argument(const nlohmann::json& args,
                                                            std::string_view command,
                                                            std::string_view key) {
  const auto member = member_of(args, command, key);
  if (!member) {
    return std::unexpected(member.error());
  }
  const nlohmann::json& value = **member;
  if (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
    return value.get<std::uint64_t>();
  }
  if (value.is_number()) {
    // The library converts these silently; the page must hear that they are wrong.
    return std::unexpected(
        texts::invalid_args(command, key, texts::not_an_unsigned_integer(value.dump())));
  }
  try {
    return value.get<std::uint64_t>();
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(texts::invalid_args(command, key, error.what()));
  }
}

std::expected<std::optional<std::int64_t>, std::string> optional_integer_argument(
    const nlohmann::json& args, std::string_view command, std::string_view key) {
  const auto member = args.find(key);
  if (member == args.end() || member->is_null()) {
    return std::nullopt;
  }
  const bool fits = member->is_number_unsigned()
                        ? member->get<std::uint64_t>() <= std::uint64_t{INT64_MAX}
                        : member->is_number_integer();
  if (fits) {
    return member->get<std::int64_t>();
  }
  if (member->is_number()) {
    // Fractions and numbers beyond 64 bits: the library would convert them silently.
    return std::unexpected(
        texts::invalid_args(command, key, texts::not_an_integer(member->dump())));
  }
  try {
    return member->get<std::int64_t>();
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(texts::invalid_args(command, key, error.what()));
  }
}

std::expected<bool, std::string> bool_argument(const nlohmann::json& args, std::string_view command,
                                               std::string_view key) {
  const auto member = member_of(args, command, key);
  if (!member) {
    return std::unexpected(member.error());
  }
  // get<bool>() refuses numbers and strings with the library's own text.
  try {
    return (*member)->get<bool>();
  } catch (const nlohmann::json::exception& error) {
    return std::unexpected(texts::invalid_args(command, key, error.what()));
  }
}

}  // namespace keyvane::bridge
