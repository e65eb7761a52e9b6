// Showing an exported file in the file manager: only files the program allowed, and the
// system's two ways of doing it (FileManager1 over a real D-Bus daemon, else the folder
// opened with xdg-open).

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bridge/command_registry.hpp"
#include "bridge/item_revealer.hpp"
#include "bridge/opener_commands.hpp"
#include "platform/url_opener.hpp"
#include "test_files.hpp"

namespace keyvane {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing_support::read_file;
using testing_support::TemporaryFolder;
using testing_support::write_file;

// The revealer here ends in a recording lambda instead of the system. A refusal by the revealer
// leaves the recorded list untouched, while a failure from the system adds to it, and that is how
// the test tells the two apart.
TEST(ItemRevealer, ShowsOnlyFilesItWasToldAbout) {
  TemporaryFolder folder;
  const fs::path exported = folder.path() / "keyvane-practice-2025-03-10.csv";
  write_file(exported, "answered_at\r\n");
  write_file(folder.path() / "secret.txt", "x");

  std::vector<std::string> shown;
  std::optional<std::string> system_failure;
  // Both locals are captured by reference, so giving system_failure a value later changes how the
  // same revealer answers, without building a new one.
  bridge::ItemRevealer revealer([&](const std::string& path, bridge::ItemRevealer::Done done) {
    shown.push_back(path);
    if (system_failure) {
      done(std::unexpected(*system_failure));
    } else {
      done({});
    }
  });
  // The revealer is given this exact text, and the checks below depend on it being the full path
  // as written.
  revealer.allow(exported.string());
  bridge::ExternalOpener opener(
      [](std::string_view) -> std::expected<void, std::string> { return {}; });
  bridge::CommandRegistry registry;
  ASSERT_TRUE(bridge::add_opener_commands(registry, opener, revealer));

  // The reply is expected before dispatch returns. If none came, value() would throw on the empty
  // optional and the test would fail, not pass unnoticed.
  auto reveal = [&](const json& args) {
    std::optional<bridge::CommandResult> answer;
    registry.dispatch("main", "opener.reveal_item_in_dir", args,
                      bridge::Reply([&](bridge::CommandResult r) { answer = std::move(r); }, "-"));
    return answer.value();
  };

  // A successful command answers with JSON null, which is what nullptr compares equal to.
  EXPECT_EQ(reveal({{"path", exported.string()}}).value(), nullptr);
  // Another file in the same folder, the same file spelled another way, the folder itself.
  for (const fs::path& other :
       {folder.path() / "secret.txt", folder.path() / "." / exported.filename(),
        fs::path(folder.path().string() + "/"), fs::path("/etc/passwd")}) {
    // The second path, with "/./" before the file name, leads to the very file that was allowed
    // and is still refused, so permission goes by the text of the path and not by where it leads.
    EXPECT_EQ(reveal({{"path", other.string()}}).error(),
              "Not allowed to reveal " + other.string());
  }
  EXPECT_EQ(reveal(json::object()).error(),
            "invalid args `path` for command `reveal_item_in_dir`: command reveal_item_in_dir "
            "missing required key path");
  // From here on the lambda reports a failure, which the command must pass on after its own prefix
  // and the path.
  system_failure = "no file manager";
  EXPECT_EQ(reveal({{"path", exported.string()}}).error(),
            "Failed to reveal " + exported.string() + ": no file manager");
  // Replaced by a link since it was written: not followed.
  fs::remove(exported);
  // The path is still on the allowed list, so the refusal now has to come from looking at the file
  // itself. system_failure is still set too: had the lambda been reached, the message would end in
  // "no file manager".
  fs::create_symlink(folder.path() / "secret.txt", exported);
  EXPECT_EQ(reveal({{"path", exported.string()}}).error(),
            "Failed to reveal " + exported.string() + ": the file is no longer there");
  // The first reveal and the one answered "no file manager" make two. The four refused paths, the
  // call without a path and the link add nothing.
  EXPECT_EQ(shown.size(), 2U);  // the system saw only the two allowed, present files
}

// A private session bus with no services to start, so no real file manager wakes up.
class SessionBus {
 public:
  // Writes the configuration, starts the daemon and reads its address and process id from its
  // output. If the daemon does not start, address() stays empty and pid_ stays 0, so a caller has
  // to check the address first.
  explicit SessionBus(const fs::path& folder) {
    const fs::path config = folder / "session.conf";
    write_file(config,
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\" "
               "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:dir=" +
                   folder.string() +
                   "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                   "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                   "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    // With --fork the started command returns once the daemon is in the background, so pclose
    // below does not wait for the bus to end. Both values go to descriptor 1, the address on the
    // first line and the process id on the second.
    const std::string command =
        "dbus-daemon --config-file=" + config.string() + " --fork --print-address=1 --print-pid=1";
    std::FILE* out = popen(command.c_str(), "r");
    char line[512];
    if (out != nullptr && std::fgets(line, sizeof line, out) != nullptr) {
      address_ = line;
      // fgets keeps the line break, which is not part of the address. For a line holding nothing
      // else, find_last_not_of gives npos, npos + 1 wraps to 0, and the whole string is erased.
      address_.erase(address_.find_last_not_of('\n') + 1);
      if (std::fgets(line, sizeof line, out) != nullptr) {
        pid_ = std::stoi(line);
      }
    }
    if (out != nullptr) {
      pclose(out);
    }
  }
  ~SessionBus() {
    // Zero means no daemon was started. The check matters because kill with process id 0 signals
    // the caller's whole process group, this test included.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
    }
  }
  const std::string& address() const { return address_; }

 private:
  std::string address_;
  pid_t pid_ = 0;
};

// A file manager that only notes what it was asked to show.
class FakeFileManager {
 public:
  // The object is registered before the name is requested, so a call sent to the name as soon as
  // it is owned already finds its method. The connection is borrowed and must outlive this object.
  explicit FakeFileManager(GDBusConnection* bus) : bus_(bus) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/>"
        "</method></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
    // GLib hands `this` back to on_call as its last argument, so the object must stay at this
    // address until it is unregistered.
    registration_ =
        g_dbus_connection_register_object(bus_, "/org/freedesktop/FileManager1",
                                          node->interfaces[0], &vtable, this, nullptr, nullptr);
    // The registration holds its own reference to the interface description, so the parsed node
    // can be released here.
    g_dbus_node_info_unref(node);
    GVariant* owned = g_dbus_connection_call_sync(
        bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 0u), nullptr,
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (owned != nullptr) {
      g_variant_unref(owned);
    }
  }
  // Unregistering keeps on_call from running on a destroyed object. The bus name is not given up
  // here: it stays with the connection until that closes.
  ~FakeFileManager() { g_dbus_connection_unregister_object(bus_, registration_); }

  // Filled by on_call while the default main context is iterated, in the same thread that reads
  // it, so it needs no lock.
  std::vector<std::string> shown;

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    GVariantIter* uris = nullptr;
    const gchar* startup = nullptr;
    // The iterator is newly allocated and must be freed below, while "&s" only points into the
    // parameters, which the invocation keeps alive until it is answered.
    g_variant_get(parameters, "(as&s)", &uris, &startup);
    const gchar* uri = nullptr;
    while (g_variant_iter_loop(uris, "&s", &uri)) {
      static_cast<FakeFileManager*>(self)->shown.emplace_back(uri);
    }
    g_variant_iter_free(uris);
    // The method has no results, so a null value stands for the empty reply. The caller still
    // needs it, as it would otherwise wait until its call timed out.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  GDBusConnection* bus_;
  guint registration_ = 0;
};

// Runs the default main context until the reveal has answered.
std::expected<void, std::string> reveal_and_wait(platform::UrlOpener& opener,
                                                 const std::string& path) {
  std::optional<std::expected<void, std::string>> result;
  opener.reveal(path, [&result](std::expected<void, std::string> r) { result = std::move(r); });
  // The monotonic clock counts microseconds, so this is ten seconds from now, unaffected by
  // changes to the system time.
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!result && g_get_monotonic_time() < deadline) {
    // This iteration also runs FakeFileManager::on_call, so the request and its answer are both
    // served from this one loop.
    g_main_context_iteration(nullptr, TRUE);
  }
  // Running out of time becomes an ordinary error, so the caller's assertion fails.
  return result.value_or(std::unexpected(std::string("no answer")));
}

// One bus for both cases: GLib keeps the session bus it first connected to.
TEST(XdgReveal, AsksTheFileManagerElseOpensTheFolder) {
  // Declared before the bus so that it is destroyed after it: the daemon's socket and
  // configuration lie in this folder.
  TemporaryFolder folder;
  SessionBus bus(folder.path());
  ASSERT_FALSE(bus.address().empty());
  // Must come before anything in the process asks GLib for the session bus, since the address is
  // read on that first connection.
  setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
  // The stand-in xdg-open notes its argument.
  const fs::path opened = folder.path() / "opened.txt";
  write_file(folder.path() / "xdg-open",
             "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + opened.string() + "'\n");
  fs::permissions(folder.path() / "xdg-open", fs::perms::owner_all);
  const std::string path_before = std::getenv("PATH");
  // The folder goes first in PATH so that the script is found ahead of an installed xdg-open.
  setenv("PATH", (folder.path().string() + ":" + path_before).c_str(), 1);

  const fs::path file = folder.path() / "exports" / "keyvane practice, 2025.csv";
  fs::create_directories(file.parent_path());
  write_file(file, "x");
  auto opener = platform::make_url_opener();
  // A connection of its own, not GLib's shared one, makes the file manager a separate client of
  // the bus that can be closed without cutting off the opener. The message bus flag performs the
  // greeting the daemon requires before it accepts a name request.
  GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
      bus.address().c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  ASSERT_NE(connection, nullptr);
  {
    FakeFileManager file_manager(connection);
    ASSERT_TRUE(reveal_and_wait(*opener, file.string()));
    ASSERT_EQ(file_manager.shown.size(), 1U);
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    EXPECT_EQ(file_manager.shown[0], uri);
    g_free(uri);
  }
  // With nobody answering for FileManager1 the folder is opened instead.
  g_dbus_connection_close_sync(connection, nullptr, nullptr);
  g_object_unref(connection);
  ASSERT_TRUE(reveal_and_wait(*opener, file.string()));
  // The script runs as a process of its own and may write after the reveal has answered, so up to
  // 100 waits of 50 ms, five seconds in all, are allowed.
  for (int i = 0; i < 100 && read_file(opened).empty(); ++i) {
    g_usleep(50'000);
  }
  // The script appends, so exactly one line also proves that the first reveal, which the file
  // manager answered, did not open the folder as well.
  EXPECT_EQ(read_file(opened), file.parent_path().string() + "\n");
  setenv("PATH", path_before.c_str(), 1);
}

}  // namespace
}  // namespace keyvane
