// Update manifests from the endpoint's body, as the check reads them, and the download entry
// picked from them.
// - A body read nests no deeper than the limit, and one refused for its depth nests deeper;
//   what is read is written out (as rawJson is) and reads back the same.
// - A manifest accepted has its version in normal form: the text given, without leading
//   "v"s, reads back the same; its date is written again as the same instant; its notes are
//   the body's.
// - An entry accepted is the one of the first key present, and GLib reads its URL as https.
// - Every refusal is one of the updater's texts, or the version, date or JSON reader's own.
//
// Input: the body of the endpoint's answer.

#include <glib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_check.hpp"
#include "updater/failure_texts.hpp"
#include "updater/manifest.hpp"
#include "updater/rfc3339.hpp"
#include "updater/semver.hpp"
#include "updater/update_texts.hpp"

namespace {

using keyvane::fuzz::require;
using nlohmann::json;
using namespace keyvane::updater;
namespace texts = keyvane::updater::texts;

constexpr std::string_view kLinuxKeys[] = {"linux-x86_64-appimage", "linux-x86_64"};
constexpr std::string_view kWindowsKeys[] = {"windows-x86_64-nsis", "windows-x86_64"};

// How deeply arrays and objects nest, counted without recursion.
int depth_of(const json& value) {
  int deepest = 0;
  std::vector<std::pair<const json*, int>> stack = {{&value, 1}};
  while (!stack.empty()) {
    const auto [node, depth] = stack.back();
    stack.pop_back();
    if (!node->is_structured()) {
      continue;
    }
    deepest = std::max(deepest, depth);
    for (const json& child : *node) {
      stack.emplace_back(&child, depth + 1);
    }
  }
  return deepest;
}

// A member that is there and not null.
const json* member(const json& object, std::string_view name) {
  const auto found = object.find(name);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string bracketed(std::span<const std::string_view> keys) {
  std::string list = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    list += (i == 0 ? "\"" : ", \"") + std::string(keys[i]) + "\"";
  }
  return list + "]";
}

// The result with its refusal in the page's words.
template <typename T>
std::expected<T, std::string> as_text(std::expected<T, ManifestFailure> result) {
  if (!result) {
    return std::unexpected(text_of(result.error()));
  }
  return std::move(*result);
}

std::set<std::string> entry_refusals() {
  std::set<std::string> allowed;
  for (std::string_view field : {"url", "signature"}) {
    allowed.insert(texts::manifest_field_not_set(field));
    allowed.insert(texts::manifest_field_wrong_type(field, "a string"));
  }
  return allowed;
}

void check_refusal(const json& body, const std::string& error) {
  std::set<std::string> allowed = entry_refusals();
  allowed.insert(std::string(texts::kManifestNotObject));
  allowed.insert(texts::manifest_field_not_set("version"));
  for (std::string_view field : {"version", "name", "notes"}) {
    allowed.insert(texts::manifest_field_wrong_type(field, "a string"));
  }
  allowed.insert(texts::manifest_field_wrong_type("platforms", "an object"));
  allowed.insert(texts::invalid_pub_date("not a string"));
  if (body.is_object()) {
    const json* version = member(body, "version");
    if (version == nullptr) {
      version = member(body, "name");
    }
    if (version != nullptr && version->is_string()) {
      if (const auto parsed = parse_version(version->get<std::string>()); !parsed) {
        allowed.insert(text_of(parsed.error()));
      }
    }
    if (const json* date = member(body, "pub_date"); date != nullptr && date->is_string()) {
      if (const auto parsed = parse_rfc3339(date->get<std::string>()); !parsed) {
        allowed.insert(texts::invalid_pub_date(text_of(parsed.error())));
      }
    }
  }
  require(allowed.contains(error), "a manifest is refused with a known text");
}

// GLib's scheme, lower-cased as the download's is compared. A NUL ends the text for GLib as
// it ends the scheme for us.
bool glib_reads_https(const std::string& url) {
  const char* scheme = g_uri_peek_scheme(url.c_str());
  return scheme != nullptr && std::string_view(scheme) == "https";
}

void check_entry(const json& body, const Manifest& manifest,
                 std::span<const std::string_view> keys) {
  const auto entry = as_text(download_entry(manifest, keys));
  // Where the entry comes from: the top level without `platforms`, else the first key present.
  const json* source = nullptr;
  std::string_view key;
  if (const json* platforms = member(body, "platforms"); platforms == nullptr) {
    source = &body;
  } else {
    for (std::string_view candidate : keys) {
      if (platforms->contains(candidate)) {
        source = &platforms->at(std::string(candidate));
        key = candidate;
        break;
      }
    }
  }
  if (!entry) {
    std::set<std::string> allowed = entry_refusals();
    allowed.insert(std::string(texts::kInsecureDownloadUrl));
    if (source == nullptr) {
      require(entry.error() == texts::no_fallback_platform(bracketed(keys)),
              "no key present: the fallback text with the keys tried");
      return;
    }
    if (!key.empty()) {
      allowed.insert(texts::manifest_field_wrong_type(key, "an object"));
    }
    require(allowed.contains(entry.error()), "an entry is refused with a known text");
    if (entry.error() == texts::kInsecureDownloadUrl) {
      // Refused only after its url and signature were read, so both are strings.
      require(!glib_reads_https(source->at("url").get<std::string>()),
              "only a download that is not https is refused as insecure");
    }
    return;
  }
  require(source != nullptr && source->is_object(), "an entry comes from an object");
  require(entry->url == source->at("url").get<std::string>() &&
              entry->signature == source->at("signature").get<std::string>(),
          "the entry is the first one present, in the order of the keys");
  require(glib_reads_https(entry->url), "GLib reads an accepted download URL as https");
}

void check_manifest(const json& body, const Manifest& manifest) {
  const json* version = member(body, "version");
  if (version == nullptr) {
    version = member(body, "name");
  }
  require(version != nullptr && version->is_string(), "a manifest accepted has a version text");
  const std::string given = version->get<std::string>();
  const std::string normal = to_string(manifest.version);
  require(normal == given.substr(std::min(given.find_first_not_of('v'), given.size())),
          "the version is in normal form, without its leading v");
  const auto again = parse_version(normal);
  require(again && *again == manifest.version, "the version reads back the same");

  const json* notes = member(body, "notes");
  require(notes == nullptr ? !manifest.notes
                           : manifest.notes && *manifest.notes == notes->get<std::string>(),
          "the notes are the body's");

  require(manifest.pub_date.has_value() == (member(body, "pub_date") != nullptr),
          "a date is read when one is given");
  if (manifest.pub_date) {
    const std::string written = to_rfc3339(*manifest.pub_date);
    const auto reread = parse_rfc3339(written);
    require(reread && *reread == *manifest.pub_date, "the date written again reads the same");
    require(to_rfc3339(*reread) == written, "the date is written the same again");
  }
  require(manifest.platforms.has_value() != manifest.everywhere.has_value(),
          "either platforms or one entry for all");

  check_entry(body, manifest, kLinuxKeys);
  check_entry(body, manifest, kWindowsKeys);
  check_entry(body, manifest, {});
  // The manifest's own keys, last first: whichever entries the fuzzer wrote get read.
  if (manifest.platforms) {
    std::vector<std::string> owned;
    for (const auto& [name, value] : manifest.platforms->items()) {
      owned.push_back(name);
    }
    std::vector<std::string_view> keys(owned.rbegin(), owned.rend());
    keys.resize(std::min<std::size_t>(keys.size(), 3));
    check_entry(body, manifest, keys);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto body = as_text(read_manifest_json(text));
  if (!body) {
    if (body.error() == texts::manifest_nested_too_deep(kMaxManifestDepth)) {
      const json parsed = json::parse(text);
      require(depth_of(parsed) > kMaxManifestDepth, "only a body nested too deep is refused so");
    } else {
      // A number too large for a double ("1e999") is the reader's out_of_range.406.
      require(body.error().starts_with("[json.exception.parse_error.") ||
                  body.error().starts_with("[json.exception.out_of_range.406] number overflow"),
              "a body that is not JSON is refused with the reader's text");
    }
    return 0;
  }
  require(depth_of(*body) <= kMaxManifestDepth, "a body read nests no deeper than the limit");
  require(json::parse(body->dump()) == *body, "the body written out reads back the same");

  const auto manifest = parse_manifest(*body);
  if (!manifest) {
    check_refusal(*body, text_of(manifest.error()));
    return 0;
  }
  check_manifest(*body, *manifest);
  return 0;
}
