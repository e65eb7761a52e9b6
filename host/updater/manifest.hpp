#pragma once

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "updater/download_entry.hpp"
#include "updater/rfc3339.hpp"
#include "updater/semver.hpp"

namespace keyvane::updater {

// Why a manifest body was refused; the updater words it.
struct ManifestFailure {
  enum class Kind {
    kNotJson,        // `detail`: the JSON reader's own description
    kNestedTooDeep,  // deeper than kMaxManifestDepth
    kNotObject,
    kFieldNotSet,     // `field`
    kFieldWrongType,  // `field` is not `detail` ("a string", "an object")
    kPubDateNotString,
    kInvalidPubDate,       // `date` says why
    kInvalidVersion,       // `version` says why
    kNoFallbackPlatform,   // none of `keys` is in `platforms`
    kInsecureDownloadUrl,  // the entry's address is not https
  };
  Kind kind = Kind::kNotJson;
  std::string field{};
  std::string detail{};
  std::vector<std::string> keys{};
  VersionFailure version{};
  TimestampFailure date{};

  bool operator==(const ManifestFailure&) const = default;
};

// The update manifest as the endpoint serves it. Members it does not know are ignored.
struct Manifest {
  Version version;
  std::optional<std::string> notes;
  std::optional<Timestamp> pub_date;
  // Either `platforms` (the raw object, its entries read on demand) or one entry for all.
  std::optional<nlohmann::json> platforms;
  std::optional<DownloadEntry> everywhere;
};

// How deeply arrays and objects may nest in a manifest body. A real one nests three levels;
// copying or writing out a value nested tens of thousands deep overflows the stack, and a
// 1 MiB body can nest half a million.
inline constexpr int kMaxManifestDepth = 64;

// The endpoint's body as JSON: the JSON reader's own text when it is not JSON, and a refusal
// when it nests deeper than kMaxManifestDepth (the reader itself keeps no stack of calls).
std::expected<nlohmann::json, ManifestFailure> read_manifest_json(std::string_view body);

// Reads the manifest from the endpoint's JSON body.
std::expected<Manifest, ManifestFailure> parse_manifest(const nlohmann::json& body);

// The entry for this platform: with `platforms`, the first key present, in the order given;
// without it, the top-level entry. Its address must be https.
std::expected<DownloadEntry, ManifestFailure> download_entry(
    const Manifest& manifest, std::span<const std::string_view> keys);

}  // namespace keyvane::updater
