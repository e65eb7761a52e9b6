/*
 * Cuts the text at its first ':' and returns what stands before it in lower case, if that is a
 * letter followed by letters, digits, '+', '-' or '.'; one other character rejects the whole text.
 */
#include "web/url_scheme.hpp"

namespace keyvane::web {
namespace {

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_scheme_char(char c) {
  return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

char to_lower_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::optional<std::string> url_scheme(std::string_view url) {
  const auto colon = url.find(':');
  // An empty text has no ':', so front() is never reached on it.
  if (colon == std::string_view::npos || colon == 0 || !is_ascii_letter(url.front())) {
    return std::nullopt;
  }
  std::string scheme;
  for (const char c : url.substr(0, colon)) {
    if (!is_scheme_char(c)) {
      return std::nullopt;
    }
    scheme.push_back(to_lower_ascii(c));
  }
  return scheme;
}

}  // namespace keyvane::web
