// Window shell on Windows: a Win32 window, a WebView2 controller filling its client area, and
// the page served from the asset table.

#include "platform/webview2/webview2_window_shell.hpp"

#include <WebView2.h>
#include <shlwapi.h>
#include <windows.h>
#include <wrl/client.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_config.hpp"
#include "assets/asset_server.hpp"
#include "bridge/bridge_request.hpp"
#include "bridge/delivery_pacer.hpp"
#include "bridge/event_commands.hpp"
#include "bridge/event_hub.hpp"
#include "bridge/external_opener.hpp"
#include "bridge/injected_scripts.hpp"
#include "diagnostics.hpp"
#include "platform/webview2/com_adopt.hpp"
#include "platform/webview2/com_callback.hpp"
#include "platform/webview2/environment_factory.hpp"
#include "platform/webview2/environment_options.hpp"
#include "platform/webview2/page_scripts.hpp"
#include "platform/windows/windows_text.hpp"
#include "web/app_origin.hpp"
#include "web/navigation_rule.hpp"

namespace keyvane::platform::webview2 {
namespace {

using Microsoft::WRL::ComPtr;
using windows::to_utf8;
using windows::to_wide;

// Registered by create_window and named again when the window is made; the two must match.
constexpr wchar_t kWindowClass[] = L"KeyvaneMainWindow";
// The DPI of a display at 100 % scaling, where one logical pixel is one physical pixel.
constexpr int kDefaultDpi = 96;

// "<what>: <the system's text> (0x80070002)"
std::string hresult_text(std::string_view what, HRESULT result) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  return std::string(what) + ": " + windows::system_message(static_cast<unsigned long>(result)) +
         " (" + code + ")";
}

// A string the web view allocated for us, as UTF-8; freed here.
std::string take_string(LPWSTR text) {
  // A getter may succeed and still hand out no string; that counts as empty here.
  if (text == nullptr) {
    return {};
  }
  std::string utf8 = to_utf8(text);
  CoTaskMemFree(text);
  return utf8;
}

// The path part of a URL of our origin: after the origin, before any query or fragment.
std::string_view request_path(std::string_view url) {
  // The URL must start with the origin: substr would throw on a shorter one and cut blindly on a
  // foreign one. serve() checks this before it calls.
  std::string_view rest = url.substr(config::kAppOrigin.size());
  // Without a query or fragment, find_first_of gives npos and substr keeps the whole rest. After
  // the origin, "/a.js?v=2#top" becomes "/a.js".
  return rest.substr(0, rest.find_first_of("?#"));
}

RECT client_rect(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return rect;
}

// The outer size of a window whose client area is `width` x `height` logical pixels at `dpi`.
SIZE outer_size(int width, int height, UINT dpi) {
  // 800 logical pixels at 144 DPI become 800 * 144 / 96 = 1200 physical ones.
  RECT rect{0, 0, MulDiv(width, static_cast<int>(dpi), kDefaultDpi),
            MulDiv(height, static_cast<int>(dpi), kDefaultDpi)};
  // The frame is added around the client area, so left and top become negative and the size is the
  // difference of the edges. The style must be the one create_window uses, or the frame would be
  // measured wrongly.
  AdjustWindowRectExForDpi(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// The whole life of the window happens inside run(): it asks for the environment, makes the
// window, then the controller, and pumps messages until the window is destroyed. The steps after
// the environment are driven by completion handlers that hold a bare `this`. Other threads reach
// the shell through post(), which puts work under the lock and wakes the main loop; the web view,
// the window and the remaining state belong to the main thread alone.
class WebView2Shell final : public WindowShell {
 public:
  explicit WebView2Shell(WebView2Start start) : start_(std::move(start)) {
    // The system assigns a number that no other registered name has, so it cannot clash with the
    // message constants handled in the switch.
    posted_message_ = RegisterWindowMessageW(L"KeyvaneRunPostedTasks");
  }

  std::expected<void, std::string> add_commands(bridge::CommandRegistry& registry) override {
    return bridge::add_event_commands(registry, events_);
  }

  std::expected<void, std::string> run(const ShellSetup& setup) override;

  void post(std::function<void()> task) override {
    HWND window = nullptr;
    {
      const std::scoped_lock lock(mutex_);
      // After the loop has ended nothing would drain the list, so the task is dropped.
      if (closed_) {
        return;
      }
      tasks_.push_back(std::move(task));
      // One message is enough for a batch: of three tasks posted before the next drain, only the
      // first sends one. drain_tasks clears the flag.
      if (wake_sent_ || window_ == nullptr) {
        return;  // a window not made yet drains what waits as soon as it exists
      }
      wake_sent_ = true;
      window = window_;
    }
    // Sent from the copy taken under the lock, as run() may clear window_ in the meantime.
    PostMessageW(window, posted_message_, 0, 0);
  }

  void bring_to_front(std::string_view /*activation_token*/) override {
    // The window is touched in a task on the main loop, so the caller may be on another thread. A
    // minimised window needs SW_RESTORE; SW_SHOW would leave it minimised.
    post([this] {
      if (hwnd_ != nullptr) {
        ShowWindow(hwnd_, IsIconic(hwnd_) ? SW_RESTORE : SW_SHOW);
        SetForegroundWindow(hwnd_);
      }
    });
  }

  std::expected<void, std::string> emit(std::string_view event,
                                        const nlohmann::json& payload) override {
    return events_.emit(event, payload);
  }

 private:
  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT handle_message(UINT message, WPARAM wparam, LPARAM lparam);

  std::expected<HWND, std::string> create_window();
  void set_icon(std::string_view png);
  void drain_tasks();
  void fail(std::string reason);

  HRESULT on_environment(HRESULT result, ICoreWebView2Environment* environment);
  void create_controller();
  HRESULT on_controller(HRESULT result, ICoreWebView2Controller* controller);
  std::expected<void, std::string> set_up_web_view();
  HRESULT serve(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args);
  HRESULT on_navigation(ICoreWebView2NavigationStartingEventArgs* args, bool main_frame);
  HRESULT on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT on_process_failed(ICoreWebView2ProcessFailedEventArgs* args);
  void open_externally(const std::string& url);
  void send_answer(long long id, const std::string& encoded);
  void deliver_events();

  WebView2Start start_;
  // Borrowed from the caller of run() and null outside it, so the setup must stay alive until
  // run() returns. on_environment takes null as the sign that the shell has ended.
  const ShellSetup* setup_ = nullptr;
  UINT posted_message_ = 0;

  // post() from any thread: the tasks wait here, one window message drains them.
  std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
  HWND window_ = nullptr;  // under the lock
  // True while a wake message is on its way; it changes together with tasks_ under the lock, so no
  // task is left without a message.
  bool wake_sent_ = false;
  // Set when the message loop ends and not cleared again.
  bool closed_ = false;

  // The main thread's own.
  HWND hwnd_ = nullptr;
  // Ours to destroy, which run() does once the window is gone.
  HICON icon_ = nullptr;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> web_view_;
  // Why the shell had to close; empty after a normal close by the user.
  std::optional<std::string> failure_;
  // Not reset after a successful reload, so it allows one reload for the whole life of the shell.
  bool reloaded_after_failure_ = false;
  // True while a delivery script is out; its completion handler clears it.
  bool evaluating_ = false;
  bridge::DeliveryPacer pacer_;
  // The callback posts and does not deliver at once, so the web view is used from a main-loop task
  // even if the event came from another thread. The hub is declared after the lock and the task
  // list because its callback uses both: it is built after them and destroyed before them.
  bridge::EventHub events_{[this] { post([this] { deliver_events(); }); }};
};

LRESULT CALLBACK WebView2Shell::window_procedure(HWND window, UINT message, WPARAM wparam,
                                                 LPARAM lparam) {
  // The last argument of CreateWindowExW arrives here, while that call is still running, and is
  // kept with the window for later messages.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* shell = reinterpret_cast<WebView2Shell*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // hwnd_ is set after create_window returns, so the messages sent during creation get the default
  // handling. handle_message relies on hwnd_ and setup_ being there.
  if (shell == nullptr || shell->hwnd_ != window) {
    return DefWindowProcW(window, message, wparam, lparam);
  }
  // Nothing may unwind through the system's frames.
  try {
    return shell->handle_message(message, wparam, lparam);
  } catch (const std::exception& error) {
    report_problem(std::string("a window message failed: ") + error.what());
    return DefWindowProcW(window, message, wparam, lparam);
  }
}

LRESULT WebView2Shell::handle_message(UINT message, WPARAM wparam, LPARAM lparam) {
  // The number is known at run time only, so it cannot be a case label.
  if (message == posted_message_) {
    drain_tasks();
    return 0;
  }
  switch (message) {
    case WM_GETMINMAXINFO: {
      const WindowSettings& window = setup_->window;
      // The system wants the limit as an outer size in physical pixels, while the settings give
      // the client area in logical ones. Asking for the DPI each time keeps the limit right after
      // a move to another monitor.
      const SIZE least = outer_size(window.min_width, window.min_height, GetDpiForWindow(hwnd_));
      auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
      limits->ptMinTrackSize = POINT{least.cx, least.cy};
      return 0;
    }
    case WM_DPICHANGED: {
      // The system proposes a rectangle scaled for the new DPI. Taking it changes the size, and
      // the WM_SIZE that follows fits the web view to it.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SIZE:
      // The controller comes some time after the window is shown. Sizes that change before then
      // are not lost, as set_up_web_view reads the client area itself.
      if (controller_) {
        controller_->put_Bounds(client_rect(hwnd_));
      }
      return 0;
    case WM_SETFOCUS:
      // The system gives the keyboard to our window, not to the web view inside it; without this
      // step, keys would not reach the page after switching back to the program.
      if (controller_) {
        controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
      }
      return 0;
    case WM_DESTROY:
      // Makes GetMessageW return 0 and so ends the loop in run(). A close by the user and a call
      // of fail() both arrive here.
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd_, message, wparam, lparam);
  }
}

std::expected<HWND, std::string> WebView2Shell::create_window() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &WebView2Shell::window_procedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
  // A class background may be a colour index plus one in place of a brush; the one keeps index 0
  // apart from a null brush.
  window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  window_class.lpszClassName = kWindowClass;
  // A second run() in the same process finds the class there already.
  if (RegisterClassExW(&window_class) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return std::unexpected("failed to register the window class: " +
                           windows::system_message(GetLastError()));
  }
  const std::wstring title = to_wide(setup_->window.title);
  // Made hidden, sized for its monitor's DPI, then shown before anything else happens.
  HWND window = CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr,
                                instance, this);
  if (window == nullptr) {
    return std::unexpected("failed to create the window: " +
                           windows::system_message(GetLastError()));
  }
  return window;
}

void WebView2Shell::set_icon(std::string_view png) {
  // Icons may be PNG images since Windows Vista.
  HICON icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(png.data())),
                                        static_cast<DWORD>(png.size()), TRUE, 0x00030000, 16, 16,
                                        LR_DEFAULTCOLOR);
  if (icon == nullptr) {
    // The window works without its icon; say why it has none.
    report_problem("window icon not set: " + windows::system_message(GetLastError()));
    return;
  }
  // WM_SETICON does not pass ownership to the window, so the handle is kept for run() to destroy.
  icon_ = icon;
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
}

void WebView2Shell::drain_tasks() {
  std::vector<std::function<void()>> tasks;
  {
    const std::scoped_lock lock(mutex_);
    // The batch is taken out under the lock but run without it, because a task may call post() and
    // would otherwise wait for itself. With the flag cleared in the same step, such a task sends a
    // new message and runs in the next round, after messages that already wait.
    tasks.swap(tasks_);
    wake_sent_ = false;
  }
  for (auto& task : tasks) {
    // Caught for each task, so that one failure does not lose the rest of the batch, which is no
    // longer in tasks_.
    try {
      task();
    } catch (const std::exception& error) {
      report_problem(std::string("a task on the main loop failed: ") + error.what());
    }
  }
}

// The shell cannot go on: the window closes, and run() answers with the reason.
void WebView2Shell::fail(std::string reason) {
  // The first reason wins, since closing down may bring further failures that would hide the
  // cause.
  if (!failure_) {
    failure_ = std::move(reason);
  }
  // Before the window exists the reason is only recorded, and run() finds it. Otherwise
  // DestroyWindow sends WM_DESTROY before it returns, and hwnd_ keeps its value until run() has
  // left the loop.
  if (hwnd_ != nullptr) {
    DestroyWindow(hwnd_);
  }
}

std::expected<void, std::string> WebView2Shell::run(const ShellSetup& setup) {
  setup_ = &setup;
  // The web view's objects live on a single-threaded apartment: this thread.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  // A thread that has COM already gets S_FALSE, which is a success and must be balanced too: each
  // way out below calls CoUninitialize once.
  if (FAILED(com)) {
    return std::unexpected(hresult_text("failed to initialize COM", com));
  }
  // The environment first: without a runtime the loader fails this call at once, and the
  // program ends before any window shows.
  const std::wstring user_data = start_.user_data_folder.wstring();
  const auto handler =
      ComCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::make(
          [this](HRESULT result, ICoreWebView2Environment* environment) {
            return on_environment(result, environment);
          });
  // A start without a create function takes the same way as a loader that refuses. An empty folder
  // is passed as null, which leaves the choice of the user data folder to WebView2.
  const HRESULT created =
      start_.create_environment
          ? start_.create_environment(nullptr, user_data.empty() ? nullptr : user_data.c_str(),
                                      make_environment_options().Get(), handler.Get())
          : E_POINTER;
  if (FAILED(created)) {
    fail(environment_failure_text(created));
  }
  // Checked apart from `created`, because the handler may already have run during the call and
  // reported a failure of its own.
  if (failure_) {
    CoUninitialize();
    setup_ = nullptr;
    // The exchange empties failure_, so the reason is handed out once and not kept.
    return std::unexpected(*std::exchange(failure_, std::nullopt));
  }

  auto window = create_window();
  if (!window) {
    // The environment may have arrived already. It has to be released before COM is shut down on
    // this thread.
    environment_.Reset();
    CoUninitialize();
    setup_ = nullptr;
    return std::unexpected(window.error());
  }
  // From here on window_procedure passes messages to handle_message, so the calls below already
  // get our own size limits and focus handling.
  hwnd_ = *window;
  // The DPI is known only now that the window stands on a monitor, so the default size it was made
  // with is replaced here.
  const SIZE size = outer_size(setup.window.width, setup.window.height, GetDpiForWindow(hwnd_));
  SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER);
  set_icon(setup.window_icon_png);
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd_);
  {
    // The handle and the flag are set in one step: tasks queued earlier are covered by the message
    // below, and a post() that comes in between sees a wake already sent and adds none.
    const std::scoped_lock lock(mutex_);
    window_ = hwnd_;
    wake_sent_ = true;
  }
  PostMessageW(hwnd_, posted_message_, 0, 0);  // whatever was posted before the window existed
  // An environment that came already waits for the window; otherwise its handler makes the
  // web view when it comes.
  if (environment_) {
    create_controller();
  }

  MSG message;
  // Ends at 0, for WM_QUIT, and at -1, for an error.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  {
    // From here on post() refuses tasks. Those still waiting are destroyed without being run, so
    // none can touch the objects released below.
    const std::scoped_lock lock(mutex_);
    closed_ = true;
    window_ = nullptr;
    tasks_.clear();
  }
  events_.forget_listeners();
  if (controller_) {
    // Close() shuts the web view down while its window handle is still recorded; dropping our
    // references alone might not, as others may hold some.
    controller_->Close();
  }
  // The COM objects must go before CoUninitialize, as a release after it would call into an
  // apartment that no longer exists.
  web_view_.Reset();
  controller_.Reset();
  environment_.Reset();
  hwnd_ = nullptr;
  if (icon_ != nullptr) {
    DestroyIcon(icon_);
    icon_ = nullptr;
  }
  CoUninitialize();
  setup_ = nullptr;
  if (failure_) {
    return std::unexpected(*std::exchange(failure_, std::nullopt));
  }
  return {};
}

HRESULT WebView2Shell::on_environment(HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    // A success that brings no object is reported as E_POINTER, so the text has an error code to
    // show.
    fail(environment_failure_text(FAILED(result) ? result : E_POINTER));
    return S_OK;
  }
  if (setup_ == nullptr) {
    return S_OK;  // the shell has ended meanwhile
  }
  environment_ = environment;
  // Either this handler or run() makes the controller, whichever comes second: without a window
  // yet the environment is only stored, and run() goes on from it.
  if (hwnd_ != nullptr) {
    create_controller();
  }
  return S_OK;
}

// Only asks for the controller; the result reaches on_controller later through the message loop. A
// refusal of the request itself is reported here.
void WebView2Shell::create_controller() {
  const auto handler = ComCallback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::make(
      [this](HRESULT created, ICoreWebView2Controller* controller) {
        return on_controller(created, controller);
      });
  if (const HRESULT asked = environment_->CreateCoreWebView2Controller(hwnd_, handler.Get());
      FAILED(asked)) {
    fail(hresult_text("failed to create the web view", asked));
  }
}

HRESULT WebView2Shell::on_controller(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || controller == nullptr) {
    fail(hresult_text("failed to create the web view", FAILED(result) ? result : E_POINTER));
    return S_OK;
  }
  // The shell has ended while the controller was being made. Nobody else would close it, so it is
  // closed here and not stored.
  if (hwnd_ == nullptr) {
    controller->Close();
    return S_OK;
  }
  controller_ = controller;
  if (auto ready = set_up_web_view(); !ready) {
    fail(ready.error());
  }
  return S_OK;
}

// Everything the page depends on is in place before Navigate: the asset handler, the bridge
// script, the message channel and the navigation rules. Started earlier, the first document could
// load without them. The first step that fails ends the set-up, and on_controller closes the
// window with its reason.
std::expected<void, std::string> WebView2Shell::set_up_web_view() {
  const auto check = [](HRESULT result, std::string_view what) -> std::expected<void, std::string> {
    if (FAILED(result)) {
      return std::unexpected(hresult_text(what, result));
    }
    return {};
  };
  if (auto got = check(controller_->get_CoreWebView2(&web_view_), "failed to reach the web view");
      !got) {
    return got;
  }
  if (!web_view_) {
    return std::unexpected(std::string("failed to reach the web view: none was made"));
  }
  controller_->put_Bounds(client_rect(hwnd_));

  ComPtr<ICoreWebView2Settings> settings;
  if (auto got =
          check(web_view_->get_Settings(&settings), "failed to reach the web view's settings");
      !got) {
    return got;
  }
#ifdef NDEBUG
  constexpr BOOL kDeveloperAids = FALSE;
#else
  constexpr BOOL kDeveloperAids = TRUE;
#endif
  if (auto set = check(settings->put_AreDefaultContextMenusEnabled(kDeveloperAids),
                       "failed to set the web view's context menu");
      !set) {
    return set;
  }
  if (auto set = check(settings->put_AreDevToolsEnabled(kDeveloperAids),
                       "failed to set the web view's developer tools");
      !set) {
    return set;
  }

  // One variable serves all registrations and is overwritten each time, because the handlers are
  // not removed one by one; they stay until the web view goes.
  EventRegistrationToken token{};
  // The event below is raised only for URLs that match a filter. The star covers each path under
  // our origin.
  const std::wstring filter = to_wide(std::string(config::kAppOrigin) + "/*");
  if (auto added = check(web_view_->AddWebResourceRequestedFilter(
                             filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
                         "failed to serve the application's pages");
      !added) {
    return added;
  }
  const auto on_request = ComCallback<ICoreWebView2WebResourceRequestedEventHandler>::make(
      [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        return serve(args);
      });
  if (auto added = check(web_view_->add_WebResourceRequested(on_request.Get(), &token),
                         "failed to serve the application's pages");
      !added) {
    return added;
  }

  const std::wstring script =
      to_wide(document_created_script(bridge::kBridgeObjectScript, setup_->user_scripts));
  const auto on_script_added =
      ComCallback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::make(
          [this](HRESULT added, LPCWSTR /*id*/) {
            // The call below tells only whether the request was accepted; whether the script was
            // installed arrives here later, so a failure has to close the shell through fail().
            if (FAILED(added)) {
              fail(hresult_text("failed to install the bridge", added));
            }
            return S_OK;
          });
  if (auto added = check(
          web_view_->AddScriptToExecuteOnDocumentCreated(script.c_str(), on_script_added.Get()),
          "failed to install the bridge");
      !added) {
    return added;
  }

  const auto on_message = ComCallback<ICoreWebView2WebMessageReceivedEventHandler>::make(
      [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        return on_web_message(args);
      });
  if (auto added = check(web_view_->add_WebMessageReceived(on_message.Get(), &token),
                         "failed to install the bridge");
      !added) {
    return added;
  }

  // A new document starts without listeners; the old one's go with it.
  const auto on_loading = ComCallback<ICoreWebView2ContentLoadingEventHandler>::make(
      [this](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
        events_.forget_listeners();
        return S_OK;
      });
  if (auto added = check(web_view_->add_ContentLoading(on_loading.Get(), &token),
                         "failed to install the bridge");
      !added) {
    return added;
  }

  // Top-level and frame navigations are separate events with the same handler type. Each handler
  // captures its own copy of main_frame, which is how on_navigation tells them apart.
  for (const bool main_frame : {true, false}) {
    const auto on_navigation = ComCallback<ICoreWebView2NavigationStartingEventHandler>::make(
        [this, main_frame](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
          return this->on_navigation(args, main_frame);
        });
    const HRESULT added = main_frame
                              ? web_view_->add_NavigationStarting(on_navigation.Get(), &token)
                              : web_view_->add_FrameNavigationStarting(on_navigation.Get(), &token);
    if (auto checked = check(added, "failed to install the navigation policy"); !checked) {
      return checked;
    }
  }
  const auto on_new_window = ComCallback<ICoreWebView2NewWindowRequestedEventHandler>::make(
      [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return this->on_new_window(args);
      });
  if (auto added = check(web_view_->add_NewWindowRequested(on_new_window.Get(), &token),
                         "failed to install the navigation policy");
      !added) {
    return added;
  }
  const auto on_failed = ComCallback<ICoreWebView2ProcessFailedEventHandler>::make(
      [this](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
        return on_process_failed(args);
      });
  if (auto added = check(web_view_->add_ProcessFailed(on_failed.Get(), &token),
                         "failed to watch the web view's processes");
      !added) {
    return added;
  }

  const std::wstring start_url = to_wide(setup_->start_url);
  if (auto navigated = check(web_view_->Navigate(start_url.c_str()), "failed to load the page");
      !navigated) {
    return navigated;
  }
  // The window got the focus before the controller existed, so WM_SETFOCUS could not pass it on.
  // Done here, the page takes keys without a click first.
  controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  return {};
}

// Answers a request of the page from the asset table. Returning S_OK without a response leaves the
// request to the web view, which is what the early exits do. The catch keeps exceptions from
// passing through the web view's code that called us.
HRESULT WebView2Shell::serve(ICoreWebView2WebResourceRequestedEventArgs* args) try {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(&request)) || !request) {
    return S_OK;
  }
  LPWSTR raw_uri = nullptr;
  if (FAILED(request->get_Uri(&raw_uri))) {
    return S_OK;
  }
  const std::string uri = take_string(raw_uri);
  // The filter asks only for our origin; anything else is left to the web view.
  if (!web::is_app_origin(uri)) {
    return S_OK;
  }
  int status = 200;
  std::string reason = "OK";
  std::string headers;
  std::vector<std::uint8_t> body;
  auto served = assets::serve_asset(setup_->assets, request_path(uri));
  if (served) {
    headers = "Content-Type: " + std::string(served->content_type) +
              "\r\n"
              // Frames may show only our own pages, as on Linux.
              "Content-Security-Policy: frame-src 'self'";
    body = std::move(served->body);
  } else {
    // An unknown path is answered, not left open: the page gets a 404 whose body is the asset
    // server's error text.
    status = 404;
    reason = "Not Found";
    headers = "Content-Type: text/plain; charset=utf-8";
    body.assign(served.error().begin(), served.error().end());
  }
  // The stream holds its own copy of the bytes, so `body` may go at the end of this function. It
  // comes with one reference, which adopt takes over without adding another.
  const ComPtr<IStream> stream =
      adopt(SHCreateMemStream(body.data(), static_cast<UINT>(body.size())));
  if (!stream) {
    report_problem("cannot answer " + uri + ": out of memory");
    return S_OK;
  }
  ComPtr<ICoreWebView2WebResourceResponse> response;
  // Kept in variables because the pointers from c_str() must stay valid during the call.
  const std::wstring wide_reason = to_wide(reason);
  const std::wstring wide_headers = to_wide(headers);
  if (const HRESULT made = environment_->CreateWebResourceResponse(
          stream.Get(), status, wide_reason.c_str(), wide_headers.c_str(), &response);
      FAILED(made)) {
    report_problem(hresult_text("cannot answer " + uri, made));
    return S_OK;
  }
  args->put_Response(response.Get());
  return S_OK;
} catch (const std::exception& error) {
  report_problem(std::string("cannot answer a request of the page: ") + error.what());
  return S_OK;
}

// Takes one {id, request} message from the page and sees that the answer carries the same id. Once
// the id is known, each check that fails sends a refusal, because the page's promise stays open
// until an answer comes.
HRESULT WebView2Shell::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) try {
  LPWSTR raw_source = nullptr;
  const std::string source =
      SUCCEEDED(args->get_Source(&raw_source)) ? take_string(raw_source) : std::string();
  LPWSTR raw_json = nullptr;
  const std::string json =
      SUCCEEDED(args->get_WebMessageAsJson(&raw_json)) ? take_string(raw_json) : std::string();
  // A message that could not be read is an empty string here; it parses to a discarded value and
  // ends at the check below.
  const nlohmann::json message = nlohmann::json::parse(json, nullptr, false);
  if (message.is_discarded() || !message.is_object() || !message.contains("id") ||
      !message["id"].is_number_integer()) {
    return S_OK;  // not the channel's: nobody waits for an answer
  }
  const long long id = message["id"].get<long long>();
  // The source is the address of the document that sent the message. It is checked on every
  // message, as the channel itself does not depend on which page is loaded.
  if (!web::is_app_origin(source)) {
    send_answer(id,
                bridge::encode_refusal(bridge::ChannelRefusal::kForeignPage, config::kAppOrigin));
    return S_OK;
  }
  const auto request = message.find("request");
  if (request == message.end() || !request->is_string()) {
    send_answer(
        id, bridge::encode_refusal(bridge::ChannelRefusal::kRequestNotText, config::kAppOrigin));
    return S_OK;
  }
  // Answers may come later and from any thread; they go out on the main loop.
  bridge::handle_request(
      *setup_->commands, setup_->window.label, request->get_ref<const std::string&>(),
      [this, id](std::string encoded) {
        // The callback owns a copy of the id and takes over the text, as this function has
        // returned long before a late answer. It holds a bare `this`, so the shell must outlive
        // the answers still to come; once the loop has ended, post() drops them.
        post([this, id, encoded = std::move(encoded)] { send_answer(id, encoded); });
      });
  return S_OK;
} catch (const std::exception& error) {
  report_problem(std::string("a request of the page failed: ") + error.what());
  return S_OK;
}

void WebView2Shell::send_answer(long long id, const std::string& encoded) {
  if (!web_view_) {
    return;
  }
  // The answer goes in as a string, not as nested JSON: {"a":1} is sent as "{\"a\":1}", and the
  // page parses it itself.
  const nlohmann::json answer{{"keyvaneReply", id}, {"answer", encoded}};
  const std::wstring text =
      to_wide(answer.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (const HRESULT sent = web_view_->PostWebMessageAsJson(text.c_str()); FAILED(sent)) {
    report_problem(hresult_text("cannot answer the page", sent));
  }
}

HRESULT WebView2Shell::on_navigation(ICoreWebView2NavigationStartingEventArgs* args,
                                     bool main_frame) try {
  LPWSTR raw_uri = nullptr;
  const std::string uri = SUCCEEDED(args->get_Uri(&raw_uri)) ? take_string(raw_uri) : std::string();
  BOOL user_initiated = FALSE;
  // If the call fails, the value stays FALSE and the navigation is judged as one without a user
  // gesture.
  args->get_IsUserInitiated(&user_initiated);
  const web::Navigation navigation{
      .url = uri, .main_frame = main_frame, .user_gesture = user_initiated != FALSE};
  switch (web::judge_navigation(navigation)) {
    case web::NavigationVerdict::kAllow:
      return S_OK;
    case web::NavigationVerdict::kOpenExternally:
      // Cancelled before the opener is called, so the window keeps its page even if the opener
      // fails.
      args->put_Cancel(TRUE);
      open_externally(uri);
      return S_OK;
    case web::NavigationVerdict::kRefuse:
      args->put_Cancel(TRUE);
      return S_OK;
  }
  // Reached only by a verdict that the switch does not name; it is treated as a refusal.
  args->put_Cancel(TRUE);
  return S_OK;
} catch (const std::exception& error) {
  // When in doubt, stay put.
  args->put_Cancel(TRUE);
  report_problem(std::string("navigation refused: ") + error.what());
  return S_OK;
}

// The request is marked as handled before anything that could throw, because WebView2 would
// otherwise open a window of its own.
HRESULT WebView2Shell::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) try {
  // There is one window: a request for another one is never granted, even for our pages.
  args->put_Handled(TRUE);
  LPWSTR raw_uri = nullptr;
  const std::string uri = SUCCEEDED(args->get_Uri(&raw_uri)) ? take_string(raw_uri) : std::string();
  BOOL user_initiated = FALSE;
  args->get_IsUserInitiated(&user_initiated);
  const web::Navigation navigation{
      .url = uri, .main_frame = true, .user_gesture = user_initiated != FALSE};
  // A URL the rule allows in the main frame is not loaded here either: the request just ends. It
  // is judged as a main-frame navigation because a new window would show it at top level.
  if (web::judge_navigation(navigation) == web::NavigationVerdict::kOpenExternally) {
    open_externally(uri);
  }
  return S_OK;
} catch (const std::exception& error) {
  report_problem(std::string("new window refused: ") + error.what());
  return S_OK;
}

void WebView2Shell::open_externally(const std::string& url) {
  // The opener is optional; without one, the link does nothing.
  if (setup_->external_opener == nullptr) {
    return;
  }
  // Nobody waits for this answer, so a failure can only be reported here.
  if (auto opened = setup_->external_opener->open(url); !opened) {
    report_problem(opened.error());
  }
}

HRESULT WebView2Shell::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
  if (FAILED(args->get_ProcessFailedKind(&kind))) {
    return S_OK;
  }
  switch (kind) {
    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
      // The controller and the web view depend on that process, so a reload could not bring them
      // back.
      fail("the web view's browser process ended");
      return S_OK;
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
      // A page that hangs counts like one whose process has ended: the first case of either kind
      // uses up the one reload.
      if (reloaded_after_failure_) {
        fail("the web view's page failed again after a reload");
        return S_OK;
      }
      // One reload brings the page back; a second failure ends the program.
      reloaded_after_failure_ = true;
      // The listeners were in the lost document. They are forgotten at once, without waiting for
      // the new document to begin loading.
      events_.forget_listeners();
      if (const HRESULT reloaded = web_view_->Reload(); FAILED(reloaded)) {
        fail(hresult_text("the web view's page failed and could not be reloaded", reloaded));
      }
      return S_OK;
    default:
      // Frames, the GPU and utility processes: the web view restarts those itself.
      return S_OK;
  }
}

// On the main loop: the events emitted since the last delivery, as many as the pacer allows,
// in one script; the next batch goes when the page has run this one.
void WebView2Shell::deliver_events() {
  // With a script still out nothing is lost by returning: its completion handler calls this method
  // again and takes what has gathered by then.
  if (!web_view_ || evaluating_) {
    return;
  }
  std::vector<bridge::EventDelivery> deliveries = events_.take_pending(pacer_.batch_size());
  if (deliveries.empty()) {
    return;
  }
  const std::wstring script = to_wide(bridge::delivery_script(deliveries));
  const std::size_t count = deliveries.size();
  // The pacer is told the whole time from here until the page has run the script, together with
  // the number of events, and names the size of the next batch.
  const auto sent = std::chrono::steady_clock::now();
  const auto done = ComCallback<ICoreWebView2ExecuteScriptCompletedHandler>::make(
      [this, count, sent](HRESULT /*result*/, LPCWSTR /*json*/) {
        // A page that went away meanwhile took its listeners with it.
        evaluating_ = false;
        // The result is not looked at: a failed script must end the wait as well, or no later
        // event would go out. The call that follows sends the next batch and stops the chain when
        // nothing is pending.
        pacer_.finished(count, std::chrono::steady_clock::now() - sent);
        deliver_events();
        return S_OK;
      });
  // Set before the call, so the handler cannot find it unset. If the call is refused, no
  // completion will come, and the flag has to be taken back here.
  evaluating_ = true;
  if (const HRESULT asked = web_view_->ExecuteScript(script.c_str(), done.Get()); FAILED(asked)) {
    evaluating_ = false;
    report_problem(hresult_text("cannot hand events to the page", asked));
  }
}

}  // namespace

// Only builds the object; the window and the web view are made in run(), so commands can be added
// and tasks posted before that.
std::unique_ptr<WindowShell> make_webview2_window_shell(WebView2Start start) {
  return std::make_unique<WebView2Shell>(std::move(start));
}

}  // namespace keyvane::platform::webview2
