/*
 * Builds the Windows permissions that keep a file or folder to the current user, and applies the
 * same rule to objects that already exist. The factory copies the user's SID out of the process
 * token, builds a one-entry ACL from it, then wires descriptor and attributes to those buffers.
 * For an existing path, the DACL is read, filtered down to the user's entries and written back if
 * something has to change. The object points into itself, so each move must rewire it.
 */
#include "platform/windows/owner_only_security.hpp"

#include <aclapi.h>

#include <memory>

#include "platform/windows/windows_text.hpp"

namespace keyvane::platform::windows {
namespace {

// Files and subfolders made inside both receive the entry.
constexpr BYTE kInheritedByContents = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;

std::unexpected<std::string> failure(std::string_view what, DWORD code) {
  return std::unexpected(std::string(what) + ": " + system_message(code));
}

// GetNamedSecurityInfoW allocates its descriptor with LocalAlloc, so LocalFree must release it.
struct LocalFreer {
  void operator()(void* memory) const { LocalFree(memory); }
};

}  // namespace

std::expected<OwnerOnlySecurity, std::string> OwnerOnlySecurity::for_current_user() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    return failure("cannot read this process's user", GetLastError());
  }
  DWORD size = 0;
  // This call is expected to fail: it reports the needed size. If it leaves zero, the second call
  // fails and its error is returned.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<BYTE> token_user(size);
  const bool read = GetTokenInformation(token, TokenUser, token_user.data(), size, &size);
  // Saved before CloseHandle, which may overwrite the thread's error code.
  const DWORD read_error = GetLastError();
  CloseHandle(token);
  if (!read) {
    return failure("cannot read this process's user", read_error);
  }
  const PSID sid = reinterpret_cast<TOKEN_USER*>(token_user.data())->User.Sid;

  OwnerOnlySecurity security;
  // The SID lies inside token_user, which is gone after return, so its bytes are copied.
  security.user_.resize(GetLengthSid(sid));
  CopySid(static_cast<DWORD>(security.user_.size()), security.user_.data(), sid);
  // ACCESS_ALLOWED_ACE already counts the SID's first four bytes, so this leaves four spare: a
  // 28-byte SID gives 8 + 12 + 28 = 48, of which 44 are used.
  security.acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + security.user_.size());
  auto* acl = reinterpret_cast<ACL*>(security.acl_.data());
  if (!InitializeAcl(acl, static_cast<DWORD>(security.acl_.size()), ACL_REVISION) ||
      !AddAccessAllowedAceEx(acl, ACL_REVISION, kInheritedByContents, FILE_ALL_ACCESS,
                             security.user_.data())) {
    return failure("cannot build the folder's permissions", GetLastError());
  }
  security.point_into_buffers();
  return security;
}

OwnerOnlySecurity::OwnerOnlySecurity(OwnerOnlySecurity&& other) noexcept
    : user_(std::move(other.user_)), acl_(std::move(other.acl_)) {
  // The vectors' heap buffers change hands, but descriptor_ has a new address, so copied pointers
  // would lead back into the old object.
  point_into_buffers();
}

// Needs acl_ filled: the descriptor stores its address, not a copy.
void OwnerOnlySecurity::point_into_buffers() {
  InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&descriptor_, TRUE, reinterpret_cast<ACL*>(acl_.data()), FALSE);
  // Protected: the temporary folder's inheritable entries (Administrators, SYSTEM, ...) do not
  // flow into it.
  SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
  attributes_ = {.nLength = sizeof(SECURITY_ATTRIBUTES),
                 .lpSecurityDescriptor = &descriptor_,
                 .bInheritHandle = FALSE};
}

OwnerOnlySecurity::ClosedAcl OwnerOnlySecurity::without_others(const ACL* dacl) {
  // A missing DACL grants everyone everything.
  if (dacl == nullptr) {
    return {.acl = acl_, .others = true};
  }
  // The user's own entries, allowed and denied, as they are (no longer marked inherited): never
  // larger than the entries they come from.
  ClosedAcl closed{.acl = std::vector<BYTE>(sizeof(ACL) + dacl->AclSize), .others = false};
  auto* acl = reinterpret_cast<ACL*>(closed.acl.data());
  InitializeAcl(acl, static_cast<DWORD>(closed.acl.size()), ACL_REVISION);
  bool own = false;
  for (DWORD i = 0; i < dacl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(const_cast<ACL*>(dacl), i, &entry)) {
      continue;
    }
    auto* header = static_cast<ACE_HEADER*>(entry);
    const bool allowed = header->AceType == ACCESS_ALLOWED_ACE_TYPE;
    const bool denied = header->AceType == ACCESS_DENIED_ACE_TYPE;
    // Allowed and denied entries share one layout, so one cast serves both. Entries of other types
    // count as someone else's and are dropped.
    PSID sid = allowed || denied ? &static_cast<ACCESS_ALLOWED_ACE*>(entry)->SidStart : nullptr;
    if (sid == nullptr || !EqualSid(sid, user())) {
      closed.others = true;
      continue;
    }
    // Kept entries are appended in their original order, which matters because access checks read
    // them in sequence.
    own = true;
    const DWORD mask = static_cast<ACCESS_ALLOWED_ACE*>(entry)->Mask;
    // For example, 0x13 (both inherit flags plus inherited) becomes 0x03.
    const BYTE flags = header->AceFlags & static_cast<BYTE>(~INHERITED_ACE);
    if (allowed) {
      AddAccessAllowedAceEx(acl, ACL_REVISION, flags, mask, sid);
    } else {
      AddAccessDeniedAceEx(acl, ACL_REVISION, flags, mask, sid);
    }
  }
  // Without an entry of the user's own, the user had access through a group or the owner's
  // rights: full control keeps it.
  if (!own) {
    // Reporting others forces the write even when the DACL was empty.
    return {.acl = acl_, .others = true};
  }
  return closed;
}

std::expected<void, std::string> OwnerOnlySecurity::close_to_others(const std::wstring& path) {
  PSID owner = nullptr;
  ACL* dacl = nullptr;
  PSECURITY_DESCRIPTOR found = nullptr;
  if (const DWORD error = GetNamedSecurityInfoW(
          path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
          &owner, nullptr, &dacl, nullptr, &found);
      error != ERROR_SUCCESS) {
    return failure("cannot read the permissions of " + to_utf8(path), error);
  }
  // Owner and dacl point into this block, so it must outlive their use.
  const std::unique_ptr<void, LocalFreer> release(found);
  if (owner == nullptr || !EqualSid(owner, user())) {
    return {};
  }
  // Stays zero if the query fails, which reads as unprotected and leads to a rewrite.
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(found, &control, &revision);
  ClosedAcl closed = without_others(dacl);
  // Both conditions matter: a DACL without foreign entries could still inherit some from its
  // parent later.
  if (!closed.others && (control & SE_DACL_PROTECTED) != 0) {
    return {};
  }
  if (const DWORD error = SetNamedSecurityInfoW(
          const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
          reinterpret_cast<ACL*>(closed.acl.data()), nullptr);
      error != ERROR_SUCCESS) {
    return failure("cannot close " + to_utf8(path) + " to other users", error);
  }
  return {};
}

}  // namespace keyvane::platform::windows
