/*
 * Tries the update endpoints in order and turns the first manifest that parses into an offer, or
 * into null when it brings nothing newer. A transport or parse failure moves on to the next
 * endpoint, and its text is reported only if no later one settles the answer. Platform entry and
 * version are judged after the loop, so a failure there does not fall back to another endpoint.
 */
#include "updater/update_check.hpp"

#include <algorithm>

#include "updater/failure_texts.hpp"
#include "updater/manifest.hpp"
#include "updater/update_texts.hpp"
#include "web/url_scheme.hpp"

namespace keyvane::updater {
namespace {

struct Fetched {
  Manifest manifest;
  std::string raw;
};

bool is_success(long status) {
  return status >= 200 && status < 300;
}

std::string failure_text(const platform::HttpsFailure& failure) {
  switch (failure.kind) {
    case platform::HttpsFailure::Kind::kTooLarge:
      return std::string(texts::kManifestTooLarge);
    case platform::HttpsFailure::Kind::kHeadTooLarge:
      return std::string(texts::kResponseHeadTooLarge);
    default:
      return failure.text;
  }
}

}  // namespace

std::expected<std::optional<AvailableUpdate>, std::string> check_for_update(
    std::span<const std::string> endpoints, const Version& current,
    std::span<const std::string_view> platform_keys, platform::HttpsClient& client,
    std::stop_token stop) {
  if (endpoints.empty()) {
    return std::unexpected(std::string(texts::kNoUpdateEndpoints));
  }
  // The whole list is checked before the first request, so one endpoint with another scheme fails
  // the check even when an https one precedes it.
  if (!std::ranges::all_of(
          endpoints, [](const std::string& url) { return web::url_scheme(url) == "https"; })) {
    return std::unexpected(std::string(texts::kInsecureUpdateEndpoint));
  }

  std::optional<Fetched> fetched;
  std::optional<std::string> last_error;
  for (const std::string& endpoint : endpoints) {
    auto response = client.get(
        {.url = endpoint, .accept = "application/json", .max_body_bytes = kMaxManifestBytes}, {},
        stop);
    if (!response) {
      last_error = failure_text(response.error());
      continue;
    }
    // 204 ends the check at once: later endpoints are not asked and earlier errors are dropped.
    if (response->status == 204) {
      return std::nullopt;
    }
    // Leaves last_error as it was: if one endpoint times out and the next answers 404, the timeout
    // is reported; if all answer 404, kNoValidReleaseJson is.
    if (!is_success(response->status)) {
      continue;
    }
    auto raw = read_manifest_json(response->body);
    if (!raw) {
      last_error = text_of(raw.error());
      continue;
    }
    auto manifest = parse_manifest(*raw);
    if (!manifest) {
      last_error = text_of(manifest.error());
      continue;
    }
    fetched = Fetched{.manifest = std::move(*manifest), .raw = std::move(response->body)};
    // Without this, an earlier endpoint's failure would outlive the success and be returned below.
    last_error.reset();
    break;
  }
  if (last_error) {
    return std::unexpected(*last_error);
  }
  if (!fetched) {
    return std::unexpected(std::string(texts::kNoValidReleaseJson));
  }

  // The entry comes first: a manifest without one for this platform fails every check.
  auto entry = download_entry(fetched->manifest, platform_keys);
  if (!entry) {
    return std::unexpected(text_of(entry.error()));
  }
  // Running 1.3.0-rc.1 and offered 1.3.0, this goes on to the offer; the reverse, or an equal
  // version, gives null.
  if (fetched->manifest.version <= current) {
    return std::nullopt;
  }
  return AvailableUpdate{
      .version = std::move(fetched->manifest.version),
      .date = fetched->manifest.pub_date,
      .notes = std::move(fetched->manifest.notes),
      .raw_manifest = std::move(fetched->raw),
      .entry = std::move(*entry),
  };
}

}  // namespace keyvane::updater
