/*
 * Turns a list of strings into the null-terminated array that posix_spawn expects, sets up the
 * child's descriptors, signal mask and session, and returns its pid or an error number.
 */
#include "platform/linux/detached_process.hpp"

#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace keyvane::platform {

std::expected<pid_t, int> spawn_detached(const std::vector<std::string>& argv,
                                         ProgramLookup lookup) {
  if (argv.empty()) {
    return std::unexpected(EINVAL);
  }
  // The array needs writable char pointers, so it points into this copy, which must stay unchanged
  // until the spawn returns.
  std::vector<std::string> strings = argv;
  std::vector<char*> pointers;
  for (std::string& argument : strings) {
    pointers.push_back(argument.data());
  }
  pointers.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t no_signals;
  sigemptyset(&no_signals);
  // A signal mask survives exec, so the child would otherwise keep the calling thread's; it
  // applies only with the SETSIGMASK flag below.
  posix_spawnattr_setsigmask(&attributes, &no_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);

  pid_t pid = 0;
  const char* program = strings.front().c_str();
  // Both calls return the error number instead of setting errno.
  const int error =
      lookup == ProgramLookup::kSearchPath
          ? posix_spawnp(&pid, program, &actions, &attributes, pointers.data(), environ)
          : posix_spawn(&pid, program, &actions, &attributes, pointers.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    return std::unexpected(error);
  }
  return pid;
}

}  // namespace keyvane::platform
