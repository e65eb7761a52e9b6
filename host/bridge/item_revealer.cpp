/*
 * Reveals a file only if its path matches, character for character, one that was allowed earlier
 * and still names a plain file.
 */
#include "bridge/item_revealer.hpp"

#include <filesystem>
#include <system_error>

#include "bridge/error_texts.hpp"

namespace keyvane::bridge {

void ItemRevealer::allow(std::string path) {
  std::lock_guard lock(mutex_);
  allowed_.insert(std::move(path));
}

void ItemRevealer::reveal(std::string_view path, Done done) {
  // The lock covers just the lookup, so neither callback runs under it.
  bool allowed = false;
  {
    std::lock_guard lock(mutex_);
    allowed = allowed_.contains(path);
  }
  if (!allowed) {
    done(std::unexpected(texts::not_allowed_to_reveal(path)));
    return;
  }
  // Still the plain file that was written, not something put in its place since.
  std::error_code error;
  // symlink_status doesn't follow links, so a link at this path is refused; a missing file or a
  // failed query isn't a regular file either, which is why `error` goes unread.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error))) {
    done(std::unexpected(texts::failed_to_reveal(path, "the file is no longer there")));
    return;
  }
  system_reveal_(std::string(path), [path = std::string(path), done](auto revealed) {
    if (!revealed) {
      done(std::unexpected(texts::failed_to_reveal(path, revealed.error())));
      return;
    }
    done({});
  });
}

}  // namespace keyvane::bridge
