#pragma once

// The options the WebView2 environment is created with: the program's own scheme, registered
// so that keyvane://localhost/... is a secure origin whose requests reach the shell.

#include <windows.h>
// windows.h first: the SDK's header builds on its COM types.
#include <WebView2.h>
#include <wrl/client.h>

#include <string>
#include <vector>

namespace keyvane::platform::webview2 {

inline constexpr wchar_t kSchemeName[] = L"keyvane";
inline constexpr wchar_t kOrigin[] = L"keyvane://localhost";

// A custom scheme's registration as the environment options carry it.
struct SchemeRegistration {
  std::wstring scheme_name;
  bool treat_as_secure = false;
  std::vector<std::wstring> allowed_origins;
  bool has_authority_component = false;
};

Microsoft::WRL::ComPtr<ICoreWebView2CustomSchemeRegistration> make_scheme_registration(
    SchemeRegistration registration);

// Options (ICoreWebView2EnvironmentOptions, ...Options4) asking for the runtime version the
// SDK was built against, with the keyvane scheme registered: secure, with authority
// (keyvane://localhost/...), and our own origin allowed to use it.
Microsoft::WRL::ComPtr<ICoreWebView2EnvironmentOptions> make_environment_options();

}  // namespace keyvane::platform::webview2
