/*
 * Connects the page's two update operations to the update service, turning JSON arguments into
 * calls and results back into JSON. Each handler passes a job to hooks.run, and that job carries
 * the reply with it and answers from there. Handlers and jobs hold the service by reference, so it
 * must outlive them both; the hooks are copied into them.
 */
#include "updater/updater_commands.hpp"

#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "bridge/arguments.hpp"
#include "bridge/error_texts.hpp"
#include "bridge/event_hub.hpp"

namespace keyvane::updater {
namespace {

using nlohmann::json;

// A missing date or missing notes become null, so the page finds the same keys each time.
// json::parse throws on malformed text, so raw_manifest must hold valid JSON.
json handle_fields(const Version& current, const UpdateOffer& offer) {
  const AvailableUpdate& update = offer.update;
  return {
      {"rid", offer.rid},
      {"available", true},
      {"currentVersion", to_string(current)},
      {"version", to_string(update.version)},
      {"date", update.date ? json(to_rfc3339(*update.date)) : json(nullptr)},
      {"body", update.notes ? json(*update.notes) : json(nullptr)},
      // The check read this very body already.
      {"rawJson", json::parse(update.raw_manifest)},
      // The page then points to the package manager instead of offering to install.
      {"packageManaged", offer.package_managed},
  };
}

// The download events under the page's channel name; none without one.
DownloadListener events_to(const UpdaterCommandHooks& hooks, std::string channel) {
  if (channel.empty()) {
    // Callbacks that do nothing, so the service can call all three without testing them first.
    return {.started = [](auto) {}, .progress = [](auto) {}, .finished = [] {}};
  }
  // The name was checked when the call came in; a page without listeners simply misses it.
  auto send = [emit = hooks.emit, channel = std::move(channel)](json event) {
    (void)emit(channel, event);
  };
  // Each callback holds its own copy of the emit function and the channel, so the listener stays
  // usable after this function's arguments are gone.
  return {
      .started =
          [send](std::optional<std::uint64_t> length) {
            send({{"event", "Started"},
                  {"data", {{"contentLength", length ? json(*length) : json(nullptr)}}}});
          },
      .progress =
          [send](std::size_t chunk) {
            // The doubled braces make data an object; {"chunkLength", 4096} alone would become an
            // array of two elements.
            send({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
          },
      .finished =
          [send] {
            send({{"event", "Finished"}});
          },
  };
}

// A successful install never answers; its reply is kept so the page hears nothing more.
struct KeptReplies {
  std::mutex mutex;
  std::vector<bridge::Reply> replies;
};

}  // namespace

std::expected<void, std::string> add_updater_commands(bridge::CommandRegistry& registry,
                                                      UpdateService& service,
                                                      UpdaterCommandHooks hooks) {
  // Shared by the handler and its jobs, so the list lives as long as the last of them.
  auto kept = std::make_shared<KeptReplies>();
  bridge::NamedCommand commands[] = {
      {"updater.check",
       [&service, hooks](const json&, bridge::Reply reply) {
         hooks.run([&service, reply = std::move(reply)](std::stop_token stop) {
           auto offer = service.check(stop);
           if (!offer) {
             reply(std::unexpected(std::move(offer.error())));
           } else if (!*offer) {
             reply(nullptr);
           } else {
             reply(handle_fields(service.current_version(), **offer));
           }
         });
       }},
      {"updater.download_and_install",
       [&service, hooks, kept](const json& args, bridge::Reply reply) {
         auto rid = bridge::unsigned_argument(args, "download_and_install", "rid");
         if (!rid) {
           reply(std::unexpected(rid.error()));
           return;
         }
         // No channel, no events: the page did not ask for them.
         std::string channel;
         // A missing onEvent and a null one both leave the channel empty; any other value has to
         // be a string.
         if (const auto on_event = args.find("onEvent");
             on_event != args.end() && !on_event->is_null()) {
           auto name = bridge::string_argument(args, "download_and_install", "onEvent");
           if (!name) {
             reply(std::unexpected(name.error()));
             return;
           }
           // A bad name is refused here, before the job is started, so it costs no download.
           if (!bridge::is_valid_event_name(*name)) {
             reply(std::unexpected(std::string(bridge::texts::kInvalidEventName)));
             return;
           }
           channel = std::move(*name);
         }
         hooks.run([&service, hooks, kept, rid = *rid, listener = events_to(hooks, channel),
                    reply = std::move(reply)](std::stop_token stop) {
           auto installed = service.download_and_install(rid, listener, stop);
           if (!installed) {
             reply(std::unexpected(std::move(installed.error())));
             return;
           }
           // The reply is stored before end_program runs, so the end of this job does not drop it.
           // The lock covers both steps, so jobs that finish together take turns.
           std::lock_guard lock(kept->mutex);
           kept->replies.push_back(reply);
           hooks.end_program();
         });
       }},
  };
  return registry.add_all(commands);
}

}  // namespace keyvane::updater
