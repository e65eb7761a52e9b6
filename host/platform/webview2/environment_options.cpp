/*
 * Implements the SDK's option interfaces as plain property holders, which WebView2 reads through
 * the getters while it creates an environment. Reference counting and QueryInterface come from
 * ComObject. Getters hand out copies in COM task memory or counted references, so the caller never
 * frees the members themselves, and setters keep copies or references of their own.
 * make_environment_options ties the two classes together by putting one scheme registration into
 * the options.
 */
#include "platform/webview2/environment_options.hpp"

#include <objbase.h>

#include <cstring>
#include <utility>

#include "platform/webview2/com_object.hpp"

namespace keyvane::platform::webview2 {

namespace {

using Microsoft::WRL::ComPtr;

// Strings handed out through the SDK's interfaces are the caller's to free with CoTaskMemFree.
HRESULT copy_out(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  // The terminator is copied too: "keyvane" has 7 characters, so (7 + 1) * 2 = 16 bytes.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (*out == nullptr) {
    return E_OUTOFMEMORY;
  }
  std::memcpy(*out, text.c_str(), bytes);
  return S_OK;
}

// BOOL is an int, so the getters pass their bool members through here to hand out exactly TRUE or
// FALSE.
HRESULT copy_out(bool value, BOOL* out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  *out = value ? TRUE : FALSE;
  return S_OK;
}

// A std::wstring must not be built from a null pointer, so null counts as the empty string.
std::wstring copy_in(LPCWSTR text) {
  return text == nullptr ? std::wstring() : std::wstring(text);
}

// One scheme's registration. The name is fixed at construction, as the interface has a getter but
// no setter for it; the other values can be replaced.
class CustomSchemeRegistration final : public ComObject<ICoreWebView2CustomSchemeRegistration> {
 public:
  explicit CustomSchemeRegistration(SchemeRegistration registration)
      : registration_(std::move(registration)) {}

  HRESULT STDMETHODCALLTYPE get_SchemeName(LPWSTR* out) override {
    return copy_out(registration_.scheme_name, out);
  }
  HRESULT STDMETHODCALLTYPE get_TreatAsSecure(BOOL* out) override {
    return copy_out(registration_.treat_as_secure, out);
  }
  HRESULT STDMETHODCALLTYPE put_TreatAsSecure(BOOL value) override {
    // Any value but zero means true for a BOOL, so it is compared with FALSE and not with TRUE.
    registration_.treat_as_secure = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_HasAuthorityComponent(BOOL* out) override {
    return copy_out(registration_.has_authority_component, out);
  }
  HRESULT STDMETHODCALLTYPE put_HasAuthorityComponent(BOOL value) override {
    registration_.has_authority_component = value != FALSE;
    return S_OK;
  }

  // An array of strings, the array and each string the caller's to free; nothing is handed
  // out when any allocation fails.
  HRESULT STDMETHODCALLTYPE GetAllowedOrigins(UINT32* count, LPWSTR** origins) override {
    if (count == nullptr || origins == nullptr) {
      return E_POINTER;
    }
    *count = 0;
    *origins = nullptr;
    const auto& allowed = registration_.allowed_origins;
    // No origins is a success with a null array, so the caller has nothing to free.
    if (allowed.empty()) {
      return S_OK;
    }
    auto* array = static_cast<LPWSTR*>(CoTaskMemAlloc(allowed.size() * sizeof(LPWSTR)));
    if (array == nullptr) {
      return E_OUTOFMEMORY;
    }
    for (std::size_t i = 0; i < allowed.size(); ++i) {
      if (FAILED(copy_out(allowed[i], &array[i]))) {
        // Entry i was not allocated, so only those before it are freed: a failure at i = 2 frees
        // entries 0 and 1. The outputs still hold zero and null from above.
        for (std::size_t j = 0; j < i; ++j) {
          CoTaskMemFree(array[j]);
        }
        CoTaskMemFree(array);
        return E_OUTOFMEMORY;
      }
    }
    *count = static_cast<UINT32>(allowed.size());
    *origins = array;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetAllowedOrigins(UINT32 count, LPCWSTR* origins) override {
    if (count > 0 && origins == nullptr) {
      return E_POINTER;
    }
    // The new list is built aside and moved in when complete, so the old one stays in place if a
    // copy throws.
    std::vector<std::wstring> allowed;
    for (UINT32 i = 0; i < count; ++i) {
      allowed.push_back(copy_in(origins[i]));
    }
    registration_.allowed_origins = std::move(allowed);
    return S_OK;
  }

 private:
  SchemeRegistration registration_;
};

// Both interfaces are answered by one object with one reference count, so a caller can ask the
// first for the second by QueryInterface and reach the same values. The first in the list is also
// the one that answers for IUnknown.
class EnvironmentOptions final
    : public ComObject<ICoreWebView2EnvironmentOptions, ICoreWebView2EnvironmentOptions4> {
 public:
  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* out) override {
    return copy_out(additional_browser_arguments_, out);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    additional_browser_arguments_ = copy_in(value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* out) override { return copy_out(language_, out); }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = copy_in(value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* out) override {
    return copy_out(target_version_, out);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    target_version_ = copy_in(value);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* out) override {
    return copy_out(single_sign_on_, out);
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL value) override {
    single_sign_on_ = value != FALSE;
    return S_OK;
  }

  // The array is the caller's to free, and each registration in it holds a reference for
  // the caller.
  HRESULT STDMETHODCALLTYPE GetCustomSchemeRegistrations(
      UINT32* count, ICoreWebView2CustomSchemeRegistration*** registrations) override {
    if (count == nullptr || registrations == nullptr) {
      return E_POINTER;
    }
    *count = 0;
    *registrations = nullptr;
    if (schemes_.empty()) {
      return S_OK;
    }
    auto* array = static_cast<ICoreWebView2CustomSchemeRegistration**>(
        CoTaskMemAlloc(schemes_.size() * sizeof(ICoreWebView2CustomSchemeRegistration*)));
    if (array == nullptr) {
      return E_OUTOFMEMORY;
    }
    for (std::size_t i = 0; i < schemes_.size(); ++i) {
      // Get() lends the pointer without counting it; the AddRef is the reference the caller
      // releases. Without it that release would take away the one schemes_ holds.
      array[i] = schemes_[i].Get();
      array[i]->AddRef();
    }
    *count = static_cast<UINT32>(schemes_.size());
    *registrations = array;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE SetCustomSchemeRegistrations(
      UINT32 count, ICoreWebView2CustomSchemeRegistration** registrations) override {
    if (count > 0 && registrations == nullptr) {
      return E_POINTER;
    }
    // Each element takes a reference of its own. When a null entry ends the loop early, the vector
    // releases what it took, and schemes_ keeps its former content.
    std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> schemes;
    for (UINT32 i = 0; i < count; ++i) {
      if (registrations[i] == nullptr) {
        return E_INVALIDARG;
      }
      schemes.emplace_back(registrations[i]);
    }
    schemes_ = std::move(schemes);
    return S_OK;
  }

 private:
  std::wstring additional_browser_arguments_;
  std::wstring language_;
  std::wstring target_version_ = KEYVANE_WEBVIEW2_TARGET_VERSION;
  bool single_sign_on_ = false;
  std::vector<ComPtr<ICoreWebView2CustomSchemeRegistration>> schemes_;
};

}  // namespace

ComPtr<ICoreWebView2CustomSchemeRegistration> make_scheme_registration(
    SchemeRegistration registration) {
  return make_com<CustomSchemeRegistration>(std::move(registration));
}

ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options() {
  auto options = make_com<EnvironmentOptions>();
  // The initialisers must stay in the order in which SchemeRegistration declares its members.
  ComPtr<ICoreWebView2CustomSchemeRegistration> scheme = make_scheme_registration({
      .scheme_name = kSchemeName,
      .treat_as_secure = true,
      .allowed_origins = {kOrigin},
      .has_authority_component = true,
  });
  // The raw pointer is only lent for the call: the options take their own reference, and the local
  // one ends with this function. With a count of 1 and a registration that exists, neither error
  // return of the setter applies.
  ICoreWebView2CustomSchemeRegistration* schemes[] = {scheme.Get()};
  options->SetCustomSchemeRegistrations(1, schemes);
  // The object has two interface bases, and the cast picks the one to return. The new pointer adds
  // a reference before `options` drops its own, so the caller ends up with exactly one.
  return ComPtr<ICoreWebView2EnvironmentOptions>(
      static_cast<ICoreWebView2EnvironmentOptions*>(options.Get()));
}

}  // namespace keyvane::platform::webview2
