// The installer launch on Windows: the verified installer is saved into a new user-only folder
// named after the version and started through the shell with the passive switches and the
// program's arguments, quoted as Windows reads them back.

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/self_installer.hpp"
#include "test_files.hpp"

namespace keyvane::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ScopedEnvironment {
 public:
  ScopedEnvironment(const wchar_t* name, const std::wstring& value) : name_(name) {
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~ScopedEnvironment() { SetEnvironmentVariableW(name_, nullptr); }

 private:
  const wchar_t* name_;
};

// The stand-in's whole line: the file exists from its open on, before the line is written.
std::string wait_for(const fs::path& file) {
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text = fs::exists(file) ? testing_support::read_file(file) : std::string();
    if (text.ends_with('\n')) {
      break;
    }
    std::this_thread::sleep_for(50ms);
  }
  return text;
}

TEST(WindowsInstallerLaunch, StartsTheSavedInstallerPassivelyWithTheProgramsArguments) {
  testing_support::TemporaryFolder tmp;
  const fs::path log = tmp.path() / "arguments.txt";
  // Set before the start: the shell hands the environment on.
  ScopedEnvironment temp(L"TMP", tmp.path().wstring());
  ScopedEnvironment log_name(L"KEYVANE_STAND_IN_LOG", log.wstring());

  auto installer = make_self_installer({"--open", "My Song.txt", "say \"hi\"", ""});
  EXPECT_EQ(installer->update_route(), UpdateRoute::kSelf);
  const std::string stand_in = testing_support::read_file(KEYVANE_STAND_IN_EXE);
  ASSERT_TRUE(stand_in.starts_with("MZ"));
  ASSERT_TRUE(installer->install(stand_in, "0.2.0"));

  EXPECT_EQ(wait_for(log),
            "run [/P] [/R] [/UPDATE] [/ARGS] [--open] [My Song.txt] [say \"hi\"] []\n");
  // One new folder named after the product and the version, holding the installer as .exe.
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(tmp.path())) {
    if (entry.is_directory()) {
      folders.push_back(entry.path());
    }
  }
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_TRUE(folders[0].filename().string().starts_with("Keyvane-0.2.0-"));
  EXPECT_EQ(testing_support::read_file(folders[0] / "Keyvane-0.2.0.exe"), stand_in);
}

TEST(WindowsInstallerLaunch, RefusesWhatIsNoInstallerAndWritesNothing) {
  testing_support::TemporaryFolder tmp;
  ScopedEnvironment temp(L"TMP", tmp.path().wstring());
  auto installer = make_self_installer({});
  const auto refused = installer->install(
      "\x7f"
      "ELF",
      "0.2.0");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().detail, "invalid updater binary format");
  EXPECT_TRUE(fs::is_empty(tmp.path()));
}

}  // namespace
}  // namespace keyvane::platform
