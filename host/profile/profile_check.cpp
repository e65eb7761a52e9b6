/*
 * Finds out whether the folder can be saved to by doing a real write there. The filesystem calls
 * report through an error_code and the stdio calls through errno, so failure() has a form for
 * each, and both build the same kind of text.
 */
#include "profile/profile_check.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace keyvane::profile {
namespace {

constexpr const char* kProbeName = ".keyvane-write-check";
// More than one block's worth of nothing much, so a full disk shows.
constexpr std::size_t kProbeSize = 8192;

std::string failure(const std::filesystem::path& folder, int error) {
  return folder.string() + ": " + std::generic_category().message(error);
}

std::string failure(const std::filesystem::path& folder, const std::error_code& error) {
  return folder.string() + ": " + error.message();
}

}  // namespace

std::expected<void, std::string> check_profile_writable(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    return std::unexpected(failure(folder, error));
  }
  if (!std::filesystem::is_directory(folder, error)) {
    // is_directory can be false with no error set, when the path is another kind of file; ENOTDIR
    // then supplies the reason.
    return std::unexpected(failure(folder, error ? error.value() : ENOTDIR));
  }
  const std::filesystem::path probe = folder / kProbeName;
  errno = 0;
  std::FILE* file = std::fopen(probe.string().c_str(), "wb");
  if (file == nullptr) {
    return std::unexpected(failure(folder, errno != 0 ? errno : EACCES));
  }
  const std::string filler(kProbeSize, '\0');
  const bool written =
      std::fwrite(filler.data(), 1, filler.size(), file) == filler.size() && std::fflush(file) == 0;
  // Saved at once, since fclose and remove may overwrite errno.
  const int write_error = errno;
  const bool closed = std::fclose(file) == 0;
  const int close_error = errno;
  // Comes before the results are judged, so the probe is cleaned up after a failed write too; a
  // write or close failure is reported ahead of a failed removal.
  std::filesystem::remove(probe, error);
  if (!written || !closed) {
    const int reason = !written ? write_error : close_error;
    return std::unexpected(failure(folder, reason != 0 ? reason : EIO));
  }
  if (error) {
    return std::unexpected(failure(folder, error));
  }
  return {};
}

}  // namespace keyvane::profile
