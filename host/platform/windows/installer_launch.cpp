// Self-installation on Windows: the verified installer is saved into a new user-only folder
// named after the product and the version, started through the shell in passive mode with the
// running program's arguments, and the program then ends so the installer can replace it.
// Installations are per user, so the program always updates itself.

#include <windows.h>
// After windows.h.
#include <shellapi.h>

#include <cstdlib>
#include <optional>

#include "platform/private_folder.hpp"
#include "platform/self_installer.hpp"
#include "platform/windows/installer_command.hpp"
#include "platform/windows/windows_text.hpp"

namespace keyvane::platform {
namespace {

using namespace std::string_view_literals;

std::unexpected<InstallFailure> system_failure(std::string detail) {
  return std::unexpected(
      InstallFailure{.kind = InstallFailure::Kind::kSystem, .detail = std::move(detail)});
}

std::optional<std::string> environment(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) {
    return std::nullopt;
  }
  std::wstring value(size, L'\0');
  value.resize(GetEnvironmentVariableW(name, value.data(), size));
  return windows::to_utf8(value);
}

class WindowsInstaller final : public SelfInstaller {
 public:
  explicit WindowsInstaller(std::vector<std::string> arguments)
      : arguments_(std::move(arguments)) {}

  std::expected<UpdateRoute, InstallFailure> update_route() const override {
    return UpdateRoute::kSelf;
  }

  std::expected<void, InstallFailure> install(std::string_view installer,
                                              std::string_view version) override {
    const bool msi = installer.starts_with("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv);
    if (!msi && !installer.starts_with("MZ"sv)) {
      return system_failure("invalid updater binary format");
    }
    const std::string name = "Keyvane-" + std::string(version);
    auto folder = PrivateFolder::create(name);
    if (!folder) {
      return system_failure(std::move(folder.error()));
    }
    const std::string file = name + (msi ? ".msi" : ".exe");
    if (auto written = folder->write_file(file, installer); !written) {
      folder->remove();
      return system_failure(std::move(written.error()));
    }
    const std::string path = folder->path() + "\\" + file;
    const std::vector<std::string> none;
    windows::InstallerCommand command;
    if (msi) {
      const auto system_root = environment(L"SYSTEMROOT");
      command = windows::msiexec_command(system_root, path, windows::InstallMode::kPassive,
                                         arguments_, none);
    } else {
      command = {
          .program = path,
          .parameters = windows::nsis_parameters(windows::InstallMode::kPassive, arguments_, none)};
    }
    const std::wstring program = windows::to_wide(command.program);
    const std::wstring parameters = windows::to_wide(command.parameters);
    // Values above 32 mean started. A failure is reported rather than ending the program with
    // nothing to replace it.
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", program.c_str(), parameters.c_str(), nullptr, SW_SHOW));
    if (result <= 32) {
      const DWORD error = GetLastError();
      folder->remove();
      return system_failure("cannot start " + command.program + ": " +
                            windows::system_message(error));
    }
    return {};
  }

 private:
  std::vector<std::string> arguments_;
};

}  // namespace

std::unique_ptr<SelfInstaller> make_self_installer(std::vector<std::string> program_arguments) {
  return std::make_unique<WindowsInstaller>(std::move(program_arguments));
}

}  // namespace keyvane::platform
