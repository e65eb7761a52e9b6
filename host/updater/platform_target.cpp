#include "updater/platform_target.hpp"

namespace keyvane::updater {
namespace {

// The keys come from update_platforms.json, the one list the release tool reads too.
#include "platform_keys.inc"

}  // namespace

std::array<std::string_view, 2> platform_keys() {
  return {kGeneratedPlatformKeys[0], kGeneratedPlatformKeys[1]};
}

}  // namespace keyvane::updater
