// URL and navigation rules against GLib's URI parser: whatever our rules let through, GLib
// reads the same way (scheme, host, port, user part, mailto fields).
//
// Input: one byte of flags (bit 0: main frame, bit 1: user gesture), then the URL.

#include <glib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "web/app_origin.hpp"
#include "web/navigation_rule.hpp"
#include "web/openable_url.hpp"
#include "web/url_scheme.hpp"

namespace {

using keyvane::fuzz::require;
using namespace keyvane::web;

std::string lower(std::string_view text) {
  std::string lowered(text);
  std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) {
    return static_cast<char>(g_ascii_tolower(static_cast<gchar>(c)));
  });
  return lowered;
}

struct Parsed {
  GUri* uri = nullptr;
  // Escapes stay as written: our rules never decode them either. GLib's strict mode refuses
  // a malformed escape anywhere, which says nothing about the origin; its relaxed mode reads
  // those too.
  explicit Parsed(const std::string& text) {
    for (const auto mode : {G_URI_FLAGS_NONE, G_URI_FLAGS_PARSE_RELAXED}) {
      uri = g_uri_parse(text.c_str(),
                        static_cast<GUriFlags>(mode | G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS),
                        nullptr);
      if (uri != nullptr) {
        return;
      }
    }
  }
  ~Parsed() {
    if (uri != nullptr) {
      g_uri_unref(uri);
    }
  }
  Parsed(const Parsed&) = delete;
  Parsed& operator=(const Parsed&) = delete;
};

// GLib's reading of a mailto query: does any field ask for an attachment?
bool glib_sees_attachment(const char* query) {
  if (query == nullptr) {
    return false;
  }
  GHashTable* fields = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_CASE_INSENSITIVE, nullptr);
  if (fields == nullptr) {
    return false;
  }
  const bool attaches =
      g_hash_table_contains(fields, "attach") || g_hash_table_contains(fields, "attachment");
  g_hash_table_unref(fields);
  return attaches;
}

// GLib's split reads the scheme of anything that has one (in lower case); a text whose start
// is no scheme is a relative reference to it. Not its relaxed mode: that trims spaces and
// control characters first, which no opener does.
void check_scheme(const std::string& url) {
  char* theirs = nullptr;
  if (!g_uri_split(url.c_str(), static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_NON_DNS),
                   &theirs, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
    return;
  }
  const auto ours = url_scheme(url);
  require(ours.has_value() == (theirs != nullptr), "url_scheme finds a scheme where GLib does");
  if (ours && theirs != nullptr) {
    require(*ours == theirs, "url_scheme reads the scheme GLib reads");
  }
  g_free(theirs);
}

void check_app_origin(const std::string& url) {
  if (!is_app_origin(url)) {
    return;
  }
  const Parsed parsed(url);
  if (parsed.uri == nullptr) {
    return;
  }
  require(lower(g_uri_get_scheme(parsed.uri)) == "keyvane", "app origin: GLib's scheme");
  const char* host = g_uri_get_host(parsed.uri);
  require(host != nullptr && lower(host) == "localhost", "app origin: GLib's host");
  require(g_uri_get_userinfo(parsed.uri) == nullptr, "app origin: no user part to GLib");
  require(g_uri_get_port(parsed.uri) == -1, "app origin: no port to GLib");
}

void check_openable(const std::string& url) {
  if (!is_openable_url(url)) {
    return;
  }
  require(std::ranges::none_of(url, [](unsigned char c) { return c < 0x20 || c == 0x7f; }),
          "an openable URL has no control character");
  const auto scheme = url_scheme(url);
  require(scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel",
          "an openable URL has one of the four schemes");
  const Parsed parsed(url);
  if (parsed.uri == nullptr) {
    return;
  }
  if (scheme == "http" || scheme == "https") {
    const char* host = g_uri_get_host(parsed.uri);
    require(host != nullptr && *host != '\0', "an openable http(s) URL has a host to GLib");
  }
  if (scheme == "mailto") {
    require(!glib_sees_attachment(g_uri_get_query(parsed.uri)),
            "an openable mailto asks for no attachment, as GLib reads its fields");
  }
}

void check_navigation(const std::string& url, bool main_frame, bool user_gesture) {
  const NavigationVerdict verdict =
      judge_navigation({.url = url, .main_frame = main_frame, .user_gesture = user_gesture});
  require((verdict == NavigationVerdict::kAllow) == is_app_origin(url),
          "exactly the app origin is allowed");
  require((verdict == NavigationVerdict::kOpenExternally) ==
              (!is_app_origin(url) && main_frame && user_gesture && is_openable_url(url)),
          "only the user's openable main-frame navigation goes to the opener");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  const std::uint8_t flags = data[0];
  const std::string url(reinterpret_cast<const char*>(data + 1), size - 1);
  check_navigation(url, (flags & 1) != 0, (flags & 2) != 0);
  // GLib reads C strings: past a NUL it would see another URL than ours.
  if (url.find('\0') == std::string::npos) {
    check_scheme(url);
    check_app_origin(url);
    check_openable(url);
  }
  return 0;
}
