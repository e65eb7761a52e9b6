#include "updater/updater.hpp"

#include "bridge/arguments.hpp"
#include "bridge/error_texts.hpp"
#include "bridge/event_hub.hpp"
#include "updater/http_status.hpp"
#include "updater/minisign.hpp"
#include "updater/platform_target.hpp"

namespace keyvane::updater {
namespace {

namespace texts = bridge::texts;
using nlohmann::json;

json handle_fields(std::uint64_t rid, const Version& current, const AvailableUpdate& update,
                   platform::UpdateRoute route) {
  return {
      {"rid", rid},
      {"available", true},
      {"currentVersion", to_string(current)},
      {"version", to_string(update.version)},
      {"date", update.date ? json(to_rfc3339(*update.date)) : json(nullptr)},
      {"body", update.notes ? json(*update.notes) : json(nullptr)},
      {"rawJson", update.raw_json},
      // The page then points to the package manager instead of offering to install.
      {"packageManaged", route == platform::UpdateRoute::kPackageManager},
  };
}

}  // namespace

Updater::Updater(UpdaterSettings settings, UpdaterServices services)
    : settings_(std::move(settings)), services_(std::move(services)) {}

Updater::~Updater() = default;

std::expected<void, std::string> Updater::add_operations(bridge::CommandRegistry& registry) {
  auto added = registry.add("updater.check", [this](const json&, const bridge::Reply& reply) {
    tasks_.start([this, reply](std::stop_token stop) { check(reply, stop); });
  });
  if (!added) {
    return added;
  }
  return registry.add(
      "updater.download_and_install", [this](const json& args, const bridge::Reply& reply) {
        auto rid = bridge::unsigned_argument(args, "download_and_install", "rid");
        if (!rid) {
          reply(std::unexpected(rid.error()));
          return;
        }
        // No channel, no events: the page did not ask for them.
        std::string channel;
        if (const auto on_event = args.find("onEvent");
            on_event != args.end() && !on_event->is_null()) {
          auto name = bridge::string_argument(args, "download_and_install", "onEvent");
          if (!name) {
            reply(std::unexpected(name.error()));
            return;
          }
          if (!bridge::is_valid_event_name(*name)) {
            reply(std::unexpected(std::string(texts::kInvalidEventName)));
            return;
          }
          channel = std::move(*name);
        }
        tasks_.start([this, rid = *rid, channel = std::move(channel), reply](std::stop_token stop) {
          download_and_install(rid, channel, reply, stop);
        });
      });
}

void Updater::check(const bridge::Reply& reply, std::stop_token stop) {
  const auto keys = platform_keys();
  auto found = check_for_update(settings_.endpoints, settings_.current_version, keys,
                                *services_.client, stop);
  if (!found) {
    reply(std::unexpected(found.error()));
    return;
  }
  if (!*found) {
    reply(nullptr);
    return;
  }
  // A package-managed installation hears of the version too; an AppImage that cannot be
  // replaced is not offered a dialog whose every attempt would fail.
  const auto route = services_.installer->update_route();
  if (!route) {
    reply(std::unexpected(
        texts::update_not_installable(to_string((*found)->version), route.error())));
    return;
  }
  std::uint64_t rid = 0;
  json fields;
  {
    std::lock_guard lock(mutex_);
    rid = ++last_rid_;
    fields = handle_fields(rid, settings_.current_version, **found, *route);
    pending_.emplace(rid, Pending{.update = std::move(**found)});
  }
  reply(std::move(fields));
}

void Updater::download_and_install(std::uint64_t rid, std::string channel,
                                   const bridge::Reply& reply, std::stop_token stop) {
  AvailableUpdate update;
  {
    std::lock_guard lock(mutex_);
    const auto found = pending_.find(rid);
    if (found == pending_.end()) {
      reply(std::unexpected(texts::no_pending_update(rid)));
      return;
    }
    // Two installs of one update at once would race for the same file.
    if (found->second.downloading) {
      reply(std::unexpected(std::string(texts::kUpdateAlreadyDownloading)));
      return;
    }
    found->second.downloading = true;
    update = found->second.update;
  }
  auto result = fetch_verify_install(update, channel, stop);
  if (result) {
    std::lock_guard lock(mutex_);
    unanswered_.push_back(reply);
    services_.end_program();
    return;
  }
  {
    // Kept for a retry.
    std::lock_guard lock(mutex_);
    pending_.at(rid).downloading = false;
  }
  reply(std::move(result));
}

bridge::CommandResult Updater::fetch_verify_install(const AvailableUpdate& update,
                                                    const std::string& channel,
                                                    std::stop_token stop) {
  // Refused before a byte is fetched: another program's file is never a target, and a
  // folder that became read-only since the check would only fail after the download.
  const auto route = services_.installer->update_route();
  if (!route) {
    return std::unexpected(route.error());
  }
  if (*route != platform::UpdateRoute::kSelf) {
    return std::unexpected(std::string(texts::kNotAnAppImage));
  }
  bool started = false;
  const platform::BodyObserver observer = [&](std::string_view chunk,
                                              std::optional<std::uint64_t> content_length) {
    if (!started) {
      started = true;
      send(channel,
           {{"event", "Started"},
            {"data", {{"contentLength", content_length ? json(*content_length) : json(nullptr)}}}});
    }
    send(channel, {{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
  };
  auto response = services_.client->get({.url = update.entry.url,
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
  send(channel, {{"event", "Finished"}});

  // Nothing is written and nothing is started before the signature holds, and holds for the
  // version offered: an older file, signed in its day, is not installed under a newer number.
  if (auto verified = verify_update_for_version(settings_.public_key, update.entry.signature,
                                                response->body, update.version);
      !verified) {
    return std::unexpected(verified.error());
  }
  if (auto installed = services_.installer->install(response->body, to_string(update.version));
      !installed) {
    return std::unexpected(installed.error());
  }
  return nullptr;
}

void Updater::send(const std::string& channel, json event) const {
  if (channel.empty()) {
    return;
  }
  // The name was checked when the call came in; a page without listeners simply misses it.
  (void)services_.emit(channel, event);
}

}  // namespace keyvane::updater
