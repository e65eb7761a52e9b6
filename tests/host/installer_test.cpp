// What a download is, the program the updater takes from it, and the command lines that start a
// Windows installer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows/installer_command.hpp"
#include "updater/installer_kind.hpp"
#include "updater/update_package.hpp"
#include "zip_fixture.hpp"

namespace keyvane::updater {
namespace {

using namespace std::string_view_literals;
using platform::windows::InstallerCommand;
using platform::windows::InstallMode;
using platform::windows::msiexec_command;
using platform::windows::nsis_parameters;
using platform::windows::quote_windows_argument;

// Tables of input and expected output follow an update from its bytes to a command line: the kind
// is told by the first bytes, the program is the download itself or a file picked from a zip by
// its extension, and an installer then gets its parameters as text. Nothing is installed or
// started, and the tests share no state. The package test exists in two forms, one for Windows and
// one for other systems, because each accepts different programs.
TEST(InstallerKind, IsToldByTheFirstBytes) {
  // The `sv` suffix takes the length from the literal, so zero bytes count: "MZ\x90\x00" is four
  // bytes long. The ELF literals are split because a hex escape takes every hex digit that
  // follows, and the E would become part of it. Cut-off signatures, such as seven of the eight MSI
  // bytes, must stay unknown.
  const struct {
    std::string_view bytes;
    InstallerKind kind;
  } cases[] = {
      {"PK\x03\x04rest"sv, InstallerKind::kZip},
      {"PK\x05\x06"sv, InstallerKind::kZip},
      {"PK\x07\x08"sv, InstallerKind::kZip},
      {"PK\x01\x02"sv, InstallerKind::kUnknown},
      {"PK"sv, InstallerKind::kUnknown},
      {"MZ\x90\x00"sv, InstallerKind::kNsis},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\x00"sv, InstallerKind::kMsi},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A"sv, InstallerKind::kUnknown},
      {"\x7F"
       "ELF\x02\x01\x01"sv,
       InstallerKind::kElf},
      {"\x7F"
       "EL"sv,
       InstallerKind::kUnknown},
      {"#!/bin/sh\n"sv, InstallerKind::kUnknown},
      {""sv, InstallerKind::kUnknown},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(detect_installer(c.bytes), c.kind) << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(InstallerKind, TheFirstFileWithAnAcceptedExtensionIsTheInstaller) {
  constexpr std::string_view kWindows[] = {"exe", "msi"};
  // The MSI comes before the EXE here while `kWindows` lists exe first, so the result shows that
  // the order of the files decides, not that of the extensions. `.MSI` also shows that case is
  // ignored.
  const std::vector<std::string> names = {"readme.txt", "docs/", "setup/Keyvane.MSI",
                                          "Keyvane_0.2.0_x64-setup.exe"};
  EXPECT_EQ(first_with_extension(names, kWindows), "setup/Keyvane.MSI");
  constexpr std::string_view kLinux[] = {"AppImage"};
  EXPECT_EQ(first_with_extension(names, kLinux), std::nullopt);
  // None of these counts: no dot, nothing before the dot, another extension at the end, and a dot
  // that belongs to the folder.
  const std::vector<std::string> tricky = {"exe", ".exe", "a.exe.txt", "dir.exe/file"};
  EXPECT_EQ(first_with_extension(tricky, kWindows), std::nullopt);
  EXPECT_TRUE(has_extension("update/Keyvane-0.2.0-x86_64.appimage", kLinux));
  EXPECT_FALSE(has_extension("Keyvane.AppImage/readme", kLinux));
}

// One download with the bytes of the program expected from it, or the exact error text. `what`
// only labels a failed check.
struct DownloadCase {
  std::string_view what;
  std::string download;
  std::expected<std::string, std::string> program;
};

#ifndef _WIN32
TEST(UpdatePackage, TheProgramIsTheAppImageItselfOrTheFirstOneInAZip) {
  using testing_support::make_zip;
  // Split so that the E is not read as part of the hex escape; the length 4 covers 0x7F and the
  // three letters.
  const std::string elf = std::string(
      "\x7f"
      "ELF",
      4);
  // The two AppImages in one zip hold different bytes, so the result tells which was taken. A file
  // is chosen by its name and then checked by its content: a script named `Keyvane.AppImage` is
  // found but refused, while ELF bytes under an .exe name are not found at all.
  const DownloadCase cases[] = {
      {"an AppImage", elf + "new", elf + "new"},
      {"a zip with AppImages",
       make_zip({{"docs/", ""},
                 {"readme.txt", "hi"},
                 {"docs/Keyvane.appimage", elf + "first"},
                 {"Keyvane.AppImage", elf + "second"}}),
       elf + "first"},
      {"a shell script", "#!/bin/sh\necho new\n", std::unexpected("invalid updater binary format")},
      {"a Windows installer", "MZ\x90", std::unexpected("invalid updater binary format")},
      {"a zip without an AppImage", make_zip({{"readme.txt", "hi"}, {"Keyvane.exe", elf}}),
       std::unexpected("binary for the current target not found in the archive")},
      {"a zip whose AppImage is no program", make_zip({{"Keyvane.AppImage", "#!/bin/sh\n"}}),
       std::unexpected("invalid updater binary format")},
      {"a zip that would escape", make_zip({{"../Keyvane.AppImage", elf}}),
       std::unexpected("The update archive was refused: its entry `../Keyvane.AppImage` would be "
                       "written outside the update folder")},
  };
  for (const auto& c : cases) {
    // Comparing two `expected` values covers both sides: a value never equals an error, and error
    // texts must match exactly.
    EXPECT_EQ(program_in_download(c.download), c.program) << c.what;
  }
}
#else
TEST(UpdatePackage, TheInstallerIsTheDownloadOrTheFirstExeOrMsiInAZip) {
  using testing_support::make_zip;
  // No split is needed here, since the `p` after the last escape is not a hex digit.
  const std::string msi = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1package";
  const std::string elf = std::string(
      "\x7f"
      "ELF",
      4);
  // The name is looked at before the content: `readme.txt` starting with MZ is passed over, and so
  // is the folder `setup.exe/`. A backslash counts as a separator too, so `..\setup.exe` is
  // refused as leaving the update folder.
  const DownloadCase cases[] = {
      {"an NSIS installer", "MZ\x90setup", "MZ\x90setup"},
      {"a Windows Installer package", msi, msi},
      {"a zip with installers",
       make_zip({{"docs/", ""},
                 {"readme.txt", "hi"},
                 {"docs/Keyvane_0.2.0_x64-setup.EXE", "MZfirst"},
                 {"Keyvane.msi", msi}}),
       "MZfirst"},
      {"a zip with a package first", make_zip({{"Keyvane.msi", msi}, {"setup.exe", "MZ"}}), msi},
      {"an AppImage", elf + "new", std::unexpected("invalid updater binary format")},
      {"a zip without an installer",
       make_zip({{"readme.txt", "MZ"}, {"Keyvane.AppImage", elf}, {"setup.exe/", ""}}),
       std::unexpected("binary for the current target not found in the archive")},
      {"a zip whose .exe is no program", make_zip({{"setup.exe", "@echo off\r\n"}}),
       std::unexpected("invalid updater binary format")},
      {"a zip that would escape", make_zip({{"..\\setup.exe", "MZ"}}),
       std::unexpected("The update archive was refused: its entry `..\\setup.exe` would be "
                       "written outside the update folder")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(program_in_download(c.download), c.program) << c.what;
  }
}
#endif

TEST(InstallerCommand, QuotesArgumentsTheWayWindowsReadsThem) {
  // Backslashes are doubled only in front of a quote. In `back\"quote` the one backslash becomes
  // two and a third escapes the quote. `C:\Program Files\` needs quotes for its blank, so its last
  // backslash is doubled before the closing quote, while `C:\path\` stays bare and unchanged. An
  // empty argument becomes a pair of quotes, or it would vanish from the command line.
  const struct {
    std::string_view argument;
    std::string_view quoted;
  } cases[] = {
      {"plain", "plain"},
      {"", "\"\""},
      {"two words", "\"two words\""},
      {"tab\there", "\"tab\there\""},
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},
      {"C:\\path\\", "C:\\path\\"},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\\"quote", "\"back\\\\\\\"quote\""},
      {"a\\\\b c", "\"a\\\\b c\""},
      {"--flag=ünï", "--flag=ünï"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote_windows_argument(c.argument), c.quoted) << c.argument;
  }
}

TEST(InstallerCommand, NsisParametersPerMode) {
  const std::vector<std::string> args = {"--open", "My Song.txt"};
  const std::vector<std::string> none;
  const std::vector<std::string> extra = {"/D=C:\\Keyvane"};
  // `/ARGS` is written even when no arguments follow it.
  EXPECT_EQ(nsis_parameters(InstallMode::kPassive, none, none), "/P /R /UPDATE /ARGS");
  EXPECT_EQ(nsis_parameters(InstallMode::kPassive, args, none),
            "/P /R /UPDATE /ARGS --open \"My Song.txt\"");
  // The extra installer arguments come last, after the program's own.
  EXPECT_EQ(nsis_parameters(InstallMode::kQuiet, args, extra),
            "/S /R /UPDATE /ARGS --open \"My Song.txt\" /D=C:\\Keyvane");
  // The basic mode has neither `/P` nor `/S`, and no `/R` either.
  EXPECT_EQ(nsis_parameters(InstallMode::kBasicUi, none, extra), "/UPDATE /ARGS /D=C:\\Keyvane");
}

TEST(InstallerCommand, MsiexecCommandPerMode) {
  const std::vector<std::string> none;
  const std::vector<std::string> args = {"--open", "My \"Song\".txt"};
  EXPECT_EQ(
      msiexec_command("C:\\Windows", "C:\\Temp\\Keyvane-0.2.0-ab12\\Keyvane.msi",
                      InstallMode::kPassive, none, none),
      (InstallerCommand{"C:\\Windows\\System32\\msiexec.exe",
                        "/i C:\\Temp\\Keyvane-0.2.0-ab12\\Keyvane.msi /passive /promptrestart "
                        "AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\""}));
  // Without a Windows folder the bare program name is used. The launch arguments are quoted twice:
  // `My "Song".txt` first becomes `"My \"Song\".txt"`, then each quote in it is doubled because
  // the whole text stands inside the quotes of LAUNCHAPPARGS. The extra argument goes before
  // AUTOLAUNCHAPP, and the path is quoted only because it has a blank.
  EXPECT_EQ(msiexec_command(std::nullopt, "C:\\My Temp\\Keyvane.msi", InstallMode::kQuiet, args,
                            std::vector<std::string>{"TARGETDIR=C:\\K"}),
            (InstallerCommand{"msiexec.exe",
                              "/i \"C:\\My Temp\\Keyvane.msi\" /quiet /promptrestart "
                              "TARGETDIR=C:\\K AUTOLAUNCHAPP=True "
                              "LAUNCHAPPARGS=\"--open \"\"My \\\"\"Song\\\"\".txt\"\"\""}));
  EXPECT_EQ(msiexec_command("D:\\Win", "k.msi", InstallMode::kBasicUi, none, none).parameters,
            "/i k.msi /qb+ /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"");
}

}  // namespace
}  // namespace keyvane::updater
