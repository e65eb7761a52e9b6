#pragma once

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <string_view>

#include "bridge/command_registry.hpp"
#include "updater/update_service.hpp"

namespace keyvane::updater {

// What the commands use of the rest of the program.
struct UpdaterCommandHooks {
  // Runs slow work on the updater's threads; the token asks it to stop when they go.
  std::function<void(std::function<void(std::stop_token)> work)> run;
  // Sends one download event to the page's listeners of that name (the shell's emit).
  std::function<std::expected<void, std::string>(std::string_view event,
                                                 const nlohmann::json& payload)>
      emit;
  // Called once the new version is in place and started; ends the program with status 0.
  std::function<void()> end_program;
};

// updater.check and updater.download_and_install. Arguments are read at once; the work runs
// through `hooks.run` and answers from there.
//
//   updater.check {}  -> null, or the update handle {rid, available, currentVersion, version,
//                        date, body, rawJson, packageManaged}
//   updater.download_and_install {rid, onEvent?}
//                     -> no answer on success (the program ends); the failure text otherwise.
//                        `onEvent` names an event; while the download runs, {event: "Started",
//                        data: {contentLength}}, {event: "Progress", data: {chunkLength}} and
//                        {event: "Finished"} are emitted under that name.
std::expected<void, std::string> add_updater_commands(bridge::CommandRegistry& registry,
                                                      UpdateService& service,
                                                      UpdaterCommandHooks hooks);

}  // namespace keyvane::updater
