// Replacing the running AppImage: all or nothing, executable, and only the AppImage this very
// process runs from, never another program that happens to be named in the environment.

#include "platform/linux/appimage.hpp"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/self_installer.hpp"
#include "test_files.hpp"

namespace keyvane::platform::appimage {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TemporaryFolder;
using testing_support::write_file;

// Runs `check` in a child process that, when the tests run as root, first becomes nobody (root
// writes into read-only folders); answers what it answered.
std::string as_nobody_when_root(const std::function<std::string()>& check) {
  // Carries the child's answer back as text: an expectation that failed inside the child would be
  // recorded in the child's copy of the test state only.
  int channel[2];
  if (pipe(channel) != 0) {
    return "no pipe";
  }
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups, so the user goes last.
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      // Nothing has been written by then, so the caller gets an empty answer, which matches no
      // expected text.
      _exit(1);
    }
    const std::string answer = check();
    const ssize_t written = write(channel[1], answer.data(), answer.size());
    // _exit skips the exit handlers and the flushing of stdio buffers copied from the parent,
    // which would otherwise happen twice.
    _exit(written == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  // While the parent held its own write end open, read() below would never report the end of the
  // data and the loop would hang.
  close(channel[1]);
  std::string answer;
  char buffer[512];
  for (ssize_t n; (n = read(channel[0], buffer, sizeof buffer)) > 0;) {
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return answer;
}

// An AppImage as its runtime lays it out: the file, and its content mounted elsewhere with the
// program inside.
struct MountedImage {
  // Stays the first member: the paths below are built from it, and members are initialized in the
  // order of their declaration.
  TemporaryFolder tmp;
  std::string image = tmp.file("apps/Keyvane.AppImage");
  std::string mount = tmp.file("mount_Keyvane");
  std::string program = tmp.file("mount_Keyvane/usr/bin/keyvane");

  MountedImage() {
    fs::create_directories(tmp.file("apps"));
    fs::create_directories(fs::path(program).parent_path());
    write_file(image, "old");
    write_file(program, "program");
  }
  // A null pointer stands for an unset variable, as getenv gives it, and "" for one that is set
  // but empty.
  Launch launch(const char* appimage, const char* appdir, std::string executable) const {
    return {.appimage = appimage, .appdir = appdir, .executable = std::move(executable)};
  }
};

TEST(AppImage, OnlyTheAppImageThisProcessRunsFromIsOurs) {
  MountedImage m;
  EXPECT_EQ(running_appimage(m.launch(m.image.c_str(), m.mount.c_str(), m.program)), m.image);
  // Trailing slash and links on the way to the mount, as a runtime may write them.
  fs::create_directory_symlink(m.mount, m.tmp.file("mount-link"));
  // The program is still named through the real folder, so comparing the two paths as plain text
  // would not find it inside this one.
  const std::string via_link = m.tmp.file("mount-link") + "/";
  EXPECT_EQ(running_appimage(m.launch(m.image.c_str(), via_link.c_str(), m.program)), m.image);

  // A program started by another AppImage inherits its APPIMAGE and APPDIR: not ours.
  const std::string elsewhere = m.tmp.file("usr-bin-keyvane");
  write_file(elsewhere, "packaged");
  // The path of this folder begins with the whole text of the mount's path, so a plain prefix test
  // would accept it; only a match on whole path components tells mount_Keyvane2 from
  // mount_Keyvane.
  const std::string sibling = m.tmp.file("mount_Keyvane2/keyvane");
  fs::create_directories(fs::path(sibling).parent_path());
  write_file(sibling, "program");
  const std::string relative = "Keyvane.AppImage";
  const std::string folder = m.tmp.file("apps");
  const std::string missing = m.tmp.file("apps/missing.AppImage");
  // Each case changes one value of the launch accepted above, so that value alone accounts for the
  // refusal. The root needs a case of its own because every absolute path lies below it.
  const struct {
    std::string_view what;
    Launch launch;
  } cases[] = {
      {"program outside APPDIR", m.launch(m.image.c_str(), m.mount.c_str(), elsewhere)},
      {"a folder whose name extends APPDIR", m.launch(m.image.c_str(), m.mount.c_str(), sibling)},
      {"APPDIR unset", m.launch(m.image.c_str(), nullptr, m.program)},
      {"APPDIR the root", m.launch(m.image.c_str(), "/", m.program)},
      {"APPDIR missing", m.launch(m.image.c_str(), "/no/such/mount", m.program)},
      {"APPIMAGE unset", m.launch(nullptr, m.mount.c_str(), m.program)},
      {"APPIMAGE empty", m.launch("", m.mount.c_str(), m.program)},
      {"APPIMAGE relative", m.launch(relative.c_str(), m.mount.c_str(), m.program)},
      {"APPIMAGE a folder", m.launch(folder.c_str(), m.mount.c_str(), m.program)},
      {"APPIMAGE missing", m.launch(missing.c_str(), m.mount.c_str(), m.program)},
      {"own file unknown", m.launch(m.image.c_str(), m.mount.c_str(), "")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(running_appimage(c.launch), std::nullopt) << c.what;
  }
}

TEST(AppImage, ALinkedAppImageIsReplacedWhereItPoints) {
  MountedImage m;
  const std::string link = m.tmp.file("Keyvane-latest.AppImage");
  fs::create_symlink(m.image, link);
  const auto found = running_appimage(m.launch(link.c_str(), m.mount.c_str(), m.program));
  // The target is expected, not the link: renaming a new file onto the link's path would replace
  // the link and leave the image it pointed to old. Stopping here on a mismatch also keeps an
  // empty result from being dereferenced below.
  ASSERT_EQ(found, m.image);
  ASSERT_TRUE(replace_atomically(*found, "new"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read_file(link), "new");
}

TEST(AppImage, AFolderThatCannotBeWrittenIsToldBeforeAnyDownload) {
  MountedImage m;
  EXPECT_TRUE(can_replace(m.image));
  // The probe leaves nothing behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(m.tmp.file("apps")), fs::directory_iterator()), 1);
  EXPECT_EQ(can_replace("/no/such/folder/Keyvane.AppImage").error(),
            "cannot write beside /no/such/folder/Keyvane.AppImage: No such file or directory");

  // A read-only folder, as a user who is not root sees it.
  fs::permissions(m.tmp.path(), fs::perms::owner_all | fs::perms::others_exec);
  // Read and search without write: the image can still be found, but no file can be created beside
  // it.
  fs::permissions(m.tmp.file("apps"), fs::perms::owner_read | fs::perms::owner_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
  const std::string answer = as_nobody_when_root([&] {
    const auto replaceable = can_replace(m.image);
    return replaceable ? std::string("replaceable") : replaceable.error();
  });
  // Write permission returns before the temporary folder goes out of scope, since a user other
  // than root cannot delete the image from a read-only folder.
  fs::permissions(m.tmp.file("apps"), fs::perms::owner_all);
  EXPECT_EQ(answer, "cannot write beside " + m.image + ": Permission denied");
}

TEST(AppImage, ReplacesTheFileWholeAndExecutable) {
  TemporaryFolder tmp;
  const std::string image = tmp.file("Keyvane.AppImage");
  write_file(image, "old version");
  // Starts without any execute bit, so the 0755 checked below cannot simply be carried over from
  // the old file.
  fs::permissions(image, fs::perms::owner_read | fs::perms::owner_write);
  // A reader holding the old file keeps reading the old bytes.
  std::ifstream reader(image, std::ios::binary);

  ASSERT_TRUE(replace_atomically(image, "new version"));
  EXPECT_EQ(read_file(image), "new version");
  // Nothing was read before the replacement, so a file overwritten in place would yield the new
  // bytes here. The open stream keeps the old file alive after its name has gone to the new one.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reader), {}), "old version");
  struct stat info {};
  ASSERT_EQ(stat(image.c_str(), &info), 0);
  // The mask drops the file type bits that st_mode also holds.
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
  // Only the start is compared; the system's reason follows it.
  EXPECT_TRUE(replaced.error().starts_with("cannot replace " + image + ": "));
  // The one entry left is the folder that stood in the way.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 1);
}

// The environment of a process started from an AppImage, for one test.
class ScopedLaunch {
 public:
  ScopedLaunch(const std::string& appimage, const std::string& appdir) {
    setenv("APPIMAGE", appimage.c_str(), 1);
    setenv("APPDIR", appdir.c_str(), 1);
  }
  // Runs also when a failed ASSERT leaves the test early, so the tests after it do not inherit
  // these values.
  ~ScopedLaunch() {
    unsetenv("APPIMAGE");
    unsetenv("APPDIR");
  }
};

TEST(AppImageInstaller, PutsTheProgramInPlaceAndStartsItWithTheArguments) {
  TemporaryFolder tmp;
  const std::string image = tmp.file("Keyvane.AppImage");
  const std::string record = tmp.file("record.txt");
  write_file(image, "old");
  // This test program stands for the one inside the mount.
  const ScopedLaunch launch(image, fs::read_symlink("/proc/self/exe").parent_path().string());
  auto installer = make_self_installer({"--one", "two words"});
  ASSERT_EQ(installer->update_route(), UpdateRoute::kSelf);

  // The script writes a '|' after each argument, which shows where one ends: "two words" passed
  // whole gives "two words|", while a split one would give "two|words|".
  const std::string program = "#!/bin/sh\nprintf '%s|' \"$@\" > '" + record + "'\n";
  ASSERT_TRUE(installer->install(program, "0.2.0"));
  EXPECT_EQ(read_file(image), program);
  // The started script writes its record in its own time, so this polls for up to 200 times 10 ms,
  // about two seconds.
  for (int i = 0; i < 200 && read_file(record).empty(); ++i) {
    usleep(10000);
  }
  EXPECT_EQ(read_file(record), "--one|two words|");
}

TEST(AppImageInstaller, AnInheritedAppImageIsAnotherProgramsAndNeverReplaced) {
  TemporaryFolder tmp;
  const std::string editor = tmp.file("Editor.AppImage");
  fs::create_directories(tmp.file("mount_Editor"));
  write_file(editor, "editor");
  // Both variables are valid and fit each other; only the path of the running program, outside
  // mount_Editor, shows that they belong to another one.
  const ScopedLaunch launch(editor, tmp.file("mount_Editor"));
  auto installer = make_self_installer({});
  EXPECT_EQ(installer->update_route(), UpdateRoute::kPackageManager);
  // The literal is split because a hex escape takes in every hex digit after it, and E is one. The
  // length 8 is the escaped byte plus the seven characters of "ELF new".
  const auto installed = installer->install(std::string("\x7f"
                                                        "ELF new",
                                                        8),
                                            "0.2.0");
  ASSERT_FALSE(installed.has_value());
  EXPECT_EQ(installed.error().kind, InstallFailure::Kind::kNotSelfUpdating);
  EXPECT_EQ(read_file(editor), "editor");
}

TEST(AppImage, StartsTheNewProgramWithTheArguments) {
  TemporaryFolder tmp;
  const std::string script = tmp.file("started.sh");
  const std::string record = tmp.file("record.txt");
  write_file(script, "#!/bin/sh\nprintf '%s|' \"$@\" > '" + record + "'\n");
  // The script is started directly as a program, so it needs the execute bit.
  fs::permissions(script, fs::perms::owner_all);
  // The empty last argument must arrive too: it adds a '|' with nothing before it, hence the two
  // at the end of the expected record.
  ASSERT_TRUE(start_detached(script, {"--one", "two words", ""}));
  for (int i = 0; i < 200 && read_file(record).empty(); ++i) {
    usleep(10000);
  }
  EXPECT_EQ(read_file(record), "--one|two words||");
  // A program that cannot be started must be reported to the caller with the system's reason,
  // although a started one runs detached.
  const auto missing = start_detached(tmp.file("missing"), {});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "cannot start " + tmp.file("missing") + ": No such file or directory");
}

}  // namespace
}  // namespace keyvane::platform::appimage
