/*
 * Declares reference-counted COM objects that mirror the WebView2 object tree: an environment owns
 * a controller, which owns a web view, which owns its settings, each built with its parent. Code
 * under test walks down that tree through the interfaces, while a test reads the same objects
 * through their public fields. To raise an event, a test builds the matching args object, invokes
 * the handler kept in the web view, and then reads the answer off the args. ComObject supplies
 * identity and lifetime for them all, and objects are meant to be made with make_com.
 */
#pragma once

// A stand-in for the WebView2 runtime: our own objects behind the SDK's interfaces, enough
// for the window shell to run against a real Win32 window. What the shell does to them is
// recorded; events are raised by the test. Methods the shell has no business calling are
// the generated stubs: they answer E_NOTIMPL and are listed by unimplemented_calls().

#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "webview2_stubs.hpp"

namespace keyvane::testing {

using Microsoft::WRL::ComPtr;

// Every stub that was called, in call order, since the last take.
std::vector<std::string> take_unimplemented_calls();

// IUnknown for one interface (and the interfaces it derives from, by IID).
template <typename Stub>
class ComObject : public Stub {
 public:
  // The list names the interfaces QueryInterface will admit to; IUnknown needs no entry.
  explicit ComObject(std::vector<IID> iids) : iids_(std::move(iids)) {}
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) {
      return E_POINTER;
    }
    // IUnknown is accepted for every object, as COM requires.
    bool known = IsEqualIID(iid, IID_IUnknown);
    for (const IID& own : iids_) {
      known = known || IsEqualIID(iid, own);
    }
    // Only listed IIDs match. Each class below lists a single one, so a request for a newer
    // version of its interface gets E_NOINTERFACE and a null pointer.
    if (!known) {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    *object = static_cast<Stub*>(this);
    // A successful query hands out a reference that the caller must release.
    this->AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The decremented value is kept in a local because the object may be gone by the return, and
    // because a second read of the counter could see another thread's change.
    const ULONG left = --references_;
    if (left == 0) {
      // Deletes through the virtual destructor, so the fields of the derived class are destroyed
      // too. This requires the object to come from new, not from the stack or a member.
      delete this;
    }
    return left;
  }

 private:
  std::vector<IID> iids_;
  // Starts at 0, not 1: the first ComPtr brings it to 1. The atomic also makes these objects
  // non-copyable.
  std::atomic<ULONG> references_{0};
};

// new + a first reference held by a ComPtr.
template <typename Object, typename... Args>
ComPtr<Object> make_com(Args&&... args) {
  // This ComPtr constructor adds a reference, which suits a count starting at 0. Attach would add
  // none, and the later Release would wrap 0 round to 4294967295 and leave the object undeleted.
  return ComPtr<Object>(new Object(std::forward<Args>(args)...));
}

class StandInSettings final : public ComObject<StubICoreWebView2Settings> {
 public:
  StandInSettings() : ComObject({IID_ICoreWebView2Settings}) {}
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) override;
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL enabled) override;

  int context_menus = -1;  // -1: never set
  // Also -1 until set, so a test can tell "switched off" (0) from "left alone".
  int dev_tools = -1;
};

// Holds what was passed to CreateWebResourceResponse, with the text already in UTF-8 for easy
// comparison.
class StandInResponse final : public ComObject<StubICoreWebView2WebResourceResponse> {
 public:
  StandInResponse(IStream* content, int status, std::wstring reason, std::wstring headers);

  std::vector<std::uint8_t> body() const;  // the whole stream, from its start
  // A borrowed pointer, null when there is no body; it stays valid only while this response or
  // another owner holds the stream.
  IStream* content() const { return content_.Get(); }
  int status;
  std::string reason;
  std::string headers;

 private:
  ComPtr<IStream> content_;
};

class StandInRequest final : public ComObject<StubICoreWebView2WebResourceRequest> {
 public:
  explicit StandInRequest(std::string uri)
      : ComObject({IID_ICoreWebView2WebResourceRequest}), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;

 private:
  std::string uri_;
};

// Made with the address to ask for and passed to the on_resource handler. The request is built
// once, so repeated get_Request calls return the same object.
class StandInResourceRequestedArgs final
    : public ComObject<StubICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit StandInResourceRequestedArgs(std::string uri);
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override;
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override;

  ComPtr<StandInRequest> request;
  // Null until the handler answers. Typed as the interface, so reading body() or status needs a
  // cast back to StandInResponse, which is valid for responses made by StandInEnvironment.
  ComPtr<ICoreWebView2WebResourceResponse> response;
};

class StandInWebMessageArgs final : public ComObject<StubICoreWebView2WebMessageReceivedEventArgs> {
 public:
  StandInWebMessageArgs(std::string source, std::string json)
      : ComObject({IID_ICoreWebView2WebMessageReceivedEventArgs}),
        source_(std::move(source)),
        json_(std::move(json)) {}
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override;
  // Returns the text exactly as the test gave it, without parsing, so the test must supply valid
  // JSON if the receiver expects it.
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override;

 private:
  std::string source_;
  std::string json_;
};

class StandInNavigationArgs final : public ComObject<StubICoreWebView2NavigationStartingEventArgs> {
 public:
  StandInNavigationArgs(std::string uri, bool user_initiated)
      : ComObject({IID_ICoreWebView2NavigationStartingEventArgs}),
        uri_(std::move(uri)),
        user_initiated_(user_initiated) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  // Writes through value without testing it, so the caller must pass a valid pointer.
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override;

  // Holds the last value given to put_Cancel; false also covers a handler that did not call it.
  bool cancelled = false;

 private:
  std::string uri_;
  bool user_initiated_;
};

class StandInNewWindowArgs final : public ComObject<StubICoreWebView2NewWindowRequestedEventArgs> {
 public:
  StandInNewWindowArgs(std::string uri, bool user_initiated)
      : ComObject({IID_ICoreWebView2NewWindowRequestedEventArgs}),
        uri_(std::move(uri)),
        user_initiated_(user_initiated) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override;

  // Stays false unless the handler calls put_Handled with a nonzero value.
  bool handled = false;

 private:
  std::string uri_;
  bool user_initiated_;
};

class StandInProcessFailedArgs final : public ComObject<StubICoreWebView2ProcessFailedEventArgs> {
 public:
  explicit StandInProcessFailedArgs(COREWEBVIEW2_PROCESS_FAILED_KIND kind)
      : ComObject({IID_ICoreWebView2ProcessFailedEventArgs}), kind_(kind) {}
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) override;

 private:
  COREWEBVIEW2_PROCESS_FAILED_KIND kind_;
};

// Commands append to the lists in call order, and registered handlers sit in the on_ fields until
// a test invokes them. Since the web view holds references to its handlers, a handler that owns
// the web view in turn keeps both alive until its slot is cleared.
class StandInWebView final : public ComObject<StubICoreWebView2> {
 public:
  StandInWebView() : ComObject({IID_ICoreWebView2}) {}

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE
  add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                           EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script,
      ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(
      ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                               EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
      ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(
      ICoreWebView2NewWindowRequestedEventHandler* handler, EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                              EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE
  ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;

  // The page finishes the oldest script handed to it; false if none waits.
  bool finish_one_script();

  // Shared with the code under test: get_Settings returns this same object, so changes made there
  // show up here.
  ComPtr<StandInSettings> settings = make_com<StandInSettings>();
  std::vector<std::string> navigations;
  int reloads = 0;
  std::vector<std::string> resource_filters;
  // Recorded only; nothing runs these scripts.
  std::vector<std::string> document_scripts;
  std::vector<std::string> posted_json;
  // Keeps finished scripts as well, while running_scripts shrinks. After three calls and one
  // finish the sizes are 3 and 2, and the next to finish is executed_scripts[1].
  std::vector<std::string> executed_scripts;
  // Oldest first; an entry is null when the caller passed no handler.
  std::vector<ComPtr<ICoreWebView2ExecuteScriptCompletedHandler>> running_scripts;
  // This and the other on_ fields are empty until the matching add_ call, so check them before
  // invoking.
  ComPtr<ICoreWebView2WebResourceRequestedEventHandler> on_resource;
  ComPtr<ICoreWebView2WebMessageReceivedEventHandler> on_message;
  ComPtr<ICoreWebView2ContentLoadingEventHandler> on_loading;
  ComPtr<ICoreWebView2NavigationStartingEventHandler> on_navigation;
  // Kept apart from on_navigation, so a test can raise a frame navigation and a top-level one
  // separately even though the handler type is the same.
  ComPtr<ICoreWebView2NavigationStartingEventHandler> on_frame_navigation;
  ComPtr<ICoreWebView2NewWindowRequestedEventHandler> on_new_window;
  ComPtr<ICoreWebView2ProcessFailedEventHandler> on_process_failed;
};

class StandInController final : public ComObject<StubICoreWebView2Controller> {
 public:
  StandInController() : ComObject({IID_ICoreWebView2Controller}) {}
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override;

  // Exists from the start and is returned by each get_CoreWebView2 call, so a test can inspect it
  // before the code under test asks for it.
  ComPtr<StandInWebView> web_view = make_com<StandInWebView>();
  RECT bounds{};
  int focus_moves = 0;
  // Close only sets this flag; the web view and its handlers stay in place and can still be
  // examined.
  bool closed = false;
};

class StandInEnvironment final : public ComObject<StubICoreWebView2Environment> {
 public:
  StandInEnvironment() : ComObject({IID_ICoreWebView2Environment}) {}
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** response) override;

  // The one controller this environment gives out: a second creation request returns it again and
  // overwrites parent. Use a new environment where separate state is needed.
  ComPtr<StandInController> controller = make_com<StandInController>();
  HWND parent = nullptr;
};

}  // namespace keyvane::testing
