#pragma once

// The check a release manifest passes before it is published: read by the updater's own
// manifest parser, every download https, every signature verified by the updater's own
// verifier against the public key, and a version newer than the manifest it replaces.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace keyvane::release {

// A file the manifest offers, as it will be uploaded: its name is the last segment of its URL.
struct Artifact {
  std::string name;
  std::string data;
};

struct ReleaseCheckInput {
  std::string_view manifest_text;
  // The Base64 of a minisign public-key file's text, as the build configuration carries it.
  std::string_view public_key_base64;
  // The manifest being replaced, if there is one.
  std::optional<std::string_view> replaced_manifest_text;
  // With no artifacts only the signatures' key IDs can be checked.
  std::span<const Artifact> artifacts;
};

struct ReleaseSummary {
  std::string version;
  // Platform keys in the manifest's order; empty for a manifest with one top-level entry.
  std::vector<std::string> platforms;
  bool files_verified = false;
};

std::expected<ReleaseSummary, std::string> check_release_manifest(const ReleaseCheckInput& input);

}  // namespace keyvane::release
