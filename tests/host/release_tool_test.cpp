// tools/release and keyvane-manifest-check, run as the maker runs them, with keys made by the
// real minisign command: what is written is read back by the updater's own parser and
// verifier, and every refusal leaves the folder exactly as it was.

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "test_files.hpp"
#include "updater/base64.hpp"
#include "updater/failure_texts.hpp"
#include "updater/manifest.hpp"
#include "updater/minisign.hpp"
#include "updater/platform_target.hpp"
#include "updater/semver.hpp"
#include "updater/update_texts.hpp"

namespace keyvane::release {
namespace {

namespace fs = std::filesystem;
namespace texts = updater::texts;
using nlohmann::json;
using testing_support::read_file;
using testing_support::run;
using testing_support::TemporaryFolder;
using testing_support::write_file;

// Drives the two release programs through the shell and judges them by exit status, printed text
// and the files they leave. The suite makes two key pairs, three random artifacts and a notes file
// once; release() and check() then build a command line that runs inside the test's own folder,
// and capture() runs it with its output sent to a second folder. A manifest written this way is
// parsed and verified with the updater's code, or altered to see it refused. Most refusals need an
// accepted 0.2.0 release in the folder first, since that is the manifest they are measured
// against.
constexpr std::string_view kBaseUrl = "https://keyvane.app/releases/";
// The kind of file decides the platform key in the manifest: this one becomes
// linux-x86_64-appimage, the .exe windows-x86_64-nsis and the .msi windows-x86_64-msi.
constexpr std::string_view kAppImage = "Keyvane-0.2.0-x86_64.AppImage";
constexpr std::string_view kExe = "Keyvane_0.2.0_x64-setup.exe";
constexpr std::string_view kMsi = "Keyvane_0.2.0_x64_en-US.msi";
// Quotes, a line break and non-ASCII letters have to survive both the shell script and the JSON
// escaping unchanged.
constexpr std::string_view kNotes = "Fixes \"quoted\" things\nand ünïcode, over two lines";

std::string base64(std::string_view bytes) {
  // The length macro counts the terminating NUL that sodium_bin2base64 writes: 3 bytes need 4
  // characters plus the NUL, so 5 are reserved here and 4 are kept.
  std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1);  // the terminating NUL
  return text;
}

struct Outcome {
  bool ok;
  std::string out;
  std::string err;
};

// Keys, artifacts and notes made once; each test releases in a folder of its own.
class Release : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    keys_ = new TemporaryFolder();
    for (const char* key : {"maker", "other"}) {
      // -W makes a key without a password, so that signing never stops to ask for one. The "other"
      // pair stands for a key the artifacts were not signed with.
      ASSERT_TRUE(run("minisign -G -W -p " + keys_->file(std::string(key) + ".pub") + " -s " +
                      keys_->file(std::string(key) + ".key") + " >/dev/null"));
    }
    for (std::string_view name : {kAppImage, kExe, kMsi}) {
      std::string data(100000 + name.size(), '\0');
      // Random content makes every artifact different, even the .exe and the .msi, which are both
      // 100027 bytes long, so a signature attached to the wrong file cannot verify.
      randombytes_buf(data.data(), data.size());
      write_file(keys_->file(name), data);
    }
    // The two extra line breaks must not reach the manifest: its notes are later compared with
    // kNotes alone.
    write_file(keys_->file("notes.md"), std::string(kNotes) + "\n\n");
  }
  static void TearDownTestSuite() { delete keys_; }

  // Encodes the whole key file, comment line included, into the single word that the tools and the
  // updater's verifier take. Base64 has no spaces or quotes, so the tests can put it on a command
  // line unquoted.
  static std::string key(std::string_view name) { return base64(read_file(keys_->file(name))); }
  static std::string artifact(std::string_view name) { return keys_->file(name); }

  // tools/release in the test's folder. `env` adds to or (with an empty value) removes from the
  // maker's usual settings.
  Outcome release(const std::string& arguments, std::map<std::string, std::string> env = {}) {
    std::map<std::string, std::string> settings = {
        {"KEYVANE_SIGNING_KEY", keys_->file("maker.key")},
        {"KEYVANE_RELEASE_BASE_URL", std::string(kBaseUrl)},
        {"KEYVANE_VERIFY_PUBKEY", key("maker.pub")},
        {"KEYVANE_MANIFEST_CHECK", KEYVANE_MANIFEST_CHECK_BINARY},
    };
    for (const auto& [name, value] : env) {
      // An override replaces the usual value, and an empty one stays in the map as the mark for
      // removal.
      settings[name] = value;
    }
    // Collected apart because env takes its -u options before any assignment. With
    // KEYVANE_SIGNING_KEY emptied, the command starts "env -u KEYVANE_SIGNING_KEY
    // KEYVANE_MANIFEST_CHECK='...'". Values are put in single quotes, so they must not contain
    // one.
    std::string unset;
    std::string set;
    for (const auto& [name, value] : settings) {
      (value.empty() ? unset : set) +=
          value.empty() ? " -u " + name : " " + name + "='" + value + "'";
    }
    const std::string command = "cd '" + folder_.path().string() + "' && env" + unset + set;
    return capture(command + " '" KEYVANE_SOURCE_DIR "/tools/release' " + arguments);
  }

  Outcome check(const std::string& arguments) {
    return capture("cd '" + folder_.path().string() + "' && '" KEYVANE_MANIFEST_CHECK_BINARY "' " +
                   arguments);
  }

  // Output goes to output_ and not to folder_, where it would show up in snapshot() as files the
  // tool had made. Each run overwrites the previous texts, so they are read back before returning.
  Outcome capture(const std::string& command) {
    const bool ok =
        run(command + " >'" + output_.file("out") + "' 2>'" + output_.file("err") + "'");
    return {ok, read_file(output_.file("out")), read_file(output_.file("err"))};
  }

  std::string manifest_file() const { return folder_.file("update.json"); }

  // Every file of the folder with its content.
  std::map<std::string, std::string> snapshot() const {
    // Comparing two of these maps catches an added, removed or changed file alike; subfolders are
    // not descended into.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder_.path())) {
      files[entry.path().filename().string()] = read_file(entry.path());
    }
    return files;
  }

  // Shared by all tests of the suite, whereas the two folders below are new for each test, because
  // the framework builds a fresh fixture object every time.
  static TemporaryFolder* keys_;
  TemporaryFolder folder_;
  TemporaryFolder output_;
};

TemporaryFolder* Release::keys_ = nullptr;

// Turns a manifest date into UTC seconds. timegm reads the fields as if they were UTC, so the
// offset is taken off afterwards: 12:00 at +02:00 has offset_minutes 120, and 7200 seconds less
// gives 10:00 UTC. The tm fields count years from 1900 and months from 0.
std::time_t seconds_since_epoch(const updater::Timestamp& t) {
  std::tm utc{};
  utc.tm_year = t.year - 1900;
  utc.tm_mon = t.month - 1;
  utc.tm_mday = t.day;
  utc.tm_hour = t.hour;
  utc.tm_min = t.minute;
  utc.tm_sec = t.second;
  return timegm(&utc) - t.offset_minutes * 60;
}

TEST_F(Release, WritesAManifestThatTheUpdaterReadsAndVerifies) {
  const auto written = release("0.2.0 '" + keys_->file("notes.md") + "' '" + artifact(kAppImage) +
                               "' '" + artifact(kExe) + "'");
  ASSERT_TRUE(written.ok) << written.err;
  EXPECT_EQ(written.out,
            "update.json: version 0.2.0 for linux-x86_64-appimage, windows-x86_64-nsis\n");

  const auto manifest = updater::parse_manifest(json::parse(read_file(manifest_file())));
  ASSERT_TRUE(manifest.has_value()) << updater::text_of(manifest.error());
  EXPECT_EQ(updater::to_string(manifest->version), "0.2.0");
  EXPECT_EQ(manifest->notes, kNotes);
  ASSERT_TRUE(manifest->pub_date.has_value());
  // Two minutes of slack cover the time between writing the manifest and reading it here.
  EXPECT_LE(std::abs(std::time(nullptr) - seconds_since_epoch(*manifest->pub_date)), 120);

  const std::map<std::string, std::string_view> offered = {{"linux-x86_64-appimage", kAppImage},
                                                           {"windows-x86_64-nsis", kExe}};
  // With the sizes equal and every expected platform found below, the manifest cannot hold an
  // extra one.
  ASSERT_EQ(manifest->platforms->size(), offered.size());
  for (const auto& [platform, name] : offered) {
    // A list of one key means the entry must be found under exactly this platform, with no other
    // key to fall back on.
    const std::string_view keys[] = {platform};
    const auto entry = updater::download_entry(*manifest, keys);
    ASSERT_TRUE(entry.has_value()) << platform << ": " << updater::text_of(entry.error());
    EXPECT_EQ(entry->url, std::string(kBaseUrl) + std::string(name));
    // Passing the manifest's version also ties the signature to it, so the same file offered under
    // another version would be refused.
    const auto verified = updater::verify_update_for_version(
        key("maker.pub"), entry->signature, read_file(artifact(name)), manifest->version);
    EXPECT_TRUE(verified.has_value()) << platform << ": " << updater::text_of(verified.error());
    // The trusted comment names the file and the version it is published as.
    const auto signature =
        updater::parse_minisign_signature(*updater::decode_base64(entry->signature, 4096));
    ASSERT_TRUE(signature.has_value());
    // "timestamp:<digits> file:<name> version:0.2.0", read with a plain scan: GCC 12 warns
    // falsely inside std::regex under the sanitizer build, which treats warnings as errors.
    const std::string& comment = signature->trusted_comment;
    const std::string tail = " file:" + std::string(name) + " version:0.2.0";
    const std::string_view prefix = "timestamp:";
    // The size test comes before the scan because prefix and tail could otherwise overlap and
    // leave the range running backwards; being strictly greater, it also demands at least one
    // digit.
    const bool shaped = comment.starts_with(prefix) && comment.ends_with(tail) &&
                        comment.size() > prefix.size() + tail.size() &&
                        std::all_of(comment.begin() + prefix.size(), comment.end() - tail.size(),
                                    [](char c) { return c >= '0' && c <= '9'; });
    EXPECT_TRUE(shaped) << comment;
  }
  // The Linux program finds its AppImage under the keys it looks for.
  EXPECT_EQ(updater::download_entry(*manifest, updater::platform_keys())->url,
            std::string(kBaseUrl) + std::string(kAppImage));

  // The next release replaces it: newer version, only its own artifacts.
  const auto next =
      release("v0.3.0-beta.1 '" + keys_->file("notes.md") + "' '" + artifact(kMsi) + "'");
  ASSERT_TRUE(next.ok) << next.err;
  const json replaced = json::parse(read_file(manifest_file()));
  // The version is kept as typed, with its leading v. The .msi still has 0.2.0 in its name, which
  // does not stop it from being released as 0.3.0-beta.1.
  EXPECT_EQ(replaced["version"], "v0.3.0-beta.1");
  // Had the old platforms been merged in, there would be three.
  EXPECT_EQ(replaced["platforms"].size(), 1u);
  EXPECT_EQ(replaced["platforms"]["windows-x86_64-msi"]["url"],
            std::string(kBaseUrl) + std::string(kMsi));
  EXPECT_EQ(snapshot().size(), 1u) << "update.json and nothing else";
}

TEST_F(Release, RefusesAndWritesNothing) {
  const std::string notes = "'" + keys_->file("notes.md") + "' ";
  const std::string exe = "'" + artifact(kExe) + "'";
  // Puts a 0.2.0 manifest in place, which the version cases are compared with and which every
  // refusal must leave untouched.
  ASSERT_TRUE(release("0.2.0 " + notes + exe).ok);

  // The first three versions are older than or equal to 0.2.0; a pre-release such as 0.2.0-rc.1
  // ranks below its release. The cases about keys, settings and files use 0.3.0, which is newer,
  // so that the version cannot be the reason for the refusal.
  const struct {
    std::string arguments;
    std::map<std::string, std::string> env;
    std::string text;
  } cases[] = {
      {"0.1.9 " + notes + exe,
       {},
       "version 0.1.9 is not newer than 0.2.0, the version of the manifest it replaces"},
      {"0.2.0 " + notes + exe, {}, "version 0.2.0 is not newer than 0.2.0"},
      {"0.2.0-rc.1 " + notes + exe, {}, "version 0.2.0-rc.1 is not newer than 0.2.0"},
      {"0.3 " + notes + exe, {}, updater::text_of(updater::parse_version("0.3").error())},
      // A wrong public key, given or the one the build is configured with (the maker's test
      // key is not the build's).
      {"0.3.0 " + notes + exe,
       {{"KEYVANE_VERIFY_PUBKEY", key("other.pub")}},
       "platform windows-x86_64-nsis (" + std::string(kExe) +
           "): " + std::string(texts::kSignatureFromOtherKey)},
      {"0.3.0 " + notes + exe,
       {{"KEYVANE_VERIFY_PUBKEY", ""}},
       std::string(texts::kSignatureFromOtherKey)},
      {"0.3.0 " + notes + exe,
       {{"KEYVANE_RELEASE_BASE_URL", "http://keyvane.app/releases/"}},
       "KEYVANE_RELEASE_BASE_URL must be an https URL: http://keyvane.app/releases/"},
      {"0.3.0 " + notes + exe,
       {{"KEYVANE_RELEASE_BASE_URL", ""}},
       "KEYVANE_RELEASE_BASE_URL is not set"},
      {"0.3.0 " + notes + exe, {{"KEYVANE_SIGNING_KEY", ""}}, "KEYVANE_SIGNING_KEY is not set"},
      {"0.3.0 " + notes + exe,
       {{"KEYVANE_SIGNING_KEY", keys_->file("maker.pub")}},
       "minisign could not sign " + std::string(kExe)},
      {"0.3.0 " + notes + exe + " " + exe, {}, "are both for windows-x86_64-nsis"},
      {"0.3.0 " + notes + "'" + keys_->file("notes.md") + "'",
       {},
       "artifact notes.md is not an AppImage, an .exe or an .msi"},
      {"0.3.0 " + notes, {}, "usage: tools/release <version> <notes-file> <artifact>..."},
  };
  const auto before = snapshot();
  for (const auto& [arguments, env, text] : cases) {
    const auto refused = release(arguments, env);
    EXPECT_FALSE(refused.ok) << arguments;
    EXPECT_NE(refused.err.find(text), std::string::npos) << arguments << "\n" << refused.err;
    // Compared after each case, so that a stray file is reported with the arguments that caused
    // it.
    EXPECT_EQ(snapshot(), before) << arguments;
  }
  // A first release that is refused leaves no update.json either.
  fs::remove(manifest_file());
  // With the manifest gone there is no older version to beat, so 0.2.0 is acceptable again and the
  // wrong public key is what stops it.
  EXPECT_FALSE(release("0.2.0 " + notes + exe, {{"KEYVANE_VERIFY_PUBKEY", key("other.pub")}}).ok);
  EXPECT_TRUE(snapshot().empty());
}

TEST_F(Release, ManifestCheckRefusesWhatMustNotBePublished) {
  const std::string files = "'" + artifact(kAppImage) + "' '" + artifact(kExe) + "'";
  ASSERT_TRUE(release("0.2.0 '" + keys_->file("notes.md") + "' " + files).ok);
  const std::string maker = key("maker.pub");

  const auto accepted = check("update.json " + maker + " " + files);
  ASSERT_TRUE(accepted.ok) << accepted.err;
  EXPECT_EQ(accepted.out,
            "update.json: version 0.2.0 for linux-x86_64-appimage, windows-x86_64-nsis; every "
            "signature verified against its file\n");
  // Without artifacts the signatures cannot be verified against content, so the tool must say that
  // it checked only their keys.
  const auto unchecked_files = check("update.json " + maker);
  ASSERT_TRUE(unchecked_files.ok) << unchecked_files.err;
  EXPECT_NE(unchecked_files.out.find("signature keys checked, files not given"), std::string::npos);

  // Variants: an artifact changed by one byte, a manifest with an http download, a manifest
  // with a newer version than the one under test, a file that is not JSON.
  const TemporaryFolder variants;
  std::string tampered = read_file(artifact(kExe));
  // Flips one bit in the middle and leaves size and name alone, so the file is still matched to
  // its manifest entry and fails only at the signature.
  tampered[tampered.size() / 2] ^= 0x01;
  write_file(variants.file(kExe), tampered);
  json insecure = json::parse(read_file(manifest_file()));
  // A reference into the JSON value, so the replacement below edits insecure in place: the first
  // five characters, "https", become "http".
  std::string& url = insecure["platforms"]["windows-x86_64-nsis"]["url"].get_ref<std::string&>();
  url.replace(0, 5, "http");
  write_file(variants.file("insecure.json"), insecure.dump());
  json newer = json::parse(read_file(manifest_file()));
  // Newer than 0.2.0 by number although it sorts before it as text, so a comparison of plain
  // strings would fail the --replaces case. Only the version field changes; the signatures still
  // name 0.2.0.
  newer["version"] = "0.10.0";
  write_file(variants.file("newer.json"), newer.dump());
  write_file(variants.file("broken.json"), "{\"version\": ");
  const std::string appimage = "'" + artifact(kAppImage) + "' ";

  // Relative names such as update.json resolve in the test's folder, where check() runs the tool.
  // Files and manifest entries must match both ways: the AppImage alone leaves the .exe entry
  // without a file, and the added .msi is a file without an entry.
  const struct {
    std::string arguments;
    std::string text;
  } cases[] = {
      {"update.json " + key("other.pub") + " " + files,
       "update.json: platform linux-x86_64-appimage (" + std::string(kAppImage) +
           "): " + std::string(texts::kSignatureFromOtherKey)},
      {"update.json " + key("other.pub"), std::string(texts::kSignatureFromOtherKey)},
      {"update.json " + maker + " " + appimage + variants.file(kExe),
       "platform windows-x86_64-nsis (" + std::string(kExe) +
           "): " + std::string(texts::kSignatureVerificationFailed)},
      {variants.file("insecure.json") + " " + maker + " " + files,
       "platform windows-x86_64-nsis: " + std::string(texts::kInsecureDownloadUrl)},
      // Signed for 0.2.0, offered as 0.10.0.
      {variants.file("newer.json") + " " + maker + " " + files,
       "platform linux-x86_64-appimage (" + std::string(kAppImage) +
           "): The update's signature is for version 0.2.0, not 0.10.0"},
      {"update.json " + maker + " --replaces " + variants.file("newer.json") + " " + files,
       "version 0.2.0 is not newer than 0.10.0, the version of the manifest it replaces"},
      {"update.json " + maker + " --replaces " + variants.file("broken.json") + " " + files,
       "the manifest it replaces is not JSON"},
      {"update.json " + maker + " " + appimage, "no artifact named " + std::string(kExe) +
                                                    " was given for " + std::string(kBaseUrl) +
                                                    std::string(kExe)},
      {"update.json " + maker + " " + files + " '" + artifact(kMsi) + "'",
       "artifact " + std::string(kMsi) + " is not in the manifest"},
      {"update.json " + base64("not a key"), "public key: "},
  };
  const auto before = snapshot();
  for (const auto& [arguments, text] : cases) {
    const auto refused = check(arguments);
    EXPECT_FALSE(refused.ok) << arguments;
    // The prefix shows that the refusal came from the tool itself and not from the shell failing
    // to run it.
    EXPECT_TRUE(refused.err.starts_with("keyvane-manifest-check: ")) << refused.err;
    EXPECT_NE(refused.err.find(text), std::string::npos) << arguments << "\n" << refused.err;
  }
  // One comparison after all the cases is enough to show that checking changes nothing; the
  // altered copies lie in a folder of their own and do not count.
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace keyvane::release
