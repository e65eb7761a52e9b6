// The Windows shell's side of the host: the user's folders, and URLs and files handed to the
// shell, under the test's own Wine prefix.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "platform/profile_folder.hpp"
#include "platform/url_opener.hpp"
#include "platform/user_folders.hpp"
#include "platform/windows/windows_text.hpp"

namespace keyvane::platform {
namespace {

using namespace std::chrono_literals;

std::filesystem::path environment_folder(const wchar_t* name) {
  const wchar_t* value = ::_wgetenv(name);
  return value != nullptr ? std::filesystem::path(value) : std::filesystem::path();
}

TEST(WindowsFolders, TheProfileIsTheApplicationsFolderInLocalAppData) {
  const auto local = environment_folder(L"LOCALAPPDATA");
  ASSERT_FALSE(local.empty());
  EXPECT_EQ(profile_folder("app.keyvane.test"), local / "app.keyvane.test");
}

TEST(WindowsFolders, DocumentsIsTheUsersDocumentsFolder) {
  const auto documents = documents_folder();
  EXPECT_TRUE(std::filesystem::is_directory(documents)) << documents;
  EXPECT_EQ(documents, environment_folder(L"USERPROFILE") / "Documents");
}

TEST(WindowsText, UtfEightAndSixteenRoundTrip) {
  const std::string text = "B\xe2\x99\xad caf\xc3\xa9 \xf0\x9d\x84\x9e";  // B♭ café 𝄞
  EXPECT_EQ(windows::to_wide(text), L"B\u266d caf\u00e9 \U0001d11e");
  EXPECT_EQ(windows::to_utf8(windows::to_wide(text)), text);
  EXPECT_EQ(windows::system_message(0xdeadbeefUL), "error 3735928559");
}

// The shell's reason, in the system's words, for a URL no program takes: Wine looks for it as
// a file, Windows for a program registered for the scheme.
TEST(ShellUrlOpener, AUrlNoProgramTakesFailsWithTheSystemsReason) {
  auto opener = make_url_opener();
  auto opened = opener->open("keyvane-nonsense-scheme:hello");
  ASSERT_FALSE(opened);
  EXPECT_THAT(opened.error(), testing::AnyOf(windows::system_message(ERROR_FILE_NOT_FOUND),
                                             windows::system_message(ERROR_NO_ASSOCIATION)));
  EXPECT_THAT(opened.error(), testing::Not(testing::StartsWith("error ")));
}

TEST(ShellUrlOpener, RevealNeverBlocksAndAnswersOnce) {
  auto opener = make_url_opener();
  std::promise<std::expected<void, std::string>> answered;
  auto answer = answered.get_future();
  const auto caller = std::this_thread::get_id();
  std::thread::id answering;
  opener->reveal("C:\\no\\such\\folder\\export.csv", [&](std::expected<void, std::string> done) {
    answering = std::this_thread::get_id();
    answered.set_value(std::move(done));
  });
  ASSERT_EQ(answer.wait_for(20s), std::future_status::ready);
  auto revealed = answer.get();
  EXPECT_NE(answering, caller);
  // Nothing to select, and no folder to open instead: the system's reason for the latter.
  ASSERT_FALSE(revealed);
  EXPECT_EQ(revealed.error(), windows::system_message(ERROR_PATH_NOT_FOUND));
}

}  // namespace
}  // namespace keyvane::platform
