#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_registry.hpp"
#include "platform/https_client.hpp"
#include "platform/self_installer.hpp"
#include "updater/background_tasks.hpp"
#include "updater/update_check.hpp"

namespace keyvane::updater {

// An installer is never larger than this.
inline constexpr std::uint64_t kMaxDownloadBytes = std::uint64_t{512} << 20;

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string public_key;  // Base64 of a minisign public-key file's text
  Version current_version;
};

// What the updater uses of the rest of the program.
struct UpdaterServices {
  platform::HttpsClient* client = nullptr;
  platform::SelfInstaller* installer = nullptr;
  // Sends one download event to the page's listeners of that name (the shell's emit).
  std::function<std::expected<void, std::string>(std::string_view event,
                                                 const nlohmann::json& payload)>
      emit;
  // Called once the new version is in place and started; ends the program with status 0.
  std::function<void()> end_program;
};

// The application updater: the operations updater.check and updater.download_and_install.
// Both do their network work on background threads and answer later; the window never waits.
//
//   updater.check {}  -> null, or the update handle {rid, available, currentVersion, version,
//                        date, body, rawJson}
//   updater.download_and_install {rid, onEvent?}
//                     -> no answer on success (the program ends); the failure text otherwise.
//                        `onEvent` names an event; while the download runs, {event: "Started",
//                        data: {contentLength}}, {event: "Progress", data: {chunkLength}} and
//                        {event: "Finished"} are emitted under that name.
class Updater {
 public:
  Updater(UpdaterSettings settings, UpdaterServices services);
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;
  ~Updater();

  std::expected<void, std::string> add_operations(bridge::CommandRegistry& registry);

 private:
  struct Pending {
    AvailableUpdate update;
    bool downloading = false;
  };

  void check(const bridge::Reply& reply, std::stop_token stop);
  void download_and_install(std::uint64_t rid, std::string channel, const bridge::Reply& reply,
                            std::stop_token stop);
  bridge::CommandResult fetch_verify_install(const AvailableUpdate& update,
                                             const std::string& channel, std::stop_token stop);
  void send(const std::string& channel, nlohmann::json event) const;

  UpdaterSettings settings_;
  UpdaterServices services_;
  std::mutex mutex_;
  std::map<std::uint64_t, Pending> pending_;
  std::uint64_t last_rid_ = 0;
  // A successful install never answers; its reply is kept so the page hears nothing more.
  std::vector<bridge::Reply> unanswered_;
  // Last member: its threads stop and finish before the members they use go.
  BackgroundTasks tasks_;
};

}  // namespace keyvane::updater
