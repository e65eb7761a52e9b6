// The documents folder from GLib, which reads the XDG variables and user-dirs.dirs as the desktop
// does.

#include <glib.h>

#include "platform/user_folders.hpp"

namespace keyvane::platform {

std::filesystem::path documents_folder() {
  const gchar* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
  return documents != nullptr ? documents : g_get_home_dir();
}

}  // namespace keyvane::platform
