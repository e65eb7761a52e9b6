// Linux URL opener: hands the URL to xdg-open, which picks the user's browser or mail program.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include "platform/url_opener.hpp"

extern char** environ;

namespace keyvane::platform {
namespace {

class XdgUrlOpener final : public UrlOpener {
 public:
  std::expected<void, std::string> open(std::string_view url) override {
    // An argument vector, never a shell: the URL reaches xdg-open as one argument verbatim.
    std::string program = "xdg-open";
    std::string argument(url);
    char* argv[] = {program.data(), argument.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    posix_spawnattr_setsigmask(&attributes, &no_signals);
    // Its own session: the program it starts does not end with this one.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);

    pid_t pid = 0;
    const int error = posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
      return std::unexpected(std::string(std::strerror(error)));
    }
    // Reap it without holding up the caller: xdg-open may wait for the program it starts.
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
      }
    }).detach();
    return {};
  }
};

}  // namespace

std::unique_ptr<UrlOpener> make_url_opener() {
  return std::make_unique<XdgUrlOpener>();
}

}  // namespace keyvane::platform
