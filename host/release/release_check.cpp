/*
 * Checks a release manifest by putting it through the updater's own parsing, lookup and
 * verification functions. The manifest and the key are read first, then versions are compared if a
 * replaced manifest was given, then the offered downloads are collected. With artifacts, each
 * download is matched to one by the file name in its URL, and its signature is verified against
 * those bytes; without them, only the signature's key id is compared with the key's. The first
 * failure ends the check with its reason, so a summary comes back only when every step passed.
 */
#include "release/release_check.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "updater/base64.hpp"
#include "updater/failure_texts.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"
#include "updater/semver.hpp"

namespace keyvane::release {
namespace {

using nlohmann::json;

// Far above any key or signature file; only bounds what is decoded.
constexpr std::size_t kMaxMinisignFile = 4096;

// The same function reads the new manifest and the one it replaces, so "what" tells them apart in
// the error text. json::parse reports bad input by throwing, which is turned into a returned error
// here.
std::expected<updater::Manifest, std::string> read_manifest(std::string_view text,
                                                            std::string_view what) {
  json body;
  try {
    body = json::parse(text);
  } catch (const json::exception& error) {
    return std::unexpected(std::string(what) + " is not JSON: " + error.what());
  }
  auto manifest = updater::parse_manifest(body);
  if (!manifest) {
    return std::unexpected(std::string(what) + ": " + updater::text_of(manifest.error()));
  }
  return std::move(*manifest);
}

std::expected<updater::MinisignPublicKey, std::string> read_public_key(std::string_view base64) {
  auto text = updater::decode_base64(base64, kMaxMinisignFile);
  if (!text) {
    return std::unexpected("public key: " + updater::text_of(text.error()));
  }
  auto key = updater::parse_minisign_public_key(*text);
  if (!key) {
    return std::unexpected("public key: " + updater::text_of(key.error()));
  }
  return *key;
}

struct OfferedFile {
  std::string platform;  // empty: the one entry for every platform
  updater::DownloadEntry entry;
};

// Brings both manifest shapes to one list, so the caller has a single loop. When everywhere is not
// set, platforms is dereferenced and so must be.
std::expected<std::vector<OfferedFile>, std::string> offered_files(
    const updater::Manifest& manifest) {
  std::vector<OfferedFile> files;
  if (manifest.everywhere) {
    const std::string_view none[] = {""};
    auto entry = updater::download_entry(manifest, none);
    if (!entry) {
      return std::unexpected(updater::text_of(entry.error()));
    }
    files.push_back({.platform = "", .entry = std::move(*entry)});
    return files;
  }
  for (const auto& [key, value] : manifest.platforms->items()) {
    // The updater's own lookup, so its https rule and its texts apply to each entry.
    const std::string_view keys[] = {key};
    auto entry = updater::download_entry(manifest, keys);
    if (!entry) {
      return std::unexpected("platform " + key + ": " + updater::text_of(entry.error()));
    }
    files.push_back({.platform = key, .entry = std::move(*entry)});
  }
  // With no artifacts given, an empty list would otherwise pass with nothing checked.
  if (files.empty()) {
    return std::unexpected(std::string("the manifest offers no platform"));
  }
  return files;
}

// Drops the query and fragment, then keeps what follows the last slash: dl/v2/app.zip?x=1 gives
// app.zip. With no ? or # the whole text is kept, and with no slash rfind gives npos, which plus 1
// wraps to 0, so the whole text is the name.
std::string_view last_segment(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  return url.substr(url.rfind('/') + 1);
}

std::string label(const OfferedFile& file) {
  return file.platform.empty() ? std::string("the download") : "platform " + file.platform;
}

// Without the file, what can be known: the signature reads, and was made with this key.
std::expected<void, std::string> check_key_id(const updater::MinisignPublicKey& key,
                                              std::string_view signature_base64) {
  auto text = updater::decode_base64(signature_base64, kMaxMinisignFile);
  if (!text) {
    return std::unexpected(updater::text_of(text.error()));
  }
  auto signature = updater::parse_minisign_signature(*text);
  if (!signature) {
    return std::unexpected(updater::text_of(signature.error()));
  }
  if (signature->key_id != key.key_id) {
    return std::unexpected(updater::text_of(updater::MinisignFailure::kOtherKey));
  }
  return {};
}

}  // namespace

std::expected<ReleaseSummary, std::string> check_release_manifest(const ReleaseCheckInput& input) {
  auto manifest = read_manifest(input.manifest_text, "the manifest");
  if (!manifest) {
    return std::unexpected(manifest.error());
  }
  auto key = read_public_key(input.public_key_base64);
  if (!key) {
    return std::unexpected(key.error());
  }
  if (input.replaced_manifest_text) {
    auto replaced = read_manifest(*input.replaced_manifest_text, "the manifest it replaces");
    if (!replaced) {
      return std::unexpected(replaced.error());
    }
    // An equal version is refused too: 1.4.0 cannot replace 1.4.0.
    if (manifest->version <= replaced->version) {
      return std::unexpected("version " + updater::to_string(manifest->version) +
                             " is not newer than " + updater::to_string(replaced->version) +
                             ", the version of the manifest it replaces");
    }
  }
  auto files = offered_files(*manifest);
  if (!files) {
    return std::unexpected(files.error());
  }

  // files_verified is set before any file has been verified. It holds for the caller because a
  // failed verification returns an error instead of this summary.
  ReleaseSummary summary{.version = updater::to_string(manifest->version),
                         .platforms = {},
                         .files_verified = !input.artifacts.empty()};
  std::vector<bool> used(input.artifacts.size(), false);
  for (const OfferedFile& file : *files) {
    if (!file.platform.empty()) {
      summary.platforms.push_back(file.platform);
    }
    if (input.artifacts.empty()) {
      if (auto checked = check_key_id(*key, file.entry.signature); !checked) {
        return std::unexpected(label(file) + ": " + checked.error());
      }
      continue;
    }
    const std::string_view name = last_segment(file.entry.url);
    const auto artifact = std::ranges::find(input.artifacts, name, &Artifact::name);
    if (artifact == input.artifacts.end()) {
      return std::unexpected(label(file) + ": no artifact named " + std::string(name) +
                             " was given for " + file.entry.url);
    }
    // Two platforms may point to the same artifact; it is then verified once for each and simply
    // marked again.
    used[static_cast<std::size_t>(artifact - input.artifacts.begin())] = true;
    // This takes the key in its Base64 form. The parsed key serves only the key id check, but
    // reading it earlier makes a malformed key fail under its own name, not a platform's.
    auto verified = updater::verify_update_for_version(
        input.public_key_base64, file.entry.signature, artifact->data, manifest->version);
    if (!verified) {
      return std::unexpected(label(file) + " (" + artifact->name +
                             "): " + updater::text_of(verified.error()));
    }
  }
  // Each artifact given must be one that some download points to, so a leftover or misnamed file
  // is refused. With no artifacts the loop does nothing.
  for (std::size_t i = 0; i < used.size(); ++i) {
    if (!used[i]) {
      return std::unexpected("artifact " + input.artifacts[i].name + " is not in the manifest");
    }
  }
  return summary;
}

}  // namespace keyvane::release
