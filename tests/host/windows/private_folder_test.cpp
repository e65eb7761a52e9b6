// Private folders on Windows, read back as the system keeps them: a protected DACL with one
// entry, the user's, on the folder and on every file; new names only, never through a link.

#include "platform/private_folder.hpp"

#include <windows.h>
// After windows.h.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <sddl.h>

#include <filesystem>
#include <string>

#include "platform/windows/owner_only_security.hpp"
#include "test_files.hpp"

namespace keyvane::platform {
namespace {

namespace fs = std::filesystem;

bool under_wine() {
  return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

::testing::AssertionResult user_only_acl(PSECURITY_DESCRIPTOR descriptor, const ACL* dacl,
                                         PSID user, bool whole) {
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  if (whole && (control & SE_DACL_PROTECTED) == 0) {
    return ::testing::AssertionFailure() << "the DACL inherits";
  }
  if (dacl == nullptr || (whole && dacl->AceCount != 1)) {
    return ::testing::AssertionFailure() << (dacl == nullptr ? 0 : dacl->AceCount) << " entries";
  }
  bool user_has_all = false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    GetAce(const_cast<ACL*>(dacl), i, &entry);
    auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    if (allowed->Header.AceType != ACCESS_ALLOWED_ACE_TYPE) {
      return ::testing::AssertionFailure() << "entry " << i << " is not an allowing one";
    }
    wchar_t* sid = nullptr;
    ConvertSidToStringSidW(&allowed->SidStart, &sid);
    const std::wstring name = sid != nullptr ? sid : L"?";
    LocalFree(sid);
    if (EqualSid(&allowed->SidStart, user)) {
      user_has_all = (allowed->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS;
    } else if (whole || name != L"S-1-5-18") {
      return ::testing::AssertionFailure()
             << "entry " << i << " is for " << std::string(name.begin(), name.end());
    }
  }
  if (!user_has_all) {
    return ::testing::AssertionFailure() << "the user has no full control";
  }
  return ::testing::AssertionSuccess();
}

// Whether the object's DACL is protected and holds exactly one entry: full control for the
// current user. Wine keeps no DACL of its own for files: it shows one made from the Unix
// mode, with SYSTEM beside the user and never protected; there the test can only check that
// nobody else is let in (the descriptor handed to the system is checked whole below).
::testing::AssertionResult owner_only(const fs::path& path) {
  PSID owner = nullptr;
  ACL* dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (const DWORD error =
          GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT,
                                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                                nullptr, &dacl, nullptr, &descriptor);
      error != ERROR_SUCCESS) {
    return ::testing::AssertionFailure() << "cannot read " << path << ": " << error;
  }
  auto security = windows::OwnerOnlySecurity::for_current_user();
  if (!security) {
    return ::testing::AssertionFailure() << security.error();
  }
  auto result = user_only_acl(descriptor, dacl, security->user(), !under_wine());
  LocalFree(descriptor);
  if (!result) {
    result << " (" << path << ")";
  }
  return result;
}

TEST(WindowsOwnerOnlySecurity, GrantsTheUserAloneAndInheritsNothing) {
  auto security = windows::OwnerOnlySecurity::for_current_user();
  ASSERT_TRUE(security) << security.error();
  PSECURITY_DESCRIPTOR descriptor = security->attributes()->lpSecurityDescriptor;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  ACL* dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted));
  ASSERT_TRUE(present);
  EXPECT_TRUE(user_only_acl(descriptor, dacl, security->user(), true));
  // Moved, it still points at its own buffers.
  windows::OwnerOnlySecurity moved = std::move(*security);
  ASSERT_TRUE(GetSecurityDescriptorDacl(moved.attributes()->lpSecurityDescriptor, &present, &dacl,
                                        &defaulted));
  EXPECT_TRUE(user_only_acl(moved.attributes()->lpSecurityDescriptor, dacl, moved.user(), true));
}

// The system's temporary folder for the test's length.
class TemporaryTmp {
 public:
  TemporaryTmp() { SetEnvironmentVariableW(L"TMP", folder_.path().wstring().c_str()); }
  ~TemporaryTmp() {
    SetEnvironmentVariableW(L"TMP", previous_.empty() ? nullptr : previous_.c_str());
  }
  const fs::path& path() const { return folder_.path(); }

 private:
  std::wstring previous_ = [] {
    std::wstring value(MAX_PATH, L'\0');
    value.resize(GetEnvironmentVariableW(L"TMP", value.data(), MAX_PATH));
    return value;
  }();
  testing_support::TemporaryFolder folder_;
};

TEST(WindowsPrivateFolder, IsNewOwnerOnlyAndUnpredictable) {
  TemporaryTmp tmp;
  // Planted in advance under the name a predictable scheme would use.
  fs::create_directory(tmp.path() / "Keyvane-0.2.0");

  auto first = PrivateFolder::create("Keyvane-0.2.0");
  auto second = PrivateFolder::create("Keyvane-0.2.0");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->path(), second->path());
  for (const auto* folder : {&*first, &*second}) {
    const fs::path path = folder->path();
    EXPECT_TRUE(fs::equivalent(path.parent_path(), tmp.path())) << path;
    EXPECT_TRUE(path.filename().string().starts_with("Keyvane-0.2.0-")) << path;
    EXPECT_EQ(path.filename().string().size(), std::string("Keyvane-0.2.0-").size() + 12);
    EXPECT_TRUE(owner_only(path));
  }

  // Files and sub-folders are new and owner-only as well, never an existing name.
  ASSERT_TRUE(first->make_folder("docs"));
  ASSERT_TRUE(first->write_file("docs/notes.txt", "What's new"));
  ASSERT_TRUE(first->write_file("setup.exe", "MZ"));
  EXPECT_TRUE(owner_only(fs::path(first->path()) / "docs"));
  EXPECT_TRUE(owner_only(fs::path(first->path()) / "docs" / "notes.txt"));
  EXPECT_TRUE(owner_only(fs::path(first->path()) / "setup.exe"));
  EXPECT_EQ(testing_support::read_file(fs::path(first->path()) / "docs" / "notes.txt"),
            "What's new");
  const auto again = first->write_file("setup.exe", "MZ again");
  ASSERT_FALSE(again);
  EXPECT_TRUE(again.error().starts_with("cannot create the file ")) << again.error();
  EXPECT_EQ(testing_support::read_file(fs::path(first->path()) / "setup.exe"), "MZ");
  EXPECT_FALSE(first->make_folder("docs"));

  first->remove();
  EXPECT_FALSE(fs::exists(first->path()));
  second->remove();
}

TEST(WindowsPrivateFolder, NeverWritesThroughALink) {
  TemporaryTmp tmp;
  auto folder = PrivateFolder::create("Keyvane-0.2.0");
  ASSERT_TRUE(folder);
  const fs::path root = folder->path();
  // Planted as the user could: a link to a folder and one to a file outside.
  const bool linked =
      CreateSymbolicLinkW((root / "folder-link").wstring().c_str(), tmp.path().wstring().c_str(),
                          SYMBOLIC_LINK_FLAG_DIRECTORY) &&
      CreateSymbolicLinkW((root / "file-link").wstring().c_str(),
                          (tmp.path() / "outside.txt").wstring().c_str(), 0);
  const DWORD attributes = GetFileAttributesW((root / "folder-link").wstring().c_str());
  if (!linked || attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "CreateSymbolicLinkW makes no links here (Wine)";
  }

  EXPECT_FALSE(folder->write_file("folder-link/setup.exe", "MZ"));
  EXPECT_FALSE(folder->make_folder("folder-link/docs"));
  EXPECT_FALSE(folder->write_file("file-link", "MZ"));
  EXPECT_FALSE(fs::exists(tmp.path() / "setup.exe"));
  EXPECT_FALSE(fs::exists(tmp.path() / "docs"));
  EXPECT_FALSE(fs::exists(tmp.path() / "outside.txt"));
  folder->remove();
}

TEST(WindowsOwnerOnlyFolders, AreMadeClosedAndCloseExistingOnes) {
  testing_support::TemporaryFolder tmp;
  const fs::path nested = tmp.path() / "Keyvane" / "profile";
  ASSERT_TRUE(make_owner_only_folders(nested));
  EXPECT_TRUE(owner_only(tmp.path() / "Keyvane"));
  EXPECT_TRUE(owner_only(nested));
  // Again: nothing to do, nothing fails.
  EXPECT_TRUE(make_owner_only_folders(nested));

  // A folder of the user's that Everyone may enter is closed to them. (Wine shows a DACL made
  // from the Unix mode and keeps none it is given: the entries are checked below.)
  const fs::path open = tmp.path() / "open";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
      L"D:(A;OICI;FA;;;WD)(A;OICI;FA;;;AU)", SDDL_REVISION_1, &descriptor, nullptr));
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  ASSERT_TRUE(CreateDirectoryW(open.wstring().c_str(), &attributes));
  LocalFree(descriptor);
  ASSERT_TRUE(make_owner_only_folders(open));
  if (!under_wine()) {
    EXPECT_TRUE(owner_only(open));
  }

  // A file in the folder's place is refused.
  testing_support::write_file(tmp.path() / "file", "x");
  const auto file = make_owner_only_folders(tmp.path() / "file");
  ASSERT_FALSE(file);
  EXPECT_TRUE(file.error().ends_with(" is not a folder")) << file.error();
}

// The DACL an existing folder gets: the user's own entries as they were, nobody else's.
TEST(WindowsOwnerOnlyFolders, KeepOnlyTheUsersOwnEntries) {
  auto security = windows::OwnerOnlySecurity::for_current_user();
  ASSERT_TRUE(security) << security.error();
  wchar_t* sid_text = nullptr;
  ASSERT_TRUE(ConvertSidToStringSidW(security->user(), &sid_text));
  const std::wstring me = sid_text;
  LocalFree(sid_text);
  const struct {
    std::wstring dacl;  // SDDL, "" for no DACL at all
    std::wstring closed;
    bool others;
  } cases[] = {
      {L"", L"D:(A;OICI;FA;;;" + me + L")", true},
      {L"D:(A;OICI;FA;;;WD)(A;OICI;FA;;;AU)", L"D:(A;OICI;FA;;;" + me + L")", true},
      {L"D:(A;;FR;;;" + me + L")(A;OICI;FA;;;WD)", L"D:(A;;FR;;;" + me + L")", true},
      {L"D:(D;;FW;;;" + me + L")(A;ID;FA;;;" + me + L")(A;ID;FA;;;SY)",
       L"D:(D;;FW;;;" + me + L")(A;;FA;;;" + me + L")", true},
      {L"D:(A;OICI;FA;;;" + me + L")", L"D:(A;OICI;FA;;;" + me + L")", false},
  };
  for (const auto& c : cases) {
    const std::string what(c.dacl.begin(), c.dacl.end());
    ACL* dacl = nullptr;
    PSECURITY_DESCRIPTOR given = nullptr;
    if (!c.dacl.empty()) {
      ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(
          c.dacl.c_str(), SDDL_REVISION_1, &given, nullptr))
          << what;
      BOOL present = FALSE;
      BOOL defaulted = FALSE;
      GetSecurityDescriptorDacl(given, &present, &dacl, &defaulted);
    }
    auto closed = security->without_others(dacl);
    LocalFree(given);
    EXPECT_EQ(closed.others, c.others) << what;
    SECURITY_DESCRIPTOR result{};
    InitializeSecurityDescriptor(&result, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&result, TRUE, reinterpret_cast<ACL*>(closed.acl.data()), FALSE);
    wchar_t* text = nullptr;
    ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
        &result, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
    EXPECT_EQ(std::wstring(text), c.closed) << what;
    LocalFree(text);
  }
}

}  // namespace
}  // namespace keyvane::platform
