#include "web/openable_url.hpp"

#include <algorithm>
#include <string>

#include "text/hex.hpp"
#include "web/url_scheme.hpp"

namespace keyvane::web {
namespace {

bool has_control_character(std::string_view url) {
  return std::ranges::any_of(url, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

// A field name as a mail program reads it: percent-escapes decoded, in lower case, without
// the spaces around it.
std::string field_name(std::string_view encoded) {
  std::string name = text::percent_decode(encoded);
  for (char& c : name) {
    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  const auto first = name.find_first_not_of(' ');
  if (first == std::string::npos) {
    return {};
  }
  return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

// Some mail programs attach the local file that an "attach" (or "attachment") field names,
// which would let a link send the user's files away.
bool asks_for_attachment(std::string_view mailto) {
  const auto query = mailto.find('?');
  if (query == std::string_view::npos) {
    return false;
  }
  std::string_view rest = mailto.substr(query + 1);
  while (true) {
    // Mail programs differ in what ends a field; any of these may.
    const auto end = rest.find_first_of("&?#;");
    const std::string_view field = rest.substr(0, end);
    const std::string name = field_name(field.substr(0, field.find('=')));
    if (name == "attach" || name == "attachment") {
      return true;
    }
    if (end == std::string_view::npos) {
      return false;
    }
    rest.remove_prefix(end + 1);
  }
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A host name as the web has them: letters, digits, "-", ".", "_" and "~", %-escapes, and
// text beyond ASCII (international names). The rarer signs a URL allows there (";", "!",
// "=", ...) are left out: no site is named so, and parsers disagree about where they end a
// host.
bool is_host_name(std::string_view host) {
  for (std::size_t i = 0; i < host.size(); ++i) {
    const char c = host[i];
    if (c == '%') {
      if (!text::hex_byte(host.substr(i + 1, 2))) {
        return false;
      }
      i += 2;
    } else if (!is_ascii_alnum(c) && std::string_view("-._~").find(c) == std::string_view::npos &&
               static_cast<unsigned char>(c) < 0x80) {
      return false;
    }
  }
  return !host.empty();
}

// An IP address in brackets: hexadecimal digits, colons and dots.
bool is_ip_literal(std::string_view host) {
  if (host.size() < 3 || !host.starts_with('[') || !host.ends_with(']')) {
    return false;
  }
  return std::ranges::all_of(host.substr(1, host.size() - 2), [](char c) {
    return text::hex_digit(c).has_value() || c == ':' || c == '.';
  });
}

// The authority of http(s)://authority/... names a host (a name, or an address in brackets)
// after any user part, and only digits follow when it gives a port.
bool names_a_host(std::string_view after_slashes) {
  std::string_view authority = after_slashes.substr(0, after_slashes.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  const std::size_t host_end = authority.starts_with('[')
                                   ? std::min(authority.find(']'), authority.size() - 1) + 1
                                   : std::min(authority.find(':'), authority.size());
  const std::string_view host = authority.substr(0, host_end);
  if (!(authority.starts_with('[') ? is_ip_literal(host) : is_host_name(host))) {
    return false;
  }
  const std::string_view port = authority.substr(host_end);
  if (port.empty()) {
    return true;
  }
  return port.front() == ':' &&
         std::ranges::all_of(port.substr(1), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

bool is_openable_url(std::string_view url) {
  // A control character (NUL above all) would change what the system program receives.
  if (has_control_character(url)) {
    return false;
  }
  const auto scheme = url_scheme(url);
  if (!scheme) {
    return false;
  }
  const std::string_view rest = url.substr(scheme->size() + 1);
  if (*scheme == "mailto") {
    return !asks_for_attachment(rest);
  }
  if (*scheme == "tel") {
    return true;
  }
  if (*scheme == "http" || *scheme == "https") {
    return rest.starts_with("//") && names_a_host(rest.substr(2));
  }
  return false;
}

}  // namespace keyvane::web
