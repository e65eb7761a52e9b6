#pragma once

#include <expected>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/https_client.hpp"
#include "updater/download_entry.hpp"
#include "updater/rfc3339.hpp"
#include "updater/semver.hpp"

namespace keyvane::updater {

// A manifest is small; anything past this is not one.
inline constexpr std::uint64_t kMaxManifestBytes = 1 << 20;

// A newer version that the endpoint offers, and where to get it.
struct AvailableUpdate {
  Version version;
  std::optional<Timestamp> date;
  std::optional<std::string> notes;
  std::string raw_manifest;  // the manifest body exactly as received
  DownloadEntry entry;
};

// Asks the endpoints in order for the manifest. Null when the answer is 204 or the offered
// version is not newer than `current`; the failure text of the last endpoint that failed, or
// the fixed texts for no endpoints, an endpoint that is not https and no manifest at all.
std::expected<std::optional<AvailableUpdate>, std::string> check_for_update(
    std::span<const std::string> endpoints, const Version& current,
    std::span<const std::string_view> platform_keys, platform::HttpsClient& client,
    std::stop_token stop);

}  // namespace keyvane::updater
