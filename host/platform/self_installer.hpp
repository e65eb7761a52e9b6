#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace keyvane::platform {

enum class UpdateRoute {
  kSelf,            // the program replaces its own file
  kPackageManager,  // the system's package manager brings new versions
};

// Puts a verified update in place of the running program and starts the new one; the caller
// then ends the program.
class SelfInstaller {
 public:
  virtual ~SelfInstaller() = default;

  // How this installation is updated: by itself, or by the package manager that installed
  // it. The reason when it would update itself but cannot (its file cannot be replaced).
  virtual std::expected<UpdateRoute, std::string> update_route() const = 0;

  // `bytes` have passed the signature check; `version` is the offered version in normal form
  // (letters, digits, '.', '-', '+'). Nothing of the running program changes on failure.
  virtual std::expected<void, std::string> install(std::string_view bytes,
                                                   std::string_view version) = 0;
};

// The installer of the platform this executable is built for. The program's arguments (its
// own path left out) go to the program started after the update.
std::unique_ptr<SelfInstaller> make_self_installer(std::vector<std::string> program_arguments);

}  // namespace keyvane::platform
