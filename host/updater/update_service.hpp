#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/https_client.hpp"
#include "platform/self_installer.hpp"
#include "updater/update_check.hpp"

namespace keyvane::updater {

// An installer is never larger than this.
inline constexpr std::uint64_t kMaxDownloadBytes = std::uint64_t{512} << 20;

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string public_key;  // Base64 of a minisign public-key file's text
  Version current_version;
};

// What the updater uses of the platform.
struct UpdaterPorts {
  platform::HttpsClient* client = nullptr;
  platform::SelfInstaller* installer = nullptr;
};

// A newer version found by a check, kept under `rid` for the rest of the run.
struct UpdateOffer {
  std::uint64_t rid = 0;
  AvailableUpdate update;
  // Offered for the user's information only: the package manager brings it.
  bool package_managed = false;
};

// Hears a download as it arrives: the first chunk (with the announced length, when there is
// one), every chunk, and the end.
struct DownloadListener {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::size_t chunk_length)> progress;
  std::function<void()> finished;
};

// The update workflow: check the endpoints, keep what they offer, then download, verify and
// hand the program to the self-installer. Both calls block and are made from the updater's
// own threads; failures come back as the page's texts.
class UpdateService {
 public:
  UpdateService(UpdaterSettings settings, UpdaterPorts ports);
  UpdateService(const UpdateService&) = delete;
  UpdateService& operator=(const UpdateService&) = delete;

  const Version& current_version() const { return settings_.current_version; }

  // Nothing when there is no newer version.
  std::expected<std::optional<UpdateOffer>, std::string> check(std::stop_token stop);

  // Success: the new version is in place and started, and the caller ends the program. A
  // failure leaves the offer for another try.
  std::expected<void, std::string> download_and_install(std::uint64_t rid,
                                                        const DownloadListener& listener,
                                                        std::stop_token stop);

 private:
  struct Pending {
    AvailableUpdate update;
    bool downloading = false;
  };

  std::expected<void, std::string> fetch_verify_install(const AvailableUpdate& update,
                                                        const DownloadListener& listener,
                                                        std::stop_token stop);

  UpdaterSettings settings_;
  UpdaterPorts ports_;
  std::mutex mutex_;
  std::map<std::uint64_t, Pending> pending_;
  std::uint64_t last_rid_ = 0;
};

}  // namespace keyvane::updater
