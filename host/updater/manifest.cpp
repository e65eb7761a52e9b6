/*
 * Turns an update endpoint's response into a checked manifest and picks the download for one
 * platform out of it. The steps run in order: the text becomes JSON with bounded nesting, the JSON
 * becomes a Manifest, and a list of platform keys then selects one entry. Refusals travel as
 * ManifestFailure values, and the JSON reader's exceptions are turned into one in the first step.
 * Entries under `platforms` stay raw JSON until one is selected, so a malformed entry for another
 * platform does not stop this one.
 */
#include "updater/manifest.hpp"

#include <algorithm>

#include "web/url_scheme.hpp"

namespace keyvane::updater {
namespace {

using nlohmann::json;
using Kind = ManifestFailure::Kind;

std::unexpected<ManifestFailure> failure(Kind kind, std::string_view field = {},
                                         std::string detail = {}) {
  return std::unexpected(
      ManifestFailure{.kind = kind, .field = std::string(field), .detail = std::move(detail)});
}

// A string member: absent gives nothing, another type the page's text.
std::expected<std::optional<std::string>, ManifestFailure> optional_string(const json& object,
                                                                           std::string_view field) {
  // A JSON null counts as absent, so a server may write `"notes": null` instead of leaving the
  // member out.
  const auto member = object.find(field);
  if (member == object.end() || member->is_null()) {
    return std::nullopt;
  }
  if (!member->is_string()) {
    return failure(Kind::kFieldWrongType, field, "a string");
  }
  return member->get<std::string>();
}

std::expected<std::string, ManifestFailure> required_string(const json& object,
                                                            std::string_view field) {
  auto value = optional_string(object, field);
  if (!value) {
    return std::unexpected(value.error());
  }
  // The outer expected holds a value here; an empty inner optional means absent or null, which a
  // required member may not be.
  if (!*value) {
    return failure(Kind::kFieldNotSet, field);
  }
  return std::move(**value);
}

std::expected<DownloadEntry, ManifestFailure> read_entry(const json& object) {
  auto url = required_string(object, "url");
  if (!url) {
    return std::unexpected(url.error());
  }
  auto signature = required_string(object, "signature");
  if (!signature) {
    return std::unexpected(signature.error());
  }
  return DownloadEntry{.url = std::move(*url), .signature = std::move(*signature)};
}

}  // namespace

std::expected<json, ManifestFailure> read_manifest_json(std::string_view body) {
  int deepest = 0;
  // The depth the reader reports is that of the enclosing value: the outermost one is at 0.
  const json::parser_callback_t measure = [&deepest](int depth, json::parse_event_t event, json&) {
    // Counting start events is enough: `[[1]]` reports depths 0 and 1, so `deepest` ends at 2,
    // while a bare number leaves it at 0.
    if (event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) {
      deepest = std::max(deepest, depth + 1);
    }
    // True keeps the value; false would make the parser drop it from the result.
    return true;
  };
  json parsed;
  try {
    parsed = json::parse(body, measure);
  } catch (const json::exception& error) {
    return failure(Kind::kNotJson, {}, error.what());
  }
  // Exactly 64 levels pass and 65 are refused. This has to come before parse_manifest, which
  // copies the `platforms` object.
  if (deepest > kMaxManifestDepth) {
    return failure(Kind::kNestedTooDeep);
  }
  return parsed;
}

std::expected<Manifest, ManifestFailure> parse_manifest(const json& body) {
  if (!body.is_object()) {
    return failure(Kind::kNotObject);
  }
  Manifest manifest;
  // `name` stands in for `version` where a server writes that.
  auto version_text = optional_string(body, "version");
  // Only an absent or null `version` leads to `name`. One of the wrong type is already an error,
  // skips this branch and is returned below.
  if (version_text && !*version_text) {
    version_text = optional_string(body, "name");
  }
  if (!version_text) {
    return std::unexpected(version_text.error());
  }
  if (!*version_text) {
    return failure(Kind::kFieldNotSet, "version");
  }
  auto version = parse_version(**version_text);
  if (!version) {
    return std::unexpected(
        ManifestFailure{.kind = Kind::kInvalidVersion, .version = std::move(version.error())});
  }
  manifest.version = std::move(*version);

  auto notes = optional_string(body, "notes");
  if (!notes) {
    return std::unexpected(notes.error());
  }
  manifest.notes = std::move(*notes);

  const auto pub_date = body.find("pub_date");
  if (pub_date != body.end() && !pub_date->is_null()) {
    if (!pub_date->is_string()) {
      return failure(Kind::kPubDateNotString, "pub_date");
    }
    auto parsed = parse_rfc3339(pub_date->get<std::string>());
    if (!parsed) {
      return std::unexpected(ManifestFailure{
          .kind = Kind::kInvalidPubDate, .field = "pub_date", .date = std::move(parsed.error())});
    }
    manifest.pub_date = *parsed;
  }

  // The presence of `platforms` decides the form: with it, a top-level `url` and `signature` are
  // not read; without it, both are required.
  const auto platforms = body.find("platforms");
  if (platforms != body.end() && !platforms->is_null()) {
    if (!platforms->is_object()) {
      return failure(Kind::kFieldWrongType, "platforms", "an object");
    }
    manifest.platforms = *platforms;
  } else {
    auto entry = read_entry(body);
    if (!entry) {
      return std::unexpected(entry.error());
    }
    manifest.everywhere = std::move(*entry);
  }
  return manifest;
}

std::expected<DownloadEntry, ManifestFailure> download_entry(
    const Manifest& manifest, std::span<const std::string_view> keys) {
  // Starts out as the refusal, which stays in place when the loop below finds none of the keys.
  std::expected<DownloadEntry, ManifestFailure> entry = std::unexpected(
      ManifestFailure{.kind = Kind::kNoFallbackPlatform, .keys = {keys.begin(), keys.end()}});
  if (manifest.everywhere) {
    entry = *manifest.everywhere;
  } else if (manifest.platforms) {
    // The first key present settles the matter. With "windows-x86_64-nsis" and then
    // "windows-x86_64", a broken entry under the first is reported, not passed over for the
    // second.
    for (std::string_view key : keys) {
      const auto found = manifest.platforms->find(key);
      if (found == manifest.platforms->end()) {
        continue;
      }
      if (!found->is_object()) {
        return failure(Kind::kFieldWrongType, key, "an object");
      }
      entry = read_entry(*found);
      break;
    }
  }
  // Only an https download is fetched, whatever the signature would say afterwards.
  if (entry && web::url_scheme(entry->url) != "https") {
    return failure(Kind::kInsecureDownloadUrl);
  }
  return entry;
}

}  // namespace keyvane::updater
