// The WebView2 window shell in a real Win32 window and message loop, with the stand-in web
// view in place of the runtime.

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <thread>

#include "app_config.hpp"
#include "assets/content_type.hpp"
#include "assets/ui_assets.hpp"
#include "assets/window_icon.hpp"
#include "bridge/bridge_request.hpp"
#include "bridge/command_registry.hpp"
#include "bridge/external_opener.hpp"
#include "bridge/injected_scripts.hpp"
#include "platform/webview2/webview2_window_shell.hpp"
#include "platform/windows/windows_text.hpp"
#include "webview2_stand_in.hpp"

namespace keyvane::testing {
namespace {

namespace fs = std::filesystem;
using platform::webview2::make_webview2_window_shell;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Holds up to 255 characters and the terminator; a longer title would be cut. The buffer starts
// zeroed, so a failed call gives an empty title.
std::string window_title(HWND window) {
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  return platform::windows::to_utf8(title);
}

// The client area leaves out the frame and title bar, which makes it the size to compare with the
// web view's bounds.
SIZE client_size(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// How many references an object has (the caller's own not counted).
ULONG references(IUnknown* object) {
  // Release returns the count left after the temporary reference is gone. An object with a single
  // owner goes from 1 to 2 and back, and the result is 1.
  object->AddRef();
  return object->Release();
}

// Turns sizes given at 96 DPI into the window's pixels: 1200 becomes 1800 at 144 DPI. MulDiv
// rounds to the nearest integer.
int scaled(int logical, HWND window) {
  return MulDiv(logical, static_cast<int>(GetDpiForWindow(window)), 96);
}

// Counts the shell's windows this thread creates while it lives (the system may make windows
// of its own, such as the input method's).
class WindowsCreated {
 public:
  WindowsCreated()
      : hook_(SetWindowsHookExW(WH_CBT, &WindowsCreated::hook, nullptr, GetCurrentThreadId())) {
    // The counter is shared by the instances on a thread, so a new one starts it again from zero.
    // Two alive at once on the same thread would disturb each other's count.
    created_ = 0;
  }
  ~WindowsCreated() { UnhookWindowsHookEx(hook_); }
  // A copy would remove the same hook a second time.
  WindowsCreated(const WindowsCreated&) = delete;
  WindowsCreated& operator=(const WindowsCreated&) = delete;
  int count() const { return created_; }

 private:
  static LRESULT CALLBACK hook(int code, WPARAM window, LPARAM detail) {
    if (code == HCBT_CREATEWND) {
      const LPCWSTR window_class = reinterpret_cast<const CBT_CREATEWNDW*>(detail)->lpcs->lpszClass;
      // A window class may be given as an atom in place of a string pointer. Reading an atom as
      // text would access an invalid address, so this test has to come first.
      if (!IS_INTRESOURCE(window_class) &&
          std::wstring_view(window_class) == L"KeyvaneMainWindow") {
        ++created_;
      }
    }
    // The result of the next hook is passed back, because a nonzero answer to HCBT_CREATEWND would
    // stop the window from being created.
    return CallNextHookEx(nullptr, code, window, detail);
  }
  // Static because a hook procedure receives no object pointer, and thread-local because the hook
  // is installed for one thread.
  static inline thread_local int created_ = 0;
  HHOOK hook_;
};

// One run of the shell with the stand-in: the scenario runs on the shell's loop once the web
// view is set up; then the window is closed, as the user would.
class ShellRun {
 public:
  // The lambdas capture this object and the setup holds addresses of its members, so it must stay
  // where it is until the run is over.
  explicit ShellRun(assets::AssetTable table = assets::ui_asset_table()) {
    shell_ = make_webview2_window_shell(
        {.create_environment =
             [this](const wchar_t* browser_folder, const wchar_t* user_data,
                    ICoreWebView2EnvironmentOptions* options,
                    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) -> long {
           EXPECT_EQ(browser_folder, nullptr);  // the installed runtime
           received_user_data_folder = user_data != nullptr ? user_data : L"(none)";
           // Takes a reference, so a test can still query the options after the run.
           received_options = options;
           // A failure of the factory's own is returned at once and the handler stays uncalled.
           // This is the first of the two places where creation can fail.
           if (FAILED(environment_failure)) {
             return environment_failure;
           }
           // The runtime answers later, on this thread's loop; the scenario runs once the
           // web view is set up.
           ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> later(handler);
           shell_->post([this, later] {
             later->Invoke(environment_answer,
                           SUCCEEDED(environment_answer) ? environment.Get() : nullptr);
             if (SUCCEEDED(environment_answer)) {
               // Posted and not called directly, so that the scenario starts after the completion
               // handler has returned. With a failed answer no scenario runs.
               shell_->post([this] { run_scenario(); });
             }
           });
           return S_OK;
         },
         .user_data_folder = L"C:\\profile\\keyvane"});
    // Adds the shell's own commands to the registry. The event.listen used by the delivery test
    // has to come from here, since echo is the one command this class adds itself.
    EXPECT_TRUE(shell_->add_commands(registry));
    // Returns its arguments unchanged, so a test can compare the full round trip through the
    // bridge.
    EXPECT_TRUE(registry.add("echo", bridge::answer_now([](const nlohmann::json& args) {
                               return bridge::CommandResult(args);
                             })));
    setup.application = {.name = "Keyvane", .version = "0.1.1", .identifier = "test.desktop"};
    setup.window = {.label = "main",
                    .title = "Keyvane",
                    .width = 1200,
                    .height = 800,
                    .min_width = 900,
                    .min_height = 600};
    setup.start_url = config::kStartUrl;
    setup.assets = table;
    setup.window_icon_png = assets::kWindowIconPng;
    setup.user_scripts = {bridge::kLinkOpenerScript};
    setup.commands = &registry;
    setup.external_opener = &opener;
  }

  std::expected<void, std::string> run(const std::function<void(ShellRun&)>& scenario) {
    // Keeps the address, not a copy. That is enough because the shell's run does not return before
    // its loop has ended.
    scenario_ = &scenario;
    // Placed around the run alone, so windows made while the shell was being constructed are not
    // counted.
    const WindowsCreated created;
    auto ran = shell_->run(setup);
    windows_created = created.count();
    return ran;
  }

  platform::WindowShell& shell() { return *shell_; }
  // Valid once the shell has made its controller, which is the case inside a scenario. The failure
  // tests must not call it.
  StandInWebView& view() { return *environment->controller->web_view.Get(); }
  // Null until the shell asks the environment for a controller; the failure tests rely on that.
  HWND window() const { return environment->parent; }

  // Runs the loop (and lets the page finish the scripts handed to it) until `done`.
  void pump_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) {
        // Records the failure and returns normally, so callers must check for themselves whether
        // the condition was reached.
        ADD_FAILURE() << "timed out";
        return;
      }
      MSG message;
      // Drains the queue without blocking. This loop is nested inside the shell's own, because the
      // scenario is itself a posted task, and without it posted work would not run while the
      // scenario waits.
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      // One script is finished per round, so the messages its completion causes are handled before
      // the next. With none pending, the wait of up to 5 ms keeps the loop from spinning and ends
      // early when a message arrives.
      if (!view().finish_one_script()) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
      }
    }
  }

  ComPtr<StandInResourceRequestedArgs> request(const std::string& uri) {
    auto args = make_com<StandInResourceRequestedArgs>(uri);
    // The handler is called directly, as the view would call it. The response it sets stays in the
    // arguments, and is null when the shell leaves the request alone.
    view().on_resource->Invoke(&view(), args.Get());
    return args;
  }

  // The page's answer to one bridge request sent from `source`.
  std::string bridge_call(const std::string& source, const nlohmann::json& request) {
    // The request travels as a JSON string inside the JSON message, so it is encoded twice, and
    // the answer comes back as a string in the same way.
    const nlohmann::json message{{"id", ++last_id_}, {"request", request.dump()}};
    // Counted before the call, because the answer may be posted while the handler is still
    // running.
    const std::size_t before = view().posted_json.size();
    auto args = make_com<StandInWebMessageArgs>(source, message.dump());
    view().on_message->Invoke(&view(), args.Get());
    pump_until([&] { return view().posted_json.size() > before; });
    // Reached after a timeout; without it, back() could be called on an empty list.
    if (view().posted_json.size() <= before) {
      return {};
    }
    const auto answer = nlohmann::json::parse(view().posted_json.back());
    // The id ties the reply to this request, so a late answer to an earlier one would be noticed.
    EXPECT_EQ(answer.at("keyvaneReply"), last_id_);
    return answer.at("answer").get<std::string>();
  }

  ComPtr<StandInEnvironment> environment = make_com<StandInEnvironment>();
  HRESULT environment_failure = S_OK;  // the factory's own answer
  HRESULT environment_answer = S_OK;   // the one its completion handler receives
  std::wstring received_user_data_folder;
  ComPtr<ICoreWebView2EnvironmentOptions> received_options;
  bridge::CommandRegistry registry;
  std::vector<std::string> opened;
  // Records the address and reports success, so no real program is started.
  bridge::ExternalOpener opener{[this](std::string_view url) -> std::expected<void, std::string> {
    opened.emplace_back(url);
    return {};
  }};
  platform::ShellSetup setup;

  int windows_created = 0;  // the shell's windows the last run made

 private:
  void run_scenario() {
    (*scenario_)(*this);
    // A scenario may already have ended the window, as the browser failure does. SendMessageW
    // returns after the close has been handled, not merely queued.
    if (window() != nullptr && IsWindow(window())) {
      SendMessageW(window(), WM_CLOSE, 0, 0);
    }
  }

  const std::function<void(ShellRun&)>* scenario_ = nullptr;
  // Declared after the registry, opener and setup, so it is destroyed before them and the pointers
  // given to it stay valid for its lifetime.
  std::unique_ptr<platform::WindowShell> shell_;
  // Raised before use, so the first request has id 1. Refused requests use up an id too.
  long long last_id_ = 0;
};

class WebView2Shell : public ::testing::Test {
 protected:
  // The result is dropped on purpose: calls noted before this test must not count against it in
  // TearDown.
  void SetUp() override { take_unimplemented_calls(); }
  // The shell calls nothing of the web view that the stand-in leaves as a stub.
  void TearDown() override { EXPECT_EQ(take_unimplemented_calls(), std::vector<std::string>{}); }
};

TEST_F(WebView2Shell, OpensTheWindowAndThePageAndEndsWhenTheWindowCloses) {
  ShellRun run;
  const auto ran = run.run([](ShellRun& r) {
    const HWND window = r.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(window_title(window), "Keyvane");
    const SIZE size = client_size(window);
    // The configured 1200 by 800 describes the client area in logical units, not the outer frame.
    EXPECT_EQ(size.cx, scaled(1200, window));
    EXPECT_EQ(size.cy, scaled(800, window));
    const RECT bounds = r.environment->controller->bounds;
    EXPECT_EQ(bounds.right - bounds.left, size.cx);
    EXPECT_EQ(bounds.bottom - bounds.top, size.cy);

    // Smaller than the minimum is refused; the web view follows the new size.
    SetWindowPos(window, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER);
    // The request was for 300 by 200 as the outer size; the client area must stop at the scaled
    // 900 by 600.
    const SIZE least = client_size(window);
    EXPECT_EQ(least.cx, scaled(900, window));
    EXPECT_EQ(least.cy, scaled(600, window));
    const RECT followed = r.environment->controller->bounds;
    EXPECT_EQ(followed.right - followed.left, least.cx);
    EXPECT_EQ(followed.bottom - followed.top, least.cy);

    EXPECT_EQ(r.view().navigations, std::vector<std::string>{"keyvane://localhost/"});
    EXPECT_EQ(r.view().resource_filters, std::vector<std::string>{"keyvane://localhost/* (all)"});
    ASSERT_EQ(r.view().document_scripts.size(), 1U);
    // One registered script holds the protocol check, the bridge object and the link opener
    // together, which is why the count above is 1.
    const std::string& script = r.view().document_scripts.front();
    EXPECT_NE(script.find("window.location.protocol !== 'keyvane:'"), std::string::npos);
    EXPECT_NE(script.find(bridge::kBridgeObjectScript), std::string::npos);
    EXPECT_NE(script.find(bridge::kLinkOpenerScript), std::string::npos);
    // The shell keeps no reference to the handlers it registered: the web view owns them.
    for (IUnknown* handler : std::initializer_list<IUnknown*>{
             r.view().on_resource.Get(), r.view().on_message.Get(), r.view().on_loading.Get(),
             r.view().on_navigation.Get(), r.view().on_frame_navigation.Get(),
             r.view().on_new_window.Get(), r.view().on_process_failed.Get()}) {
      ASSERT_NE(handler, nullptr);
      EXPECT_EQ(references(handler), 1U);
    }
#ifdef NDEBUG
    // Checked in builds with NDEBUG alone; other builds make no claim about these two settings.
    EXPECT_EQ(r.view().settings->context_menus, 0);
    EXPECT_EQ(r.view().settings->dev_tools, 0);
#endif
  });
  EXPECT_TRUE(ran) << ran.error();
  // ShellRun holds its own reference to the environment, so the controller can still be examined
  // after the shell is done with it.
  EXPECT_TRUE(run.environment->controller->closed);
  EXPECT_EQ(run.windows_created, 1);

  // The environment keeps its profile where it was told, and serves the keyvane scheme.
  EXPECT_EQ(run.received_user_data_folder, L"C:\\profile\\keyvane");
  ComPtr<ICoreWebView2EnvironmentOptions4> options;
  ASSERT_TRUE(run.received_options);
  ASSERT_EQ(run.received_options->QueryInterface(IID_ICoreWebView2EnvironmentOptions4,
                                                 reinterpret_cast<void**>(options.GetAddressOf())),
            S_OK);
  UINT32 count = 0;
  ICoreWebView2CustomSchemeRegistration** schemes = nullptr;
  ASSERT_EQ(options->GetCustomSchemeRegistrations(&count, &schemes), S_OK);
  ASSERT_EQ(count, 1U);
  LPWSTR name = nullptr;
  BOOL secure = FALSE;
  schemes[0]->get_SchemeName(&name);
  schemes[0]->get_TreatAsSecure(&secure);
  EXPECT_EQ(std::wstring(name), L"keyvane");
  EXPECT_TRUE(secure);
  CoTaskMemFree(name);
  // The caller owns the element's reference as well as the array, so both are given back, the
  // element first.
  schemes[0]->Release();
  CoTaskMemFree(static_cast<void*>(schemes));
}

TEST_F(WebView2Shell, ServesTheAssetTableWithItsBytesAndContentTypes) {
  // The key names the asset whose content type is expected, which differs from the address where
  // the shell falls back: a path with no asset, even with a query and fragment, gets /index.html
  // with status 200.
  const struct {
    const char* uri;
    fs::path file;
    const char* key;
  } cases[] = {
      {"keyvane://localhost/index.html", fs::path(KEYVANE_UI_DIR) / "index.html", "/index.html"},
      {"keyvane://localhost/", fs::path(KEYVANE_UI_DIR) / "index.html", "/index.html"},
      {"keyvane://localhost/no/such/page?x=1#y", fs::path(KEYVANE_UI_DIR) / "index.html",
       "/index.html"},
      {"keyvane://localhost/vendor/fonts/inter-latin-500-normal.woff2",
       fs::path(KEYVANE_VENDOR_DIR) / "fonts" / "inter-latin-500-normal.woff2",
       "/vendor/fonts/inter-latin-500-normal.woff2"},
  };
  ShellRun run;
  const auto ran = run.run([&](ShellRun& r) {
    for (const auto& c : cases) {
      const auto args = r.request(c.uri);
      ASSERT_TRUE(args->response) << c.uri;
      const auto* response = static_cast<StandInResponse*>(args->response.Get());
      EXPECT_EQ(response->status, 200) << c.uri;
      EXPECT_NE(
          response->headers.find("Content-Type: " + std::string(assets::content_type_for(c.key))),
          std::string::npos)
          << c.uri << ": " << response->headers;
      // The response owns its body alone: the shell kept no reference to the stream.
      EXPECT_EQ(references(response->content()), 1U) << c.uri;
      const auto body = response->body();
      const std::string expected = read_file(c.file);
      // A missing file reads as an empty string, which would match an empty body and hide the
      // error.
      ASSERT_FALSE(expected.empty()) << c.file;
      // Compared inside EXPECT_TRUE so that a mismatch does not print the bytes of a whole font.
      EXPECT_TRUE(std::string(body.begin(), body.end()) == expected) << c.uri;
    }
    // Another origin is not ours to answer.
    EXPECT_FALSE(r.request("https://example.com/index.html")->response);
  });
  EXPECT_TRUE(ran) << ran.error();
}

TEST_F(WebView2Shell, AnswersNotFoundWhenTheTableHasNoDocument) {
  const std::string text = "only this";
  std::vector<unsigned char> compressed(BrotliEncoderMaxCompressedSize(text.size()));
  // Goes in as the buffer's capacity and comes out as the number of bytes written. The vector
  // itself keeps its larger size, so the table must use this value.
  std::size_t compressed_size = compressed.size();
  ASSERT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_DEFAULT_MODE, text.size(),
      reinterpret_cast<const uint8_t*>(text.data()), &compressed_size, compressed.data()));
  // The table entry views the compressed bytes without owning them, so the vector has to outlive
  // the run. The last field is the unpacked length, here 9.
  const assets::PackedAsset table[] = {
      {"/only.txt", std::span(compressed.data(), compressed_size), text.size()}};
  ShellRun run(table);
  const auto ran = run.run([](ShellRun& r) {
    const auto found = r.request("keyvane://localhost/only.txt");
    ASSERT_TRUE(found->response);
    const auto* served = static_cast<StandInResponse*>(found->response.Get());
    EXPECT_EQ(served->status, 200);
    const auto body = served->body();
    EXPECT_EQ(std::string(body.begin(), body.end()), "only this");

    // The path has no asset, so the shell falls back to /index.html; this table lacks that too,
    // and the refusal names the fallback, not the path requested.
    const auto missing = r.request("keyvane://localhost/elsewhere");
    ASSERT_TRUE(missing->response);
    const auto* refused = static_cast<StandInResponse*>(missing->response.Get());
    EXPECT_EQ(refused->status, 404);
    const auto text_body = refused->body();
    EXPECT_EQ(std::string(text_body.begin(), text_body.end()),
              "The asset table has no /index.html");
  });
  EXPECT_TRUE(ran) << ran.error();
}

TEST_F(WebView2Shell, AnswersBridgeRequestsOfItsOwnOriginOnly) {
  ShellRun run;
  const auto ran = run.run([](ShellRun& r) {
    const nlohmann::json echo{{"name", "echo"}, {"args", {{"portIndex", 3}}}};
    EXPECT_EQ(r.bridge_call("keyvane://localhost/index.html", echo), R"({"ok":{"portIndex":3}})");
    // Command names are case-sensitive: echo is registered, Echo is not. The request also shows
    // that args may be left out when the name is unknown.
    EXPECT_EQ(r.bridge_call("keyvane://localhost/index.html", {{"name", "Echo"}}),
              R"({"err":"Command Echo not found"})");
    const std::string refused =
        bridge::encode_refusal(bridge::ChannelRefusal::kForeignPage, config::kAppOrigin);
    EXPECT_EQ(r.bridge_call("https://example.com/", echo), refused);
    // The host starts with localhost but is a different one, so comparing the beginning of the
    // address would wrongly accept it. A foreign page still gets a reply, namely the refusal.
    EXPECT_EQ(r.bridge_call("keyvane://localhost.example.com/", echo), refused);
  });
  EXPECT_TRUE(ran) << ran.error();
}

TEST_F(WebView2Shell, DeliversEventsFromAnotherThreadInEmitOrder) {
  constexpr int kEvents = 2000;
  ShellRun run;
  const auto ran = run.run([](ShellRun& r) {
    // The listener is registered before the thread starts, so the first event already has handler
    // 7 to go to.
    EXPECT_EQ(
        r.bridge_call("keyvane://localhost/",
                      {{"name", "event.listen"}, {"args", {{"event", "tick"}, {"handler", 7}}}}),
        R"({"ok":7})");
    // Emits while this thread pumps the loop, so events are queued and delivered at the same time.
    std::thread emitter([&r] {
      for (int i = 0; i < kEvents; ++i) {
        EXPECT_TRUE(r.shell().emit("tick", nlohmann::json::array({i})));
      }
    });
    std::vector<int> delivered;
    // Lives outside the condition, which runs many times, so that a script already read is not
    // counted again.
    std::size_t read = 0;
    r.pump_until([&] {
      for (; read < r.view().executed_scripts.size(); ++read) {
        const std::string& script = r.view().executed_scripts[read];
        const std::string prefix = "window.__keyvaneHostDeliver(";
        EXPECT_EQ(script.rfind(prefix, 0), 0U) << script;
        const auto batch =
            nlohmann::json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 2));
        // An event is an array of name, payload and handler ids: the sixth one emitted is tick,
        // [5], [7].
        for (const auto& event : batch) {
          EXPECT_EQ(event.at(0), "tick");
          EXPECT_EQ(event.at(2), nlohmann::json::array({7}));
          delivered.push_back(event.at(1).at(0).get<int>());
        }
      }
      return delivered.size() >= static_cast<std::size_t>(kEvents);
    });
    // Joined before the first ASSERT, which could leave the function; destroying a thread that is
    // still joinable would end the program.
    emitter.join();
    ASSERT_EQ(delivered.size(), static_cast<std::size_t>(kEvents));
    // Equal counts alone would miss a swap, so event i must be found at position i.
    for (int i = 0; i < kEvents; ++i) {
      ASSERT_EQ(delivered[static_cast<std::size_t>(i)], i);
    }

    // A new document starts without the old one's listeners.
    r.view().on_loading->Invoke(&r.view(), nullptr);
    const std::size_t scripts = r.view().executed_scripts.size();
    EXPECT_TRUE(r.shell().emit("tick", nlohmann::json::array({-1})));
    // Posted after the emit, this task marks the point by which a delivery queued by that emit
    // would have run. Waiting for it gives the unchanged script count a meaning.
    bool later_task_ran = false;
    r.shell().post([&] { later_task_ran = true; });
    r.pump_until([&] { return later_task_ran; });
    EXPECT_EQ(r.view().executed_scripts.size(), scripts);
  });
  EXPECT_TRUE(ran) << ran.error();
}

TEST_F(WebView2Shell, KeepsTheWindowOnItsOriginAndHandsUserLinksToTheOpener) {
  // Expected outcomes: the app's own origin goes through, other addresses are cancelled, and the
  // opener gets just the web address that a user followed in the main frame. A file address is
  // cancelled without being opened, even when the user asked for it.
  const struct {
    bool main_frame;
    const char* url;
    bool user;
    bool cancelled;
    bool opened;
  } navigations[] = {
      {true, "keyvane://localhost/other.html", false, false, false},
      {true, "https://example.com/", false, true, false},
      {true, "https://example.com/", true, true, true},
      {false, "https://example.org/", true, true, false},
      {true, "file:///C:/Windows/win.ini", true, true, false},
      {false, "keyvane://localhost/frame.html", false, false, false},
  };
  ShellRun run;
  const auto ran = run.run([&](ShellRun& r) {
    for (const auto& n : navigations) {
      r.opened.clear();
      auto args = make_com<StandInNavigationArgs>(n.url, n.user);
      // Main frame and inner frames report through separate handlers, and the difference matters:
      // a foreign link followed by the user inside a frame is cancelled but not opened.
      auto& handler = n.main_frame ? r.view().on_navigation : r.view().on_frame_navigation;
      handler->Invoke(&r.view(), args.Get());
      EXPECT_EQ(args->cancelled, n.cancelled) << n.url;
      EXPECT_EQ(r.opened, n.opened ? std::vector<std::string>{n.url} : std::vector<std::string>{})
          << n.url;
    }
    // Marking the request as handled keeps the runtime from opening a window of its own. That
    // holds in both cases; the opener is called only for the user's click.
    for (const bool user : {true, false}) {
      r.opened.clear();
      auto args = make_com<StandInNewWindowArgs>("https://example.com/new", user);
      r.view().on_new_window->Invoke(&r.view(), args.Get());
      EXPECT_TRUE(args->handled);
      EXPECT_EQ(r.opened, user ? std::vector<std::string>{"https://example.com/new"}
                               : std::vector<std::string>{});
    }
    // An address of the app's own origin gets no second window either.
    auto own = make_com<StandInNewWindowArgs>("keyvane://localhost/second", true);
    r.view().on_new_window->Invoke(&r.view(), own.Get());
    EXPECT_TRUE(own->handled);
  });
  EXPECT_TRUE(ran) << ran.error();
}

TEST_F(WebView2Shell, ReloadsOnceAfterTheRendererFailsThenEnds) {
  ShellRun run;
  const auto ran = run.run([](ShellRun& r) {
    auto failed =
        make_com<StandInProcessFailedArgs>(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    // The first renderer failure is answered with one reload, and the window stays.
    r.view().on_process_failed->Invoke(&r.view(), failed.Get());
    EXPECT_EQ(r.view().reloads, 1);
    EXPECT_TRUE(IsWindow(r.window()));
    // The second failure causes no further reload, which prevents an endless cycle with a page
    // that keeps failing; the run ends with the error checked below.
    r.view().on_process_failed->Invoke(&r.view(), failed.Get());
    EXPECT_EQ(r.view().reloads, 1);
  });
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), "the web view's page failed again after a reload");
}

TEST_F(WebView2Shell, EndsAtOnceWhenTheBrowserProcessEndsAndIgnoresTheGpuProcess) {
  ShellRun run;
  const auto ran = run.run([](ShellRun& r) {
    auto gpu =
        make_com<StandInProcessFailedArgs>(COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED);
    r.view().on_process_failed->Invoke(&r.view(), gpu.Get());
    EXPECT_TRUE(IsWindow(r.window()));
    auto browser =
        make_com<StandInProcessFailedArgs>(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    r.view().on_process_failed->Invoke(&r.view(), browser.Get());
    // The window is already gone when the handler returns, so ShellRun skips its own close
    // message.
    EXPECT_FALSE(IsWindow(r.window()));
    EXPECT_EQ(r.view().reloads, 0);
  });
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), "the web view's browser process ended");
}

TEST_F(WebView2Shell, FailsWithoutAWindowWhenTheRuntimeIsMissingAndSaysWhyOtherwise) {
  const std::string denied =
      "the WebView2 environment could not be created: " +
      platform::windows::system_message(static_cast<unsigned long>(E_ACCESSDENIED)) +
      " (0x80070005)";
  // Creation can fail in two places. A failure from the factory comes before a window is made; one
  // from the completion handler comes when the window already exists, so one was created. The text
  // depends on the code, not on the place.
  const struct {
    HRESULT from_factory;
    HRESULT from_handler;
    std::string text;
    bool window_shown;
  } cases[] = {
      {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), S_OK, "the WebView2 runtime is not installed",
       false},
      {E_ACCESSDENIED, S_OK, denied, false},
      {S_OK, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "the WebView2 runtime is not installed",
       true},
      {S_OK, E_ACCESSDENIED, denied, true},
  };
  for (const auto& c : cases) {
    // A new run per case, so that counts and results of one case do not reach the next.
    ShellRun run;
    run.environment_failure = c.from_factory;
    run.environment_answer = c.from_handler;
    // The scenario is a trap: running it at all means that the shell went on after a failure.
    const auto ran = run.run([](ShellRun&) { ADD_FAILURE() << "no web view was to be made"; });
    ASSERT_FALSE(ran) << c.text;
    EXPECT_EQ(ran.error(), c.text);
    EXPECT_EQ(run.windows_created, c.window_shown ? 1 : 0) << c.text;
    // A null parent shows that the shell did not ask the failed environment for a controller.
    EXPECT_EQ(run.environment->parent, nullptr) << c.text;
  }
}

}  // namespace
}  // namespace keyvane::testing
