// Request dispatch: the permission set, the error texts and the wire form of answers.

#include "bridge/dispatcher.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/bridge_request.hpp"
#include "bridge/command_handler.hpp"
#include "bridge/opener_operations.hpp"
#include "platform/url_opener.hpp"

namespace keyvane::bridge {
namespace {

using nlohmann::json;

// Implements the opener interface without opening anything. A URL is recorded before fail_with is
// checked, so opened also holds the attempts that fail.
class RecordingOpener final : public platform::UrlOpener {
 public:
  std::expected<void, std::string> open(std::string_view url) override {
    opened.emplace_back(url);
    if (fail_with) {
      return std::unexpected(*fail_with);
    }
    return {};
  }
  std::vector<std::string> opened;
  // Empty means success; otherwise its text is returned as the error of each call.
  std::optional<std::string> fail_with;
};

class DispatcherTest : public ::testing::Test {
 protected:
  // Adds the one operation the tests use. opener_ is declared last but already constructed here,
  // because all members are initialised before the constructor's body runs.
  DispatcherTest() {
    EXPECT_TRUE(dispatcher_.add_operation("opener.open_url", open_url_operation(opener_)));
  }

  // dispatch() returns its result directly, so no waiting is needed. The defaults stand for a
  // request from the main window with no arguments.
  CommandResult call(std::string_view name, const json& args = json::object(),
                     std::string_view window = "main") {
    return dispatcher_.dispatch(window, name, args);
  }

  // Declared before dispatcher_, which is built from it; members are constructed in the order of
  // their declaration. Commands added to it later, inside a test, are found by the dispatcher as
  // well.
  CommandHandler commands_;
  Dispatcher dispatcher_{commands_};
  RecordingOpener opener_;
};

TEST_F(DispatcherTest, RejectsWithTheTextsThePageSees) {
  // The dot decides the way: a bare name goes to the command handler, a dotted one must first be
  // granted. A granted name without an operation is "not found", any other is "not allowed by
  // ACL". The name is quoted unchanged, so the empty one leaves two spaces in its message.
  const struct {
    std::string_view name;
    std::string_view error;
  } cases[] = {
      // bare names go to the command handler, which knows none yet
      {"list_midi_ports", "Command list_midi_ports not found"},
      {"connect_midi", "Command connect_midi not found"},
      {"LIST_MIDI_PORTS", "Command LIST_MIDI_PORTS not found"},
      {"", "Command  not found"},
      // granted by the permission set but not built
      {"updater.check", "Command updater.check not found"},
      {"updater.download_and_install", "Command updater.download_and_install not found"},
      {"event.listen", "Command event.listen not found"},
      {"window.inner_size", "Command window.inner_size not found"},
      // not granted to the window
      {"window.set_title", "Command window.set_title not allowed by ACL"},
      {"window.close", "Command window.close not allowed by ACL"},
      {"fs.read_file", "Command fs.read_file not allowed by ACL"},
      {"shell.execute", "Command shell.execute not allowed by ACL"},
      {"opener.open_path", "Command opener.open_path not allowed by ACL"},
      {"Opener.open_url", "Command Opener.open_url not allowed by ACL"},
      {"opener.open_url ", "Command opener.open_url  not allowed by ACL"},
  };
  for (const auto& [name, error] : cases) {
    const CommandResult result = call(name);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error(), error);
  }
  // None of the refused names, close as some are to "opener.open_url", reached the opener.
  EXPECT_TRUE(opener_.opened.empty());
}

TEST_F(DispatcherTest, GrantsTheSetOnlyToTheMainWindow) {
  // The URL itself would be permitted, so the window is the only reason to refuse.
  EXPECT_EQ(call("opener.open_url", {{"url", "https://example.org/"}}, "settings").error(),
            "Command opener.open_url not allowed by ACL");
  // The window's name is case-sensitive: "Main" is refused a command that is granted to "main" and
  // would there be "not found".
  EXPECT_EQ(call("updater.check", json::object(), "Main").error(),
            "Command updater.check not allowed by ACL");
  // The host's own commands are not in the permission set: any window reaches the handler.
  EXPECT_EQ(call("list_midi_ports", json::object(), "settings").error(),
            "Command list_midi_ports not found");
  EXPECT_TRUE(opener_.opened.empty());
}

TEST_F(DispatcherTest, BareNamesReachRegisteredCommandsWithTheirArguments) {
  // Filled by the command through a reference, to show what arrived after the dispatch.
  json seen;
  ASSERT_TRUE(commands_.add("echo", [&seen](const json& args) -> CommandResult {
    seen = args;
    return json::array({"a", "b"});
  }));
  // The second registration fails and does not replace the first; the call below still returns the
  // array.
  EXPECT_EQ(commands_.add("echo", [](const json&) -> CommandResult { return nullptr; }).error(),
            "Command echo registered twice");
  const CommandResult result = call("echo", {{"portIndex", 0}, {"extra", true}});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, json::array({"a", "b"}));
  // The arguments are passed on whole: "extra" arrives although nothing asked for it.
  EXPECT_EQ(seen, json({{"portIndex", 0}, {"extra", true}}));
  // Command names are case-sensitive, so "Echo" does not find "echo".
  EXPECT_EQ(call("Echo").error(), "Command Echo not found");
}

TEST_F(DispatcherTest, OpenUrlHandsPermittedUrlsToTheOpener) {
  const CommandResult result = call("opener.open_url", {{"url", "https://example.org/a?b#c"}});
  ASSERT_TRUE(result) << result.error();
  // Success has no value to report, so the answer is JSON null, which is different from an error.
  EXPECT_EQ(*result, nullptr);
  EXPECT_EQ(call("opener.open_url", {{"url", "mailto:me@example.org"}, {"with", "extra"}}),
            CommandResult(nullptr));
  // Both URLs arrive unchanged and in the order of the calls; the unknown key "with" did not
  // matter.
  EXPECT_EQ(opener_.opened,
            (std::vector<std::string>{"https://example.org/a?b#c", "mailto:me@example.org"}));
}

TEST_F(DispatcherTest, OpenUrlRefusalsNeverReachTheOpener) {
  // The scheme decides the first three rows, the arguments the others. A url that is a number
  // gives the JSON library's type error, while an empty object and an array both count as having
  // no url at all.
  const struct {
    json args;
    std::string_view error;
  } cases[] = {
      {{{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
      {{{"url", "javascript:alert(1)"}}, "Not allowed to open url javascript:alert(1)"},
      {{{"url", "keyvane://localhost/"}}, "Not allowed to open url keyvane://localhost/"},
      {json::object(),
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {json::array(),
       "invalid args `url` for command `open_url`: command open_url missing required key url"},
      {{{"url", 42}},
       "invalid args `url` for command `open_url`: [json.exception.type_error.302] type must "
       "be string, but is number"},
  };
  for (const auto& [args, error] : cases) {
    const CommandResult result = call("opener.open_url", args);
    ASSERT_FALSE(result) << args;
    EXPECT_EQ(result.error(), error);
  }
  EXPECT_TRUE(opener_.opened.empty());
}

TEST_F(DispatcherTest, OpenerFailuresComeBackAsErrors) {
  // The opener supplies the whole message here, and the dispatcher must return it without adding a
  // prefix of its own.
  opener_.fail_with = "Failed to open url https://example.org/: No such file or directory";
  EXPECT_EQ(call("opener.open_url", {{"url", "https://example.org/"}}).error(), *opener_.fail_with);
}

TEST_F(DispatcherTest, AnswersRequestsInTheWireForm) {
  // Malformed text, a missing name and a name that is not a string are answered as errors in the
  // same form as a refused command, so the page has one shape to read: "ok" or "err". Missing
  // "args" do not make a request malformed.
  const struct {
    std::string_view request;
    json answer;
  } cases[] = {
      {R"({"name":"opener.open_url","args":{"url":"tel:+3312345678"}})", {{"ok", nullptr}}},
      {R"({"name":"list_midi_ports","args":{}})", {{"err", "Command list_midi_ports not found"}}},
      {R"({"name":"list_midi_ports"})", {{"err", "Command list_midi_ports not found"}}},
      {R"({"name":"fs.write","args":{}})", {{"err", "Command fs.write not allowed by ACL"}}},
      {R"({"name":"opener.open_url"})",
       {{"err",
         "invalid args `url` for command `open_url`: command open_url missing required key "
         "url"}}},
      {"not json", {{"err", "Malformed bridge request: not a JSON object"}}},
      {"[1,2]", {{"err", "Malformed bridge request: not a JSON object"}}},
      {R"({"args":{}})", {{"err", "Malformed bridge request: no command name"}}},
      {R"({"name":7})", {{"err", "Malformed bridge request: no command name"}}},
  };
  for (const auto& [request, answer] : cases) {
    // The answer is parsed before comparing, so spacing and key order do not matter.
    EXPECT_EQ(json::parse(answer_request(dispatcher_, "main", request)), answer) << request;
  }
  // Only the "tel:" request, the one with an "ok" answer, reached the opener.
  EXPECT_EQ(opener_.opened, std::vector<std::string>{"tel:+3312345678"});
}

// The sharp sign (e2 99 af) passes through as raw UTF-8. The lone byte 0xff cannot stand in JSON
// text and is replaced by U+FFFD, written ef bf bd, where a strict encoder would throw.
TEST(EncodeAnswer, KeepsTheValueAndSurvivesInvalidUtf8) {
  EXPECT_EQ(encode_answer(json::array({"Port \xe2\x99\xaf 1"})),
            "{\"ok\":[\"Port \xe2\x99\xaf 1\"]}");
  EXPECT_EQ(encode_answer(std::unexpected(std::string("bad \xff byte"))),
            "{\"err\":\"bad \xef\xbf\xbd byte\"}");
}

}  // namespace
}  // namespace keyvane::bridge
