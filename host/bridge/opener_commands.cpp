/*
 * Registers the page's two opener requests. Opening a URL is answered as soon as the opener
 * returns, while revealing a file carries its Reply along until the system has answered. The
 * lambdas hold the opener and the revealer by reference, so both must outlive the registered
 * commands.
 */
#include "bridge/opener_commands.hpp"

#include <array>

#include "bridge/arguments.hpp"

namespace keyvane::bridge {
namespace {

CommandResult open_url(ExternalOpener& opener, const nlohmann::json& args) {
  auto url = string_argument(args, "open_url", "url");
  if (!url) {
    return std::unexpected(url.error());
  }
  // A refusal by the opener's checks and a failure of the system both reach the page as the
  // opener's own text.
  if (auto opened = opener.open(*url); !opened) {
    return std::unexpected(opened.error());
  }
  return nullptr;
}

// Answers once the system has answered, possibly later and from the main loop.
void reveal_item(ItemRevealer& revealer, const nlohmann::json& args, const Reply& reply) {
  auto path = string_argument(args, "reveal_item_in_dir", "path");
  if (!path) {
    reply(std::unexpected(path.error()));
    return;
  }
  // The callback keeps its own copy of `reply`, as it may run after this function has returned;
  // that copy keeps the request open until then.
  revealer.reveal(*path, [reply](std::expected<void, std::string> revealed) {
    if (!revealed) {
      reply(std::unexpected(revealed.error()));
      return;
    }
    reply(nullptr);
  });
}

}  // namespace

std::expected<void, std::string> add_opener_commands(CommandRegistry& registry,
                                                     ExternalOpener& opener,
                                                     ItemRevealer& revealer) {
  std::array commands{
      NamedCommand{"opener.open_url", answer_now([&opener](const nlohmann::json& args) {
                     return open_url(opener, args);
                   })},
      NamedCommand{"opener.reveal_item_in_dir",
                   [&revealer](const nlohmann::json& args, Reply reply) {
                     reveal_item(revealer, args, reply);
                   }},
  };
  return registry.add_all(commands);
}

}  // namespace keyvane::bridge
