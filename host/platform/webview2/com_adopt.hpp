#pragma once

#include <wrl/client.h>

namespace keyvane::platform::webview2 {

// A smart pointer that takes over the one reference a new object, or an object a system call
// made, comes with. mingw-w64's ComPtr::Attach adds a reference of its own, unlike WRL's, so
// the pointer is set through its address instead.
template <typename Interface>
Microsoft::WRL::ComPtr<Interface> adopt(Interface* object) {
  Microsoft::WRL::ComPtr<Interface> owner;
  *owner.GetAddressOf() = object;
  return owner;
}

}  // namespace keyvane::platform::webview2
