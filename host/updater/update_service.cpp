#include "updater/update_service.hpp"

#include "updater/failure_texts.hpp"
#include "updater/http_status.hpp"
#include "updater/minisign.hpp"
#include "updater/platform_target.hpp"
#include "updater/update_package.hpp"
#include "updater/update_texts.hpp"

namespace keyvane::updater {
namespace {

std::string text_of(const platform::InstallFailure& failure) {
  if (failure.kind == platform::InstallFailure::Kind::kNotSelfUpdating) {
    return std::string(texts::kNotAnAppImage);
  }
  return failure.detail;
}

}  // namespace

UpdateService::UpdateService(UpdaterSettings settings, UpdaterPorts ports)
    : settings_(std::move(settings)), ports_(ports) {}

std::expected<std::optional<UpdateOffer>, std::string> UpdateService::check(std::stop_token stop) {
  const auto keys = platform_keys();
  auto found =
      check_for_update(settings_.endpoints, settings_.current_version, keys, *ports_.client, stop);
  if (!found) {
    return std::unexpected(std::move(found.error()));
  }
  if (!*found) {
    return std::nullopt;
  }
  // A package-managed installation hears of the version too; an AppImage that cannot be
  // replaced is not offered a dialog whose every attempt would fail.
  const auto route = ports_.installer->update_route();
  if (!route) {
    return std::unexpected(
        texts::update_not_installable(to_string((*found)->version), text_of(route.error())));
  }
  std::lock_guard lock(mutex_);
  const std::uint64_t rid = ++last_rid_;
  pending_.emplace(rid, Pending{.update = **found});
  return UpdateOffer{.rid = rid,
                     .update = std::move(**found),
                     .package_managed = *route == platform::UpdateRoute::kPackageManager};
}

std::expected<void, std::string> UpdateService::download_and_install(
    std::uint64_t rid, const DownloadListener& listener, std::stop_token stop) {
  AvailableUpdate update;
  {
    std::lock_guard lock(mutex_);
    const auto found = pending_.find(rid);
    if (found == pending_.end()) {
      return std::unexpected(texts::no_pending_update(rid));
    }
    // Two installs of one update at once would race for the same file.
    if (found->second.downloading) {
      return std::unexpected(std::string(texts::kUpdateAlreadyDownloading));
    }
    found->second.downloading = true;
    update = found->second.update;
  }
  auto result = fetch_verify_install(update, listener, stop);
  if (!result) {
    // Kept for a retry.
    std::lock_guard lock(mutex_);
    pending_.at(rid).downloading = false;
  }
  return result;
}

std::expected<void, std::string> UpdateService::fetch_verify_install(
    const AvailableUpdate& update, const DownloadListener& listener, std::stop_token stop) {
  // Refused before a byte is fetched: another program's file is never a target, and a
  // folder that became read-only since the check would only fail after the download.
  const auto route = ports_.installer->update_route();
  if (!route) {
    return std::unexpected(text_of(route.error()));
  }
  if (*route != platform::UpdateRoute::kSelf) {
    return std::unexpected(std::string(texts::kNotAnAppImage));
  }
  bool started = false;
  const platform::BodyObserver observer = [&](std::string_view chunk,
                                              std::optional<std::uint64_t> content_length) {
    if (!started) {
      started = true;
      listener.started(content_length);
    }
    listener.progress(chunk.size());
  };
  auto response = ports_.client->get({.url = update.entry.url,
                                      .accept = "application/octet-stream",
                                      .max_body_bytes = kMaxDownloadBytes},
                                     observer, stop);
  if (!response) {
    switch (response.error().kind) {
      case platform::HttpsFailure::Kind::kTooLarge:
        return std::unexpected(std::string(texts::kDownloadTooLarge));
      case platform::HttpsFailure::Kind::kHeadTooLarge:
        return std::unexpected(std::string(texts::kResponseHeadTooLarge));
      default:
        return std::unexpected(response.error().text);
    }
  }
  if (response->status < 200 || response->status >= 300) {
    return std::unexpected(texts::download_failed_status(status_line(response->status)));
  }
  listener.finished();

  // Nothing is written and nothing is started before the signature holds, and holds for the
  // version offered: an older file, signed in its day, is not installed under a newer number.
  if (auto verified = verify_update_for_version(settings_.public_key, update.entry.signature,
                                                response->body, update.version);
      !verified) {
    return std::unexpected(text_of(verified.error()));
  }
  auto program = program_in_download(std::move(response->body));
  if (!program) {
    return std::unexpected(std::move(program.error()));
  }
  if (auto installed = ports_.installer->install(*program, to_string(update.version)); !installed) {
    return std::unexpected(text_of(installed.error()));
  }
  return {};
}

}  // namespace keyvane::updater
