#include "updater/update_package.hpp"

#include <array>
#include <optional>
#include <string_view>

#include "updater/failure_texts.hpp"
#include "updater/installer_kind.hpp"
#include "updater/update_texts.hpp"
#include "updater/zip_archive.hpp"

namespace keyvane::updater {
namespace {

#ifdef _WIN32
// An NSIS installer or a Windows Installer package, which the installer launch tells apart.
constexpr std::array<std::string_view, 2> kProgramExtensions = {"exe", "msi"};
bool is_program(InstallerKind kind) {
  return kind == InstallerKind::kNsis || kind == InstallerKind::kMsi;
}
#else
constexpr std::array<std::string_view, 1> kProgramExtensions = {"AppImage"};
bool is_program(InstallerKind kind) {
  return kind == InstallerKind::kElf;
}
#endif

// Unpacked in memory: only the one program is kept, and nothing touches the disk before the
// self-installer writes it beside the running one.
std::expected<std::string, std::string> program_in_zip(std::string_view archive) {
  std::optional<std::string> program;
  const ArchiveTarget target{
      .make_folder = [](std::string_view) { return std::expected<void, std::string>(); },
      .write_file =
          [&](std::string_view name, std::string_view bytes) {
            if (!program && has_extension(name, kProgramExtensions)) {
              program.emplace(bytes);
            }
            return std::expected<void, std::string>();
          },
  };
  if (auto unpacked = extract_zip(archive, target, kMaxUnpackedBytes); !unpacked) {
    return std::unexpected(text_of(unpacked.error()));
  }
  if (!program) {
    return std::unexpected(std::string(texts::kNoBinaryInArchive));
  }
  return std::move(*program);
}

}  // namespace

std::expected<std::string, std::string> program_in_download(std::string download) {
  const InstallerKind kind = detect_installer(download);
  if (is_program(kind)) {
    return download;
  }
  if (kind != InstallerKind::kZip) {
    return std::unexpected(std::string(texts::kInvalidUpdaterBinary));
  }
  auto program = program_in_zip(download);
  // Named like a program but something else inside: never handed on.
  if (program && !is_program(detect_installer(*program))) {
    return std::unexpected(std::string(texts::kInvalidUpdaterBinary));
  }
  return program;
}

}  // namespace keyvane::updater
