#pragma once

#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <utility>

#include "platform/webview2/com_adopt.hpp"

namespace keyvane::platform::webview2 {

// A COM object for one of the SDK's single-method handler interfaces, calling a C++ function.
// mingw-w64 has ComPtr but not WRL's Callback, hence this small one of ours.
template <typename Interface, typename Method = decltype(&Interface::Invoke)>
class ComCallback;

template <typename Interface, typename... Args>
class ComCallback<Interface, HRESULT (Interface::*)(Args...)> final : public Interface {
 public:
  using Function = std::function<HRESULT(Args...)>;

  static Microsoft::WRL::ComPtr<Interface> make(const IID& iid, Function function) {
    return adopt<Interface>(new ComCallback(iid, std::move(function)));
  }

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) {
      return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      delete this;
    }
    return left;
  }

 private:
  ComCallback(const IID& iid, Function function) : iid_(iid), function_(std::move(function)) {}
  ~ComCallback() = default;

  IID iid_;
  Function function_;
  std::atomic<ULONG> references_{1};
};

}  // namespace keyvane::platform::webview2
