// Unpacking update archives into a private folder: what is written, and archives refused
// before anything is written because an entry would land outside the folder.

#include "updater/zip_archive.hpp"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "platform/private_folder.hpp"
#include "test_files.hpp"
#include "updater/failure_texts.hpp"
#include "zip_fixture.hpp"

namespace keyvane::updater {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;

using testing_support::make_zip;
using testing_support::ZipEntry;

// 1,048,576 bytes, far above the small archives here, so the size limit plays no part unless a
// test passes its own.
constexpr std::uint64_t kLimit = 1 << 20;

// The folder travels with the result so that a test can look at what is on disk after a refusal
// too. Each test calls remove() on it when done.
struct Unpacked {
  platform::PrivateFolder folder;
  // The names of the files written, or the failure as text.
  std::expected<std::vector<std::string>, std::string> result;
};

Unpacked unpack(std::string_view archive, std::uint64_t limit = kLimit) {
  auto folder = platform::PrivateFolder::create("keyvane-zip-test");
  EXPECT_TRUE(folder.has_value());
  // Both callbacks hold the local folder by reference, so extraction has to finish before the
  // folder is moved into the returned value.
  const ArchiveTarget target{
      .make_folder = [&](std::string_view name) { return folder->make_folder(name); },
      .write_file = [&](std::string_view name,
                        std::string_view bytes) { return folder->write_file(name, bytes); },
  };
  auto unpacked = extract_zip(archive, target, limit);
  // Compared as the page would read them.
  std::expected<std::vector<std::string>, std::string> result;
  if (unpacked) {
    result = std::move(*unpacked);
  } else {
    result = std::unexpected(text_of(unpacked.error()));
  }
  return Unpacked{std::move(*folder), std::move(result)};
}

bool is_empty_folder(const fs::path& path) {
  return fs::is_empty(path);
}

TEST(ZipArchive, UnpacksFilesAndFoldersInOrder) {
  // The ELF literal is in two pieces because a hex escape takes every hex digit that follows, and
  // the E would be read as part of it.
  const std::string archive = make_zip({
      {"docs/", ""},
      {"docs/notes.txt", "What's new"},
      {"Keyvane-0.2.0-x86_64.AppImage", std::string("\x7f"
                                                    "ELF payload",
                                                    11)},
      {"empty.txt", ""},
  });
  Unpacked unpacked = unpack(archive);
  ASSERT_TRUE(unpacked.result.has_value()) << unpacked.result.error();
  // Only files are reported, in archive order: the entry docs/ creates a folder but has no place
  // in the list.
  EXPECT_EQ(*unpacked.result, (std::vector<std::string>{
                                  "docs/notes.txt", "Keyvane-0.2.0-x86_64.AppImage", "empty.txt"}));
  const fs::path root = unpacked.folder.path();
  EXPECT_EQ(read_file(root / "docs/notes.txt"), "What's new");
  EXPECT_EQ(read_file(root / "Keyvane-0.2.0-x86_64.AppImage"), std::string("\x7f"
                                                                           "ELF payload",
                                                                           11));
  // An entry without content still has to produce a file; file_size would throw if it were absent.
  EXPECT_EQ(fs::file_size(root / "empty.txt"), 0u);
  unpacked.folder.remove();
}

TEST(ZipArchive, RefusesEscapingEntriesBeforeWritingAnything) {
  // The name link-to-home is harmless in itself, so that case is refused for its link flag alone.
  // In the other cases /home is plain file content.
  const struct {
    std::string name;
    bool link;
    std::string_view error;
  } cases[] = {
      {"../evil.AppImage", false,
       "The update archive was refused: its entry `../evil.AppImage` would be written outside "
       "the update folder"},
      {"a/../../evil", false,
       "The update archive was refused: its entry `a/../../evil` would be written outside the "
       "update folder"},
      {"/tmp/evil", false,
       "The update archive was refused: its entry `/tmp/evil` would be written outside the update "
       "folder"},
      {"..\\evil.exe", false,
       "The update archive was refused: its entry `..\\evil.exe` would be written outside the "
       "update folder"},
      {"C:/evil.exe", false,
       "The update archive was refused: its entry `C:/evil.exe` would be written outside the "
       "update folder"},
      {"link-to-home", true, "The update archive was refused: its entry `link-to-home` is a link"},
  };
  for (const auto& c : cases) {
    // A harmless file first: it must not be written either.
    const std::string archive = make_zip({{"first.txt", "first"}, {c.name, "/home", c.link}});
    Unpacked unpacked = unpack(archive);
    ASSERT_FALSE(unpacked.result.has_value()) << c.name;
    EXPECT_EQ(unpacked.result.error(), c.error);
    // The harmless entry comes first in the archive, so an extractor that checked each name just
    // before writing it would leave first.txt here.
    EXPECT_TRUE(is_empty_folder(unpacked.folder.path())) << c.name;
    unpacked.folder.remove();
  }
}

TEST(ZipArchive, RefusesMoreThanTheLimitAndWhatIsNoArchive) {
  const std::string archive =
      make_zip({{"a.bin", std::string(600, 'a')}, {"b.bin", std::string(600, 'b')}});
  // Each file of 600 bytes fits into 1000, but together they make 1200: the limit applies to the
  // sum.
  Unpacked too_large = unpack(archive, 1000);
  ASSERT_FALSE(too_large.result.has_value());
  // The wording is fixed and names 512 MiB even though the limit passed here is 1000 bytes.
  EXPECT_EQ(too_large.result.error(), "The update archive unpacks to more than 512 MiB");
  EXPECT_TRUE(is_empty_folder(too_large.folder.path()));
  too_large.folder.remove();

  // A zip file closes with its end-of-central-directory record, at least 22 bytes long, so losing
  // 10 bytes breaks the record a reader starts from.
  Unpacked cut = unpack(std::string_view(archive).substr(0, archive.size() - 10));
  EXPECT_FALSE(cut.result.has_value());
  cut.folder.remove();
}

TEST(ZipArchive, EntryNames) {
  // Dots are refused only as a whole path part: "..." and "a..b" merely contain them. One trailing
  // slash marks a folder.
  for (std::string_view safe : {"a", "a/b", "dir/", "a.b/c.d", "...", "a..b", "ünï/cödé"}) {
    EXPECT_TRUE(is_safe_entry_name(safe)) << safe;
  }
  // Names are judged by their parts, not by where they lead: "a/../b" would stay inside the folder
  // and is refused all the same.
  for (std::string_view unsafe :
       {"", "/", "/a", "..", "../a", "a/..", "a/../b", ".", "./a", "a//b", "a\\b", "c:a"}) {
    EXPECT_FALSE(is_safe_entry_name(unsafe)) << unsafe;
  }
  // The length is given because a plain literal would end at the NUL and test just "a", which is a
  // safe name.
  EXPECT_FALSE(is_safe_entry_name(std::string_view("a\0/../b", 7)));
}

// Windows reads its permissions back as ACLs: tests/host/windows/private_folder_test.cpp.
#ifndef _WIN32
TEST(PrivateFolder, IsNewOwnerOnlyAndUnpredictable) {
  testing_support::TemporaryFolder tmp;
  // Makes create() work under the test's own folder, which the parent_path check below relies on.
  setenv("TMPDIR", tmp.path().c_str(), 1);
  // Planted in advance under the name a predictable scheme would use.
  fs::create_directory(tmp.path() / "Keyvane-0.2.0");
  fs::create_symlink("/", tmp.path() / "Keyvane-0.2.0-link");

  auto first = platform::PrivateFolder::create("Keyvane-0.2.0");
  auto second = platform::PrivateFolder::create("Keyvane-0.2.0");
  // Comes before the assertions, since a failing ASSERT leaves the test at once and the variable
  // would stay set for later tests.
  unsetenv("TMPDIR");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->path(), second->path());
  // Pointers, because an initializer list of the folders themselves would copy them.
  for (const auto* folder : {&*first, &*second}) {
    const fs::path path = folder->path();
    EXPECT_EQ(path.parent_path(), tmp.path());
    EXPECT_TRUE(path.filename().string().starts_with("Keyvane-0.2.0-"));
    struct stat info {};
    // lstat describes a link itself rather than its target, so a link to a directory would fail
    // the S_ISDIR check.
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file-type bits and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, getuid());
  }

  // Files are new, owner-only, and never written through a link or over an existing file.
  ASSERT_TRUE(first->write_file("setup.exe", "MZ"));
  struct stat info {};
  ASSERT_EQ(stat((fs::path(first->path()) / "setup.exe").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(first->write_file("setup.exe", "MZ again"));
  // The link's target does not exist, so a write that followed the link would create it, and the
  // check for "outside" would show that.
  fs::create_symlink(tmp.path() / "outside", fs::path(first->path()) / "planted");
  EXPECT_FALSE(first->write_file("planted", "through a link"));
  EXPECT_FALSE(fs::exists(tmp.path() / "outside"));
  // The folder still holds setup.exe and the planted link, so removal has to cope with contents.
  first->remove();
  EXPECT_FALSE(fs::exists(first->path()));
  second->remove();
}
#endif

}  // namespace
}  // namespace keyvane::updater
