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

constexpr std::array<std::string_view, 1> kProgramExtensions = {"AppImage"};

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
  switch (detect_installer(download)) {
    case InstallerKind::kElf:
      return download;
    case InstallerKind::kZip: {
      auto program = program_in_zip(download);
      if (program && detect_installer(*program) != InstallerKind::kElf) {
        return std::unexpected(std::string(texts::kInvalidUpdaterBinary));
      }
      return program;
    }
    default:
      return std::unexpected(std::string(texts::kInvalidUpdaterBinary));
  }
}

}  // namespace keyvane::updater
