#pragma once

#include <functional>
#include <utility>

#include "platform/webview2/com_object.hpp"

namespace keyvane::platform::webview2 {

// A COM object for one of the SDK's single-method handler interfaces, calling a C++ function.
// mingw-w64 has ComPtr but not WRL's Callback, hence this small one of ours.
template <typename Interface, typename Method = decltype(&Interface::Invoke)>
class ComCallback;

template <typename Interface, typename... Args>
class ComCallback<Interface, HRESULT (Interface::*)(Args...)> final : public ComObject<Interface> {
 public:
  using Function = std::function<HRESULT(Args...)>;

  static Microsoft::WRL::ComPtr<Interface> make(Function function) {
    return make_com<ComCallback>(std::move(function));
  }

  explicit ComCallback(Function function) : function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  Function function_;
};

}  // namespace keyvane::platform::webview2
