// Self-installation on Linux: the verified AppImage (or the AppImage inside a verified zip)
// replaces the AppImage this process runs from, and the new one is started with the program's
// arguments. Every other installation is left to its package manager.

#include <fstream>
#include <iterator>
#include <optional>

#include "bridge/error_texts.hpp"
#include "platform/linux/appimage.hpp"
#include "platform/private_folder.hpp"
#include "platform/self_installer.hpp"
#include "updater/installer_kind.hpp"
#include "updater/zip_archive.hpp"

namespace keyvane::platform {
namespace {

namespace texts = bridge::texts;

constexpr std::uint64_t kMaxUnpackedBytes = std::uint64_t{512} << 20;
constexpr std::string_view kAppImageExtensions[] = {"AppImage"};

std::expected<std::string, std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    return std::unexpected("cannot read " + path);
  }
  return bytes;
}

// The AppImage inside a zip, unpacked into a private folder that goes again afterwards.
std::expected<std::string, std::string> appimage_from_zip(std::string_view archive,
                                                          std::string_view version) {
  auto folder = PrivateFolder::create("Keyvane-" + std::string(version));
  if (!folder) {
    return std::unexpected(folder.error());
  }
  const updater::ArchiveTarget target{
      .make_folder = [&](std::string_view name) { return folder->make_folder(name); },
      .write_file = [&](std::string_view name,
                        std::string_view bytes) { return folder->write_file(name, bytes); },
  };
  std::expected<std::string, std::string> image = std::unexpected(std::string());
  if (auto names = updater::extract_zip(archive, target, kMaxUnpackedBytes); !names) {
    image = std::unexpected(names.error());
  } else if (auto name = updater::first_with_extension(*names, kAppImageExtensions); !name) {
    image = std::unexpected(std::string(texts::kNoBinaryInArchive));
  } else {
    image = read_file(folder->path() + "/" + *name);
  }
  folder->remove();
  return image;
}

class AppImageInstaller final : public SelfInstaller {
 public:
  explicit AppImageInstaller(std::vector<std::string> arguments)
      : arguments_(std::move(arguments)) {}

  std::expected<UpdateRoute, std::string> update_route() const override {
    auto image = appimage::running_appimage(appimage::this_launch());
    if (!image) {
      return UpdateRoute::kPackageManager;
    }
    if (auto replaceable = appimage::can_replace(*image); !replaceable) {
      return std::unexpected(replaceable.error());
    }
    return UpdateRoute::kSelf;
  }

  std::expected<void, std::string> install(std::string_view bytes,
                                           std::string_view version) override {
    auto target = appimage::running_appimage(appimage::this_launch());
    if (!target) {
      return std::unexpected(target.error());
    }
    std::optional<std::string> unpacked;
    switch (updater::detect_installer(bytes)) {
      case updater::InstallerKind::kElf:
        break;
      case updater::InstallerKind::kZip: {
        auto image = appimage_from_zip(bytes, version);
        if (!image) {
          return std::unexpected(image.error());
        }
        unpacked = std::move(*image);
        bytes = *unpacked;
        if (updater::detect_installer(bytes) != updater::InstallerKind::kElf) {
          return std::unexpected(std::string(texts::kInvalidUpdaterBinary));
        }
        break;
      }
      default:
        return std::unexpected(std::string(texts::kInvalidUpdaterBinary));
    }
    if (auto replaced = appimage::replace_atomically(*target, bytes); !replaced) {
      return replaced;
    }
    return appimage::start_detached(*target, arguments_);
  }

 private:
  std::vector<std::string> arguments_;
};

}  // namespace

std::unique_ptr<SelfInstaller> make_self_installer(std::vector<std::string> program_arguments) {
  return std::make_unique<AppImageInstaller>(std::move(program_arguments));
}

}  // namespace keyvane::platform
