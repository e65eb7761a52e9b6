// Replacing the running AppImage: all or nothing, executable, and only an AppImage at all.

#include "platform/linux/appimage.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "test_files.hpp"

namespace keyvane::platform::appimage {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TemporaryFolder;
using testing_support::write_file;

constexpr std::string_view kPackageManaged =
    "Keyvane updates itself only when run as an AppImage; this installation is updated by its "
    "package manager";

TEST(AppImage, OnlyAnAbsolutePathToAFileIsAnAppImage) {
  TemporaryFolder tmp;
  const std::string image = tmp.file("Keyvane.AppImage");
  write_file(image, "old");
  EXPECT_EQ(running_appimage(image.c_str()), image);
  for (const char* not_one : {static_cast<const char*>(nullptr), "", "Keyvane.AppImage",
                              tmp.path().c_str(), "/no/such/Keyvane.AppImage"}) {
    const auto found = running_appimage(not_one);
    ASSERT_FALSE(found.has_value()) << (not_one ? not_one : "(unset)");
    EXPECT_EQ(found.error(), kPackageManaged);
  }
}

TEST(AppImage, ReplacesTheFileWholeAndExecutable) {
  TemporaryFolder tmp;
  const std::string image = tmp.file("Keyvane.AppImage");
  write_file(image, "old version");
  fs::permissions(image, fs::perms::owner_read | fs::perms::owner_write);
  // A reader holding the old file keeps reading the old bytes.
  std::ifstream reader(image, std::ios::binary);

  ASSERT_TRUE(replace_atomically(image, "new version"));
  EXPECT_EQ(read_file(image), "new version");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "old version");
  struct stat info {};
  ASSERT_EQ(stat(image.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  // Nothing left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

TEST(AppImage, AReplaceOverAFolderFailsAndCleansUp) {
  // rename() cannot put a file over a non-empty folder, whoever runs the test.
  TemporaryFolder tmp;
  const std::string image = tmp.file("Keyvane.AppImage");
  fs::create_directories(fs::path(image) / "inside");
  const auto replaced = replace_atomically(image, "new version");
  ASSERT_FALSE(replaced.has_value());
  EXPECT_TRUE(replaced.error().starts_with("cannot replace " + image + ": "));
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

TEST(AppImage, StartsTheNewProgramWithTheArguments) {
  TemporaryFolder tmp;
  const std::string script = tmp.file("started.sh");
  const std::string record = tmp.file("record.txt");
  write_file(script, "#!/bin/sh\nprintf '%s|' \"$@\" > '" + record + "'\n");
  fs::permissions(script, fs::perms::owner_all);
  ASSERT_TRUE(start_detached(script, {"--one", "two words", ""}));
  for (int i = 0; i < 200 && read_file(record).empty(); ++i) {
    usleep(10000);
  }
  EXPECT_EQ(read_file(record), "--one|two words||");
  const auto missing = start_detached(tmp.file("missing"), {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "cannot start " + tmp.file("missing") + ": No such file or directory");
}

}  // namespace
}  // namespace keyvane::platform::appimage
