#pragma once

#include <windows.h>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace keyvane::platform::windows {

// A security descriptor whose DACL grants the current user alone full control (inherited by
// what is created inside) and is protected from the parent's inheritable entries.
class OwnerOnlySecurity {
 public:
  static std::expected<OwnerOnlySecurity, std::string> for_current_user();

  OwnerOnlySecurity(OwnerOnlySecurity&& other) noexcept;
  OwnerOnlySecurity(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(const OwnerOnlySecurity&) = delete;
  OwnerOnlySecurity& operator=(OwnerOnlySecurity&&) = delete;
  ~OwnerOnlySecurity() = default;

  // For CreateDirectoryW and CreateFileW.
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }
  PSID user() { return user_.data(); }

  // An existing object of this user's: its DACL keeps the user's own entries, loses everyone
  // else's and stops inheriting. Objects owned by another account are left as they are.
  std::expected<void, std::string> close_to_others(const std::wstring& path);

  // What close_to_others sets: the user's own entries of `dacl` (or full control when it
  // has none), and whether anyone else's were dropped.
  struct ClosedAcl {
    std::vector<BYTE> acl;
    bool others = false;
  };
  ClosedAcl without_others(const ACL* dacl);

 private:
  OwnerOnlySecurity() = default;
  void point_into_buffers();

  std::vector<BYTE> user_;
  std::vector<BYTE> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace keyvane::platform::windows
