// Self-installation on Linux: the verified AppImage replaces the AppImage this process runs
// from, and the new one is started with the program's arguments. Every other installation is
// left to its package manager.

#include "platform/linux/appimage.hpp"
#include "platform/self_installer.hpp"

namespace keyvane::platform {
namespace {

std::unexpected<InstallFailure> system_failure(std::string detail) {
  return std::unexpected(
      InstallFailure{.kind = InstallFailure::Kind::kSystem, .detail = std::move(detail)});
}

class AppImageInstaller final : public SelfInstaller {
 public:
  explicit AppImageInstaller(std::vector<std::string> arguments)
      : arguments_(std::move(arguments)) {}

  std::expected<UpdateRoute, InstallFailure> update_route() const override {
    auto image = appimage::running_appimage(appimage::this_launch());
    if (!image) {
      return UpdateRoute::kPackageManager;
    }
    if (auto replaceable = appimage::can_replace(*image); !replaceable) {
      return system_failure(std::move(replaceable.error()));
    }
    return UpdateRoute::kSelf;
  }

  std::expected<void, InstallFailure> install(std::string_view program,
                                              std::string_view /*version*/) override {
    auto target = appimage::running_appimage(appimage::this_launch());
    if (!target) {
      return std::unexpected(InstallFailure{.kind = InstallFailure::Kind::kNotSelfUpdating});
    }
    if (auto replaced = appimage::replace_atomically(*target, program); !replaced) {
      return system_failure(std::move(replaced.error()));
    }
    if (auto started = appimage::start_detached(*target, arguments_); !started) {
      return system_failure(std::move(started.error()));
    }
    return {};
  }

 private:
  std::vector<std::string> arguments_;
};

}  // namespace

std::unique_ptr<SelfInstaller> make_self_installer(std::vector<std::string> program_arguments) {
  return std::make_unique<AppImageInstaller>(std::move(program_arguments));
}

}  // namespace keyvane::platform
