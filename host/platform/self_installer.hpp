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

// Why the program was not replaced; the updater words it.
struct InstallFailure {
  enum class Kind {
    kNotSelfUpdating,  // this installation belongs to a package manager
    kSystem,           // `detail`: the operating system's description
  };
  Kind kind = Kind::kSystem;
  std::string detail{};

  bool operator==(const InstallFailure&) const = default;
};

// Puts a verified program in place of the running one and starts it; the caller then ends the
// program. It knows nothing of archives or signatures: the updater hands it the program itself.
class SelfInstaller {
 public:
  virtual ~SelfInstaller() = default;

  // How this installation is updated: by itself, or by the package manager that installed
  // it. A failure when it would update itself but cannot (its file cannot be replaced).
  virtual std::expected<UpdateRoute, InstallFailure> update_route() const = 0;

  // `program` has passed the signature check and is this platform's program file (Windows:
  // its installer) of `version`, the offered version. Nothing of the running program changes
  // on failure.
  virtual std::expected<void, InstallFailure> install(std::string_view program,
                                                      std::string_view version) = 0;
};

// The installer of the platform this executable is built for. The program's arguments (its
// own path left out) go to the program started after the update.
std::unique_ptr<SelfInstaller> make_self_installer(std::vector<std::string> program_arguments);

}  // namespace keyvane::platform
