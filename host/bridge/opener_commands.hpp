#pragma once

#include <expected>
#include <string>

#include "bridge/command_registry.hpp"
#include "bridge/external_opener.hpp"
#include "bridge/item_revealer.hpp"

namespace keyvane::bridge {

// opener.open_url {url}: answers null once the system has been asked to open the URL.
// opener.reveal_item_in_dir {path}: answers null once the file manager has been asked.
std::expected<void, std::string> add_opener_commands(CommandRegistry& registry,
                                                     ExternalOpener& opener,
                                                     ItemRevealer& revealer);

}  // namespace keyvane::bridge
