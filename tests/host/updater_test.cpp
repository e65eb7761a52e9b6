// The two updater operations as the page calls them: the handle, the pending update kept for
// retries, the download events, and nothing installed unless the signature holds.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "bridge/command_registry.hpp"
#include "fake_https_client.hpp"
#include "test_files.hpp"
#include "updater/background_tasks.hpp"
#include "updater/updater_commands.hpp"

namespace keyvane::updater {
namespace {

using nlohmann::json;
using testing_support::FakeHttpsClient;
using testing_support::read_file;
using namespace std::chrono_literals;

const std::string kEndpoint = "https://updates.example/update.json";
const std::string kDownload = "https://dl.example/Keyvane-0.2.0.AppImage";

// Records instead of installing. Tests set route and outcome between calls to steer the service,
// and install notes the program and version even when the outcome is a failure.
class FakeInstaller final : public platform::SelfInstaller {
 public:
  std::expected<platform::UpdateRoute, platform::InstallFailure> update_route() const override {
    return route;
  }
  std::expected<void, platform::InstallFailure> install(std::string_view program,
                                                        std::string_view version) override {
    // Copied into strings, because the views need not stay valid after the call.
    installed.emplace_back(program);
    versions.emplace_back(version);
    return outcome;
  }
  // Starts as an installation that can replace itself. Tests put a package manager or a failure
  // here.
  std::expected<platform::UpdateRoute, platform::InstallFailure> route =
      platform::UpdateRoute::kSelf;
  // A default-made expected<void, ...> is a success, so installing works until a test stores a
  // failure.
  std::expected<void, platform::InstallFailure> outcome;
  std::vector<std::string> installed;
  std::vector<std::string> versions;
};

// Encodes a whole file as padded Base64, the form in which keys and signatures are handed to the
// updater.
std::string base64_of_file(const std::string& path) {
  const std::string bytes = read_file(path);
  std::string text;
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::size_t i = 0;
  // Written as i + 2 < size() because the size is unsigned: size() - 2 would wrap round for a file
  // of fewer than two bytes.
  for (; i + 2 < bytes.size(); i += 3) {
    // Each byte goes through uint8_t first, since a negative char would widen to set bits that
    // spoil its neighbours. The bytes 0x4d 0x61 0x6e give n = 0x4d616e; the shifts 18, 12, 6 and 0
    // then pick 19, 22, 5 and 46, which is "TWFu".
    const auto n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                   (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) {
      text += kAlphabet[(n >> shift) & 63];
    }
  }
  // One or two bytes are left. One gives two characters and "==", two give three characters and
  // "=". For 0x4d alone n is 0x4d0000, which gives 19 and 16 and so "TQ==".
  if (i < bytes.size()) {
    std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) {
      n |= std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
    }
    text += kAlphabet[(n >> 18) & 63];
    text += kAlphabet[(n >> 12) & 63];
    text += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    text += '=';
  }
  return text;
}

// A signed release made with the real minisign, shared by the tests.
struct Release {
  std::string payload;  // "\x7fELF new Keyvane"
  // This key and the signatures below hold the Base64 of whole minisign files, not the bare lines
  // inside them.
  std::string public_key;
  std::string signature;
  std::string foreign_signature;      // the same payload, signed by another key
  std::string older_signature;        // the same key, the trusted comment for 0.1.0
  std::string unversioned_signature;  // minisign's own trusted comment, naming no version
  std::string script;                 // a shell script
  std::string script_signature;       // a good signature, over something that is no AppImage
};

// Made by make_signing_fixtures.sh when the tests were built.
const Release& release() {
  // A local static, so the files are read and encoded once, on first use, and the tests share the
  // constant result.
  static const Release made = [] {
    const auto fixture = [](std::string_view name) {
      // The folder is compiled in through a macro that the build has to define.
      return std::filesystem::path(KEYVANE_SIGNING_FIXTURES) / name;
    };
    Release r;
    // The payload and the script stay as raw bytes because they are served as download bodies.
    r.payload = read_file(fixture("payload"));
    r.script = read_file(fixture("script"));
    r.signature = base64_of_file(fixture("release.sig").string());
    r.foreign_signature = base64_of_file(fixture("foreign.sig").string());
    r.older_signature = base64_of_file(fixture("older.sig").string());
    r.unversioned_signature = base64_of_file(fixture("unversioned.sig").string());
    r.script_signature = base64_of_file(fixture("script.sig").string());
    r.public_key = base64_of_file(fixture("maker.pub").string());
    return r;
  }();
  return made;
}

// Offers 0.2.0 for the AppImage key only. The signature is the one part that tests vary.
json manifest(const std::string& signature) {
  return {
      {"version", "0.2.0"},
      {"notes", "Faster staves"},
      {"pub_date", "2024-05-01T08:00:00+02:00"},
      {"platforms", {{"linux-x86_64-appimage", {{"url", kDownload}, {"signature", signature}}}}}};
}

struct Emitted {
  std::string event;
  json payload;
};

// Runs the real service and commands against a fake network and a fake installer. call()
// dispatches an operation by name, the run port puts its work on a background thread, and the
// answer comes back through a promise. Emitted events and the end of the program are only
// recorded, so tests can look at them afterwards.
class UpdaterOperations : public ::testing::Test {
 protected:
  void SetUp() override {
    // The usual answer to a check. A test that needs another manifest answers the same URL again,
    // and the later answer counts.
    client_.answer(kEndpoint, {.body = manifest(release().signature).dump()});
    service_ =
        std::make_unique<UpdateService>(UpdaterSettings{.endpoints = {kEndpoint},
                                                        .public_key = release().public_key,
                                                        .current_version = *parse_version("0.1.1")},
                                        UpdaterPorts{.client = &client_, .installer = &installer_});
    threads_ = std::make_unique<BackgroundTasks>();
    ASSERT_TRUE(add_updater_commands(registry_, *service_,
                                     {.run =
                                          [this](std::function<void(std::stop_token)> work) {
                                            threads_->start(std::move(work));
                                          },
                                      .emit =
                                          [this](std::string_view event, const json& payload) {
                                            std::lock_guard lock(mutex_);
                                            emitted_.push_back({std::string(event), payload});
                                            return std::expected<void, std::string>();
                                          },
                                      .end_program = [this] { ++ended_; }}));
  }

  // Calls the operation and waits for its answer; nothing after `wait` means no answer.
  std::optional<bridge::CommandResult> call(std::string_view name, const json& args,
                                            std::chrono::milliseconds wait = 5s) {
    // Shared with the reply callback because call() may stop waiting while the operation still
    // holds its reply. The promise must then outlive this function.
    auto answer = std::make_shared<std::promise<bridge::CommandResult>>();
    auto future = answer->get_future();
    registry_.dispatch(
        "main", name, args,
        bridge::Reply(
            [answer](bridge::CommandResult result) { answer->set_value(std::move(result)); },
            "no answer"));
    if (future.wait_for(wait) != std::future_status::ready) {
      return std::nullopt;
    }
    return future.get();
  }

  // Returns a copy made under the lock, as the emit port may append from a background thread.
  std::vector<Emitted> emitted() {
    std::lock_guard lock(mutex_);
    return emitted_;
  }

  // The service holds bare pointers to the client and the installer. Members are destroyed in
  // reverse order, so these two have to be declared before it.
  FakeHttpsClient client_;
  FakeInstaller installer_;
  bridge::CommandRegistry registry_;
  std::mutex mutex_;
  std::vector<Emitted> emitted_;
  // Atomic because end_program may be called on a background thread while the test reads the
  // count.
  std::atomic<int> ended_{0};
  std::unique_ptr<UpdateService> service_;
  // After the service: its threads stop before the service goes.
  std::unique_ptr<BackgroundTasks> threads_;
};

TEST_F(UpdaterOperations, CheckAnswersTheHandle) {
  const auto answer = call("updater.check", json::object());
  ASSERT_TRUE(answer && answer->has_value()) << (answer ? answer->error() : "no answer");
  // The rid is what the page passes back to download_and_install, and numbering starts at 1.
  // packageManaged follows from the installer's route.
  EXPECT_EQ(**answer, (json{{"rid", 1},
                            {"available", true},
                            {"currentVersion", "0.1.1"},
                            {"version", "0.2.0"},
                            {"date", "2024-05-01T08:00:00+02:00"},
                            {"body", "Faster staves"},
                            {"rawJson", manifest(release().signature)},
                            {"packageManaged", false}}));
  // Each check is a pending update of its own.
  EXPECT_EQ((**call("updater.check", json::object()))["rid"], 2);
}

TEST_F(UpdaterOperations, WithoutNotesOrDateTheyAreNull) {
  client_.answer(
      kEndpoint,
      {.body = json{{"version", "1.0.0"}, {"url", kDownload}, {"signature", "c2ln"}}.dump()});
  const auto answer = call("updater.check", json::object());
  ASSERT_TRUE(answer && answer->has_value());
  // The answer is const, and a const json must not be indexed with a missing key, so both keys
  // have to be present and hold null.
  EXPECT_TRUE((**answer)["date"].is_null());
  EXPECT_TRUE((**answer)["body"].is_null());
}

TEST_F(UpdaterOperations, APackageManagedInstallationHearsOfTheVersionButNeverInstalls) {
  installer_.route = platform::UpdateRoute::kPackageManager;
  const auto handle = call("updater.check", json::object());
  ASSERT_TRUE(handle && handle->has_value()) << (handle ? handle->error() : "no answer");
  EXPECT_EQ((**handle)["version"], "0.2.0");
  EXPECT_EQ((**handle)["packageManaged"], true);

  // A good download is ready, so if the refusal did not come, the installation would go through
  // and show in the checks below.
  client_.answer(kDownload, {.body = release().payload});
  const auto answer = call("updater.download_and_install", {{"rid", (**handle)["rid"]}});
  ASSERT_TRUE(answer && !answer->has_value());
  EXPECT_EQ(answer->error(),
            "Keyvane updates itself only when run as an AppImage; this installation is updated "
            "by its package manager");
  // Refused before anything was fetched.
  EXPECT_EQ(client_.requests().size(), 1u);
  EXPECT_TRUE(installer_.installed.empty());
}

TEST_F(UpdaterOperations, AnAppImageThatCannotBeReplacedIsOfferedNothing) {
  // A failed route, unlike the package manager's, turns the check itself into an error, but only
  // when there is a newer version to offer. The route stays failed for the second check below,
  // which still succeeds.
  installer_.route = std::unexpected(platform::InstallFailure{
      .detail = "cannot write beside /opt/apps/Keyvane.AppImage: Permission denied"});
  const auto answer = call("updater.check", json::object());
  ASSERT_TRUE(answer && !answer->has_value());
  EXPECT_EQ(answer->error(),
            "Keyvane 0.2.0 is available, but this installation cannot be replaced: cannot write "
            "beside /opt/apps/Keyvane.AppImage: Permission denied");
  // No newer version: nothing to say.
  client_.answer(
      kEndpoint,
      {.body = json{{"version", "0.1.1"}, {"url", kDownload}, {"signature", "c2ln"}}.dump()});
  const auto none = call("updater.check", json::object());
  ASSERT_TRUE(none && none->has_value());
  // JSON null is a real answer that says there is no update. An empty optional from call() would
  // mean that no answer came.
  EXPECT_TRUE((*none)->is_null());
}

TEST_F(UpdaterOperations, AFolderMadeReadOnlyAfterTheCheckFailsBeforeTheDownload) {
  const auto handle = call("updater.check", json::object());
  ASSERT_TRUE(handle && handle->has_value());
  // The check has already passed with a good route. Changing it now shows that the download
  // operation asks the installer again and doesn't rely on the earlier result.
  installer_.route = std::unexpected(
      platform::InstallFailure{.detail = "cannot write beside X: Read-only file system"});
  const auto answer = call("updater.download_and_install", {{"rid", (**handle)["rid"]}});
  ASSERT_TRUE(answer && !answer->has_value());
  EXPECT_EQ(answer->error(), "cannot write beside X: Read-only file system");
  // The one request is the check's own.
  EXPECT_EQ(client_.requests().size(), 1u);
}

TEST_F(UpdaterOperations, AFailedDownloadCanBeRetriedAndThenInstalls) {
  const auto handle = call("updater.check", json::object());
  ASSERT_TRUE(handle && handle->has_value());
  // Both attempts use the same rid, so a failed download has to leave the update pending. onEvent
  // gives the name under which progress is emitted.
  const json args = {{"rid", (**handle)["rid"]}, {"onEvent", "update-progress"}};

  client_.answer(kDownload, {.status = 404});
  auto failed = call("updater.download_and_install", args);
  ASSERT_TRUE(failed && !failed->has_value());
  EXPECT_EQ(failed->error(), "`Download request failed with status: 404 Not Found`");
  // A refused status must not announce a download, so not even Started comes out.
  EXPECT_TRUE(emitted().empty());
  EXPECT_TRUE(installer_.installed.empty());

  // 16 bytes in chunks of 6 arrive as 6, 6 and 4, which the Progress events below repeat.
  client_.answer(kDownload, {.body = release().payload, .content_length = 16, .chunk_size = 6});
  // The wait is short because the test sits through all of it: running out of time is the expected
  // result. The installation has to be finished by then.
  const auto installed = call("updater.download_and_install", args, 500ms);
  // Success never answers: the program ends.
  EXPECT_FALSE(installed.has_value());
  EXPECT_EQ(ended_, 1);
  ASSERT_EQ(installer_.installed.size(), 1u);
  EXPECT_EQ(installer_.installed[0], release().payload);
  // The installer's folder is named after the offered version.
  EXPECT_EQ(installer_.versions, std::vector<std::string>{"0.2.0"});
  const auto requests = client_.requests();
  EXPECT_EQ(requests.back().accept, "application/octet-stream");
  // 512 * 2^20 = 536,870,912 bytes.
  EXPECT_EQ(requests.back().max_body_bytes, std::uint64_t{512} << 20);

  std::vector<json> payloads;
  for (const Emitted& e : emitted()) {
    EXPECT_EQ(e.event, "update-progress");
    payloads.push_back(e.payload);
  }
  // Only the second attempt shows here. Finished carries no data.
  EXPECT_EQ(payloads, (std::vector<json>{
                          {{"event", "Started"}, {"data", {{"contentLength", 16}}}},
                          {{"event", "Progress"}, {"data", {{"chunkLength", 6}}}},
                          {{"event", "Progress"}, {"data", {{"chunkLength", 6}}}},
                          {{"event", "Progress"}, {"data", {{"chunkLength", 4}}}},
                          {{"event", "Finished"}},
                      }));
}

TEST_F(UpdaterOperations, NothingIsInstalledWithoutAGoodSignatureAndAProgram) {
  // Each row spoils one condition and keeps the others good, so its text shows which one refused.
  // The changed download is cut to 16 bytes, the length of the real payload, so its length doesn't
  // give it away. Its literal is split after \x7f because the E that follows is a hex digit and
  // would be read as part of the escape.
  const struct {
    std::string_view what;
    std::string signature;
    std::string body;
    std::string_view error;
  } cases[] = {
      {"another key", release().foreign_signature, release().payload,
       "The signature was created with a different key than the one provided"},
      {"changed download", release().signature,
       std::string("\x7f"
                   "ELF evil Keyvane",
                   16),
       "The signature verification failed"},
      {"garbage signature", "@@@@", release().payload,
       "invalid Base64: unexpected '@' at offset 0"},
      // Signed by the maker, but for another version: a downgrade under a newer number.
      {"older version", release().older_signature, release().payload,
       "The update's signature is for version 0.1.0, not 0.2.0"},
      {"no version", release().unversioned_signature, release().payload,
       "The update's signature names no version; it must be for version 0.2.0"},
      // Signed, but not a program this platform installs.
      {"no AppImage", release().script_signature, release().script,
       "invalid updater binary format"},
  };
  for (const auto& c : cases) {
    // Each round sets both answers and checks anew, so no row works on the pending update of the
    // row before.
    client_.answer(kEndpoint, {.body = manifest(c.signature).dump()});
    client_.answer(kDownload, {.body = c.body});
    const auto handle = call("updater.check", json::object());
    // The check passes even for "@@@@": it only carries the signature along, and the verdict falls
    // in download_and_install.
    ASSERT_TRUE(handle && handle->has_value()) << c.what;
    const auto answer = call("updater.download_and_install", {{"rid", (**handle)["rid"]}});
    ASSERT_TRUE(answer && !answer->has_value()) << c.what;
    EXPECT_EQ(answer->error(), c.error) << c.what;
  }
  // One look after the loop is enough, since the installer keeps an entry for each call that any
  // row made.
  EXPECT_TRUE(installer_.installed.empty());
  EXPECT_EQ(ended_, 0);
  // Without onEvent nothing is emitted.
  EXPECT_TRUE(emitted().empty());
}

TEST_F(UpdaterOperations, InstallFailuresAndBadCallsAnswerWithTheirText) {
  const auto handle = call("updater.check", json::object());
  ASSERT_TRUE(handle && handle->has_value());
  // Several calls below use this rid, so a failed installation must keep the update pending too.
  const json rid = (**handle)["rid"];
  client_.answer(kDownload, {.body = release().payload});
  // Download and signature are good here, so the first row gets as far as the installer and
  // answers with the installer's own text.
  installer_.outcome =
      std::unexpected(platform::InstallFailure{.detail = "cannot write beside X: No space left"});

  // Arguments are judged before any installing: the last row has a good rid and the installer
  // would still fail, yet the answer is about the event name, which has a space and an exclamation
  // mark in it.
  const struct {
    json args;
    std::string_view error;
  } cases[] = {
      {{{"rid", rid}}, "cannot write beside X: No space left"},
      {{{"rid", 99}}, "There is no pending update with rid 99"},
      {json::object(),
       "invalid args `rid` for command `download_and_install`: command download_and_install "
       "missing required key rid"},
      {{{"rid", rid}, {"onEvent", "bad name!"}},
       "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`."},
  };
  for (const auto& c : cases) {
    const auto answer = call("updater.download_and_install", c.args);
    ASSERT_TRUE(answer && !answer->has_value()) << c.args;
    EXPECT_EQ(answer->error(), c.error) << c.args;
  }
  EXPECT_EQ(ended_, 0);

  // One byte over the limit, and only in the announced length. No body is given, so the
  // announcement alone has to be enough to refuse the download.
  client_.answer(kDownload, {.content_length = (std::uint64_t{512} << 20) + 1});
  const auto too_large = call("updater.download_and_install", {{"rid", rid}});
  ASSERT_TRUE(too_large && !too_large->has_value());
  EXPECT_EQ(too_large->error(), "The update download is larger than 512 MiB");
}

}  // namespace
}  // namespace keyvane::updater
