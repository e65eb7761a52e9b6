/*
 * Implements recording doubles for the WebView2 objects: setters and commands write what they were
 * given into public fields, getters hand back stored values, and the add_ methods keep a handler
 * so that it can be invoked later. Text crosses the interface as wide strings and is stored as
 * UTF-8. Creating a controller and adding a document script answer their handlers inside the call,
 * while ExecuteScript queues its handler until finish_one_script runs. Calls to unimplemented
 * methods go to one mutex-guarded list shared by the whole process.
 */
#include "webview2_stand_in.hpp"

#include <mutex>
#include <utility>

#include "platform/windows/windows_text.hpp"

namespace {

using Microsoft::WRL::ComPtr;

std::mutex calls_mutex;
std::vector<std::string> calls;

// A string the caller frees with CoTaskMemFree, as the SDK's getters hand them out.
HRESULT give_string(const std::string& utf8, LPWSTR* out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  const std::wstring wide = keyvane::platform::windows::to_wide(utf8);
  // One extra wchar_t leaves room for the terminator: "abc" takes (3 + 1) * 2 = 8 bytes with the
  // 2-byte wchar_t of Windows.
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((wide.size() + 1) * sizeof(wchar_t)));
  if (copy == nullptr) {
    return E_OUTOFMEMORY;
  }
  // wstring::copy writes no terminator, so the next line has to add it.
  wide.copy(copy, wide.size());
  copy[wide.size()] = L'\0';
  *out = copy;
  return S_OK;
}

std::string utf8(LPCWSTR text) {
  // Null becomes an empty string, so a null argument and an empty one look the same in the
  // recorded lists.
  return text == nullptr ? std::string() : keyvane::platform::windows::to_utf8(text);
}

template <typename Interface>
HRESULT keep(Interface* handler, ComPtr<Interface>& slot, EventRegistrationToken* token) {
  // The assignment takes a reference on the new handler and releases the old one. There is one
  // slot per event, so a second registration replaces the first.
  slot = handler;
  if (token != nullptr) {
    // Every registration gets the same token value, so tokens do not tell handlers apart.
    token->value = 1;
  }
  return S_OK;
}

// Hands out a new reference as the interface asked for (ComPtr's CopyTo would need __uuidof).
template <typename Interface, typename Object>
HRESULT give_object(const ComPtr<Object>& object, Interface** out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  *out = object.Get();
  // An empty ComPtr yields a null pointer with S_OK; otherwise the caller owns the added reference
  // and must release it.
  if (*out != nullptr) {
    (*out)->AddRef();
  }
  return S_OK;
}

}  // namespace

void webview2_stand_in_unimplemented(const char* method) {
  const std::scoped_lock lock(calls_mutex);
  // The name is copied into a string, so the pointer need only be valid during the call.
  calls.emplace_back(method);
}

namespace keyvane::testing {

std::vector<std::string> take_unimplemented_calls() {
  const std::scoped_lock lock(calls_mutex);
  // Reading and emptying happen under one lock, so a call recorded by another thread lands either
  // in this batch or in the next, and is not lost between them.
  return std::exchange(calls, {});
}

HRESULT StandInSettings::put_AreDefaultContextMenusEnabled(BOOL enabled) {
  // Any nonzero BOOL is stored as 1, which keeps the field to three states: -1, 0 and 1.
  context_menus = enabled ? 1 : 0;
  return S_OK;
}

HRESULT StandInSettings::put_AreDevToolsEnabled(BOOL enabled) {
  dev_tools = enabled ? 1 : 0;
  return S_OK;
}

// The ComPtr member takes its own reference on content, so the caller may release the stream after
// construction. A null stream is allowed and gives an empty body.
StandInResponse::StandInResponse(IStream* content, int status_in, std::wstring reason_in,
                                 std::wstring headers_in)
    : ComObject({IID_ICoreWebView2WebResourceResponse}),
      status(status_in),
      reason(platform::windows::to_utf8(reason_in)),
      headers(platform::windows::to_utf8(headers_in)),
      content_(content) {}

std::vector<std::uint8_t> StandInResponse::body() const {
  std::vector<std::uint8_t> bytes;
  if (!content_) {
    return bytes;
  }
  // The read position belongs to the stream, not to this object, and may have been moved by
  // another reader. Rewinding makes repeated calls start at the same place; afterwards the
  // position is at the end.
  content_->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
  std::uint8_t buffer[4096];
  ULONG read = 0;
  // A short read still counts as success, so the zero byte count is what ends the loop. For 5000
  // bytes the reads give 4096, 904 and then 0. A failing read also ends it, and the bytes gathered
  // so far are returned.
  while (SUCCEEDED(content_->Read(buffer, sizeof buffer, &read)) && read > 0) {
    bytes.insert(bytes.end(), buffer, buffer + read);
  }
  return bytes;
}

HRESULT StandInRequest::get_Uri(LPWSTR* uri) {
  return give_string(uri_, uri);
}

StandInResourceRequestedArgs::StandInResourceRequestedArgs(std::string uri)
    : ComObject({IID_ICoreWebView2WebResourceRequestedEventArgs}),
      request(make_com<StandInRequest>(std::move(uri))) {}

HRESULT StandInResourceRequestedArgs::get_Request(ICoreWebView2WebResourceRequest** out) {
  return give_object(request, out);
}

HRESULT StandInResourceRequestedArgs::put_Response(ICoreWebView2WebResourceResponse* given) {
  // Holds a reference, so the response outlives the handler that supplied it. A later call
  // replaces it, and null clears it.
  response = given;
  return S_OK;
}

HRESULT StandInWebMessageArgs::get_Source(LPWSTR* source) {
  return give_string(source_, source);
}
HRESULT StandInWebMessageArgs::get_WebMessageAsJson(LPWSTR* json) {
  return give_string(json_, json);
}

HRESULT StandInNavigationArgs::get_Uri(LPWSTR* uri) {
  return give_string(uri_, uri);
}
HRESULT StandInNavigationArgs::get_IsUserInitiated(BOOL* value) {
  *value = user_initiated_ ? TRUE : FALSE;
  return S_OK;
}
HRESULT StandInNavigationArgs::put_Cancel(BOOL cancel) {
  cancelled = cancel != FALSE;
  return S_OK;
}

HRESULT StandInNewWindowArgs::get_Uri(LPWSTR* uri) {
  return give_string(uri_, uri);
}
HRESULT StandInNewWindowArgs::get_IsUserInitiated(BOOL* value) {
  *value = user_initiated_ ? TRUE : FALSE;
  return S_OK;
}
HRESULT StandInNewWindowArgs::put_Handled(BOOL handled_in) {
  handled = handled_in != FALSE;
  return S_OK;
}

HRESULT StandInProcessFailedArgs::get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* kind) {
  *kind = kind_;
  return S_OK;
}

HRESULT StandInWebView::get_Settings(ICoreWebView2Settings** out) {
  return give_object(settings, out);
}

HRESULT StandInWebView::Navigate(LPCWSTR uri) {
  // Only records the address: no navigation event is raised here.
  navigations.push_back(utf8(uri));
  return S_OK;
}

HRESULT StandInWebView::Reload() {
  ++reloads;
  return S_OK;
}

HRESULT StandInWebView::AddWebResourceRequestedFilter(LPCWSTR uri,
                                                      COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  // A pattern "p" is recorded as "p (all)" for the all-contexts value, and as "p (3)" for a
  // context whose numeric value is 3.
  resource_filters.push_back(utf8(uri) + (context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL
                                              ? std::string(" (all)")
                                              : " (" + std::to_string(context) + ")"));
  return S_OK;
}

HRESULT StandInWebView::add_WebResourceRequested(
    ICoreWebView2WebResourceRequestedEventHandler* handler, EventRegistrationToken* token) {
  return keep(handler, on_resource, token);
}

HRESULT StandInWebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  document_scripts.push_back(utf8(script));
  if (handler != nullptr) {
    // Answers before this method returns, so the caller's handler must cope with running inside
    // the call. The id is the same for every script.
    handler->Invoke(S_OK, L"script-1");
  }
  return S_OK;
}

HRESULT StandInWebView::add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                               EventRegistrationToken* token) {
  return keep(handler, on_message, token);
}

HRESULT StandInWebView::add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                           EventRegistrationToken* token) {
  return keep(handler, on_loading, token);
}

HRESULT StandInWebView::add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                               EventRegistrationToken* token) {
  return keep(handler, on_navigation, token);
}

HRESULT StandInWebView::add_FrameNavigationStarting(
    ICoreWebView2NavigationStartingEventHandler* handler, EventRegistrationToken* token) {
  return keep(handler, on_frame_navigation, token);
}

HRESULT StandInWebView::add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                               EventRegistrationToken* token) {
  return keep(handler, on_new_window, token);
}

HRESULT StandInWebView::add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* handler,
                                          EventRegistrationToken* token) {
  return keep(handler, on_process_failed, token);
}

HRESULT StandInWebView::PostWebMessageAsJson(LPCWSTR json) {
  posted_json.push_back(utf8(json));
  return S_OK;
}

HRESULT StandInWebView::ExecuteScript(LPCWSTR script,
                                      ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  // The handler is queued even when null, so each script still takes one finish_one_script call.
  executed_scripts.push_back(utf8(script));
  // Like the real one, the answer comes later, from the loop.
  running_scripts.emplace_back(handler);
  return S_OK;
}

bool StandInWebView::finish_one_script() {
  if (running_scripts.empty()) {
    return false;
  }
  // Taken out of the queue before it is invoked: the handler may call ExecuteScript, which appends
  // to the same vector and could invalidate a reference into it. The local ComPtr keeps the
  // handler alive meanwhile.
  const ComPtr<ICoreWebView2ExecuteScriptCompletedHandler> handler = running_scripts.front();
  running_scripts.erase(running_scripts.begin());
  if (handler) {
    // The result is JSON text, so this is the value null and not a missing string.
    handler->Invoke(S_OK, L"null");
  }
  return true;
}

HRESULT StandInController::put_Bounds(RECT given) {
  bounds = given;
  return S_OK;
}

HRESULT StandInController::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON /*reason*/) {
  ++focus_moves;
  return S_OK;
}

HRESULT StandInController::Close() {
  closed = true;
  return S_OK;
}

HRESULT StandInController::get_CoreWebView2(ICoreWebView2** out) {
  return give_object(web_view, out);
}

HRESULT StandInEnvironment::CreateCoreWebView2Controller(
    HWND parent_window, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  parent = parent_window;
  // Runs the handler inside the call and returns its result, so handler must not be null. The
  // parent is stored first, so it is already visible to the handler. The controller is lent: a
  // handler that keeps it must add its own reference.
  return handler->Invoke(S_OK, controller.Get());
}

HRESULT StandInEnvironment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason,
                                                      LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** out) {
  // Null text is replaced by an empty string because a std::wstring must not be built from a null
  // pointer.
  const ComPtr<StandInResponse> response = make_com<StandInResponse>(
      content, status, reason == nullptr ? L"" : reason, headers == nullptr ? L"" : headers);
  // The count goes from 1 to 2 here and back to 1 when the local ComPtr ends, leaving the caller
  // as sole owner. With a null out, the response is freed on return.
  return give_object(response, out);
}

}  // namespace keyvane::testing
