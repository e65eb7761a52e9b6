// The WebView2 loader seam and our environment options objects, under Wine (no runtime).

#include <gtest/gtest.h>
#include <objbase.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/webview2/com_object.hpp"
#include "platform/webview2/environment_factory.hpp"
#include "platform/webview2/environment_options.hpp"
#include "platform/windows/windows_text.hpp"

namespace {

using keyvane::platform::webview2::ComObject;
using Microsoft::WRL::ComPtr;
namespace webview2 = keyvane::platform::webview2;
namespace fs = std::filesystem;

// Checks the reference counts of ComObject, the options and scheme registration objects, and the
// loading of the WebView2 loader from a folder. The option tests follow COM's ownership rules:
// strings and arrays handed out belong to the caller, so texts go through this helper, which
// copies before it frees and turns a null into a visible marker. The loader tests run in a fresh
// temporary folder, with or without a DLL under the loader's name, and compare the error text or
// try the entry point that was found. Where the call reaches the SDK's loader, its failure code is
// then turned into the message a user would see.
std::wstring take(LPWSTR text) {
  std::wstring copy = text == nullptr ? L"<null>" : text;
  CoTaskMemFree(text);
  return copy;
}

// Reports its own destruction through the caller's flag, since the object cannot be asked once it
// is gone. The flag must outlive the probe.
class Probe final : public ComObject<IUnknown> {
 public:
  explicit Probe(bool* destroyed) : destroyed_(destroyed) {}
  ~Probe() override { *destroyed_ = true; }

 private:
  bool* destroyed_;
};

TEST(WebView2ComObject, CountsReferencesAndIsDestroyedByTheLastRelease) {
  bool destroyed = false;
  // Detach gives up the smart pointer's claim without releasing it, so the reference from creation
  // now belongs to the raw pointer and the releases below must balance it by hand.
  IUnknown* probe = webview2::make_com<Probe>(&destroyed).Detach();
  EXPECT_EQ(probe->AddRef(), 2u);
  IUnknown* again = nullptr;
  // A successful query adds a reference of its own: 1 from creation, 2 after AddRef, 3 here. The
  // three releases therefore return 2, 1 and 0.
  ASSERT_EQ(probe->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&again)), S_OK);
  EXPECT_EQ(again, probe);
  EXPECT_EQ(probe->Release(), 2u);
  EXPECT_EQ(probe->Release(), 1u);
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(probe->Release(), 0u);
  EXPECT_TRUE(destroyed);
}

TEST(WebView2EnvironmentOptions, AnswersForItsInterfacesAndNoOther) {
  ComPtr<ICoreWebView2EnvironmentOptions> options = webview2::make_environment_options();
  ComPtr<ICoreWebView2EnvironmentOptions4> options4;
  // As is a QueryInterface underneath, so going to the other interface and back tests both
  // directions of the lookup.
  ASSERT_EQ(options.As(&options4), S_OK);
  ComPtr<ICoreWebView2EnvironmentOptions> back;
  ASSERT_EQ(options4.As(&back), S_OK);
  EXPECT_EQ(back.Get(), options.Get());
  // One object: IUnknown is the same pointer whichever interface is asked.
  ComPtr<IUnknown> from_options, from_options4;
  ASSERT_EQ(options.As(&from_options), S_OK);
  ASSERT_EQ(options4.As(&from_options4), S_OK);
  EXPECT_EQ(from_options.Get(), from_options4.Get());

  // Starting from a non-null value shows that a failed query writes null; a null start would pass
  // even if the pointer were left untouched.
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(options->QueryInterface(IID_ICoreWebView2Environment, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(options->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(WebView2EnvironmentOptions, RegisterTheKeyvaneSchemeAsSecureWithOurOrigin) {
  ComPtr<ICoreWebView2EnvironmentOptions4> options;
  ASSERT_EQ(webview2::make_environment_options().As(&options), S_OK);
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** schemes = nullptr;
  // Two things change hands here: the array's memory, and one reference for its single element.
  ASSERT_EQ(options->GetCustomSchemeRegistrations(&count, &schemes), S_OK);
  ASSERT_EQ(count, 1u);
  ComPtr<ICoreWebView2CustomSchemeRegistration> scheme;
  *scheme.GetAddressOf() = schemes[0];  // the reference handed out with the array
  // This frees the array's memory alone. The registration lives on through the reference that the
  // smart pointer took over without an AddRef.
  CoTaskMemFree(schemes);

  LPWSTR name = nullptr;
  ASSERT_EQ(scheme->get_SchemeName(&name), S_OK);
  EXPECT_EQ(take(name), L"keyvane");
  BOOL secure = FALSE, authority = FALSE;
  ASSERT_EQ(scheme->get_TreatAsSecure(&secure), S_OK);
  ASSERT_EQ(scheme->get_HasAuthorityComponent(&authority), S_OK);
  EXPECT_TRUE(secure);
  EXPECT_TRUE(authority);
  UINT32 origin_count = 0;
  LPWSTR* origins = nullptr;
  ASSERT_EQ(scheme->GetAllowedOrigins(&origin_count, &origins), S_OK);
  std::vector<std::wstring> read;
  // The strings are separate allocations, so they are freed one by one before the array that holds
  // their pointers.
  for (UINT32 i = 0; i < origin_count; ++i) {
    read.push_back(take(origins[i]));
  }
  CoTaskMemFree(origins);
  EXPECT_EQ(read, std::vector<std::wstring>{L"keyvane://localhost"});

  // The options keep their own reference: ours, theirs, and the one AddRef takes now.
  EXPECT_EQ(scheme->AddRef(), 3u);
  scheme->Release();
  // Dropping the options gives up their reference, so the next AddRef counts ours plus its own and
  // returns 2. It also shows that a registration can outlive the options it came from.
  options.Reset();
  EXPECT_EQ(scheme->AddRef(), 2u);
  scheme->Release();
}

TEST(WebView2EnvironmentOptions, ReadBackWhatIsPutAndAskForTheSdksRuntimeVersion) {
  ComPtr<ICoreWebView2EnvironmentOptions> options = webview2::make_environment_options();
  LPWSTR text = nullptr;
  ASSERT_EQ(options->get_TargetCompatibleBrowserVersion(&text), S_OK);
  EXPECT_EQ(take(text), KEYVANE_WEBVIEW2_TARGET_VERSION);
  ASSERT_EQ(options->get_Language(&text), S_OK);
  // A value that was not set reads as an empty string, not as null; the helper would have returned
  // its marker text for a null.
  EXPECT_EQ(take(text), L"");
  ASSERT_EQ(options->put_Language(L"de-DE"), S_OK);
  ASSERT_EQ(options->get_Language(&text), S_OK);
  EXPECT_EQ(take(text), L"de-DE");
  // Null is accepted on the way in and reads back as empty.
  ASSERT_EQ(options->put_AdditionalBrowserArguments(nullptr), S_OK);
  ASSERT_EQ(options->get_AdditionalBrowserArguments(&text), S_OK);
  EXPECT_EQ(take(text), L"");
  EXPECT_EQ(options->get_Language(nullptr), E_POINTER);

  ComPtr<ICoreWebView2CustomSchemeRegistration> scheme =
      webview2::make_scheme_registration({.scheme_name = L"other",
                                          .treat_as_secure = false,
                                          .allowed_origins = {},
                                          .has_authority_component = false});
  LPCWSTR two[] = {L"https://a.example", L"keyvane://localhost"};
  ASSERT_EQ(scheme->SetAllowedOrigins(2, two), S_OK);
  UINT32 count = 0;
  LPWSTR* origins = nullptr;
  ASSERT_EQ(scheme->GetAllowedOrigins(&count, &origins), S_OK);
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(take(origins[0]), L"https://a.example");
  EXPECT_EQ(take(origins[1]), L"keyvane://localhost");
  CoTaskMemFree(origins);
  // Zero origins with a null array clears the list. The pointer still holds the address freed just
  // above, so the null check below proves that the getter overwrites it.
  ASSERT_EQ(scheme->SetAllowedOrigins(0, nullptr), S_OK);
  ASSERT_EQ(scheme->GetAllowedOrigins(&count, &origins), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(origins, nullptr);
}

// Counts the calls and ignores both arguments: the loader test needs to know whether the handler
// was called, not with what.
class Completion final
    : public ComObject<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> {
 public:
  HRESULT STDMETHODCALLTYPE Invoke(HRESULT, ICoreWebView2Environment*) override {
    ++calls;
    return S_OK;
  }
  int calls = 0;
};

class WebView2Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name both go into the folder's name, so test processes running side by
    // side do not delete each other's files.
    folder_ = fs::temp_directory_path() /
              ("keyvane-loader-" + std::to_string(GetCurrentProcessId()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder left by an earlier run may carry the same name; it is
    // emptied to keep an old DLL from being found.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    // The overload with an error code does not throw, so a file that cannot be removed, such as a
    // DLL still loaded, does not fail the test.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  std::string loader_path() const {
    return keyvane::platform::windows::to_utf8((folder_ / L"WebView2Loader.dll").native());
  }
  fs::path folder_;
};

TEST_F(WebView2Loader, MissingFromTheFolderIsAnErrorNamingTheFile) {
  auto factory = webview2::load_environment_factory(folder_);
  ASSERT_FALSE(factory.has_value());
  EXPECT_EQ(factory.error(), "the WebView2 loader could not be loaded from " + loader_path() +
                                 ": " +
                                 keyvane::platform::windows::system_message(ERROR_MOD_NOT_FOUND));
}

TEST_F(WebView2Loader, ADllWithoutTheEntryPointIsAnError) {
  // The copy takes the loader's name, so loading succeeds and the failure comes from the entry
  // point lookup.
  fs::copy_file(KEYVANE_NO_ENTRY_LOADER_DLL, folder_ / L"WebView2Loader.dll");
  auto factory = webview2::load_environment_factory(folder_);
  ASSERT_FALSE(factory.has_value());
  EXPECT_EQ(factory.error(),
            loader_path() + " has no entry point CreateCoreWebView2EnvironmentWithOptions");
}

TEST_F(WebView2Loader, TheSdksLoaderIsFoundAndReportsTheMissingRuntime) {
  fs::copy_file(KEYVANE_WEBVIEW2_LOADER_DLL, folder_ / L"WebView2Loader.dll");
  auto factory = webview2::load_environment_factory(folder_);
  ASSERT_TRUE(factory.has_value()) << factory.error();
  ASSERT_NE(factory->create, nullptr);
  // S_OK, not S_FALSE, is demanded: COM must not have been initialised on this thread before, and
  // the CoUninitialize below balances this one call.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  auto completed = webview2::make_com<Completion>();
  // The null first argument asks for the installed runtime in place of a fixed folder.
  const HRESULT result =
      factory->create(nullptr, (folder_ / L"profile").c_str(),
                      webview2::make_environment_options().Get(), completed.Get());
  CoUninitialize();
  // Without a runtime the loader fails the call itself; the handler is never called.
  EXPECT_EQ(result, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(completed->calls, 0);
  EXPECT_EQ(webview2::environment_failure_text(result), "the WebView2 runtime is not installed");
  // The failed call must leave no profile folder behind.
  EXPECT_FALSE(fs::exists(folder_ / L"profile"));
  // Asked without creating anything, it says the same.
  EXPECT_EQ(webview2::installed_runtime_version(*factory),
            std::unexpected(std::string("the WebView2 runtime is not installed")));
}

TEST(WebView2EnvironmentFailure, OtherResultsCarryTheSystemsTextAndTheCode) {
  // The cast keeps the bits and drops the sign: E_ACCESSDENIED is -2147024891 as an HRESULT and
  // 2147942405 as an unsigned long, which is the 0x80070005 in the text.
  EXPECT_EQ(
      webview2::environment_failure_text(E_ACCESSDENIED),
      "the WebView2 environment could not be created: " +
          keyvane::platform::windows::system_message(static_cast<unsigned long>(E_ACCESSDENIED)) +
          " (0x80070005)");
}

}  // namespace
