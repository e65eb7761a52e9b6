// Linux URL opener: hands the URL to xdg-open, which picks the user's browser or mail program.
// Files are shown through the file manager's FileManager1 D-Bus interface, or, where no file
// manager offers it, by opening their folder with xdg-open.

#include <gio/gio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/linux/detached_process.hpp"
#include "platform/url_opener.hpp"

namespace keyvane::platform {
namespace {

constexpr int kFileManagerTimeoutMs = 5000;

// Starts xdg-open with one argument and does not wait for it.
std::expected<void, std::string> start_xdg_open(const std::string& target) {
  // An argument vector, never a shell: the target reaches xdg-open as one argument verbatim.
  // Its own session: the program it starts does not end with this one.
  const auto started = spawn_detached({"xdg-open", target}, ProgramLookup::kSearchPath);
  if (!started) {
    return std::unexpected(std::string(std::strerror(started.error())));
  }
  const pid_t pid = *started;
  // Reap it without holding up the caller: xdg-open may wait for the program it starts.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
  }).detach();
  return {};
}

// One reveal on its way through the bus; freed by the last callback.
struct RevealRequest {
  std::string path;
  UrlOpener::RevealDone done;

  // No file manager answered: its folder opened is the next best thing.
  void open_folder() { done(start_xdg_open(std::filesystem::path(path).parent_path().string())); }
};

void on_shown(GObject* source, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<RevealRequest*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply != nullptr) {
    g_variant_unref(reply);
    request->done({});
  } else {
    g_error_free(error);
    request->open_folder();
  }
  delete request;
}

void on_bus(GObject* /*source*/, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<RevealRequest*>(data);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  if (bus == nullptr) {
    g_error_free(error);
    request->open_folder();
    delete request;
    return;
  }
  GFile* file = g_file_new_for_path(request->path.c_str());
  gchar* uri = g_file_get_uri(file);
  const gchar* uris[] = {uri, nullptr};
  // ShowItems(as uris, s startup_id); a file manager that is not running is started by the
  // bus.
  g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                         "org.freedesktop.FileManager1", "ShowItems",
                         g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                         kFileManagerTimeoutMs, nullptr, on_shown, request);
  g_free(uri);
  g_object_unref(file);
  g_object_unref(bus);
}

class XdgUrlOpener final : public UrlOpener {
 public:
  std::expected<void, std::string> open(std::string_view url) override {
    return start_xdg_open(std::string(url));
  }

  void reveal(const std::string& path, RevealDone done) override {
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_bus, new RevealRequest{path, std::move(done)});
  }
};

}  // namespace

std::unique_ptr<UrlOpener> make_url_opener() {
  return std::make_unique<XdgUrlOpener>();
}

}  // namespace keyvane::platform
