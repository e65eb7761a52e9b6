#pragma once

// COM objects of our own implementing SDK interfaces. mingw-w64 has WRL's ComPtr but not its
// implements.h, so reference counting and QueryInterface are written here once.

#include <windows.h>
// windows.h first: the SDK's header builds on its COM types.
#include <WebView2.h>
#include <wrl/client.h>

#include <atomic>
#include <tuple>
#include <utility>

#include "platform/webview2/com_adopt.hpp"

// __uuidof (and with it ComPtr::As) for the SDK's interfaces: mingw-w64 reads the IID from a
// specialisation the MIDL header does not declare, so each interface used is named here.
#define KEYVANE_WEBVIEW2_UUIDOF(Interface)         \
  template <>                                      \
  inline const GUID& __mingw_uuidof<Interface>() { \
    return IID_##Interface;                        \
  }

KEYVANE_WEBVIEW2_UUIDOF(ICoreWebView2EnvironmentOptions)
KEYVANE_WEBVIEW2_UUIDOF(ICoreWebView2EnvironmentOptions4)
KEYVANE_WEBVIEW2_UUIDOF(ICoreWebView2CustomSchemeRegistration)
KEYVANE_WEBVIEW2_UUIDOF(ICoreWebView2Environment)
// The handlers the window shell registers.
KEYVANE_WEBVIEW2_UUIDOF(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler)
KEYVANE_WEBVIEW2_UUIDOF(ICoreWebView2ContentLoadingEventHandler)
KEYVANE_WEBVIEW2_UUIDOF(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler)
KEYVANE_WEBVIEW2_UUIDOF(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler)
KEYVANE_WEBVIEW2_UUIDOF(ICoreWebView2ExecuteScriptCompletedHandler)
KEYVANE_WEBVIEW2_UUIDOF(ICoreWebView2NavigationStartingEventHandler)
KEYVANE_WEBVIEW2_UUIDOF(ICoreWebView2NewWindowRequestedEventHandler)
KEYVANE_WEBVIEW2_UUIDOF(ICoreWebView2ProcessFailedEventHandler)
KEYVANE_WEBVIEW2_UUIDOF(ICoreWebView2WebMessageReceivedEventHandler)
KEYVANE_WEBVIEW2_UUIDOF(ICoreWebView2WebResourceRequestedEventHandler)

namespace keyvane::platform::webview2 {

// Implements IUnknown for the listed interfaces (all derived from IUnknown); IUnknown itself
// answers with the first one. Objects start with one reference, which make_com hands over.
template <typename... Interfaces>
class ComObject : public Interfaces... {
 public:
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) {
      return E_POINTER;
    }
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = static_cast<IUnknown*>(static_cast<First*>(this));
    } else {
      (answer<Interfaces>(iid, out) || ...);
    }
    if (*out == nullptr) {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }

  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }

  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) {
      delete this;
    }
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;

 private:
  using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

  template <typename Interface>
  bool answer(REFIID iid, void** out) {
    if (!IsEqualIID(iid, __uuidof(Interface))) {
      return false;
    }
    *out = static_cast<Interface*>(this);
    return true;
  }

  std::atomic<ULONG> references_{1};
};

// A new object of ours, owned by the returned pointer.
template <typename Object, typename... Args>
Microsoft::WRL::ComPtr<Object> make_com(Args&&... args) {
  return adopt(new Object(std::forward<Args>(args)...));
}

}  // namespace keyvane::platform::webview2
