#include "platform/profile_folder.hpp"

#include <glib.h>

namespace keyvane::platform {

// GLib's data folder follows XDG_DATA_HOME, as WebKit's own defaults do.
std::filesystem::path profile_folder(std::string_view application_id) {
  return std::filesystem::path(g_get_user_data_dir()) / std::string(application_id);
}

}  // namespace keyvane::platform
