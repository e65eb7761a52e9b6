// Requests of the page: the permission set, the error texts, answers given at once or later
// from another thread, and the wire form.

#include "bridge/command_registry.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <expected>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bridge/bridge_request.hpp"
#include "bridge/external_opener.hpp"
#include "bridge/item_revealer.hpp"
#include "bridge/opener_commands.hpp"

namespace keyvane::bridge {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Stands in for the system's opener. The URL is recorded before fail_with is looked at, so opened
// lists attempts, failed ones included.
struct RecordingOpener {
  std::expected<void, std::string> open(std::string_view url) {
    // Stores a copy, because the view need not outlive the call.
    opened.emplace_back(url);
    if (fail_with) {
      return std::unexpected(*fail_with);
    }
    return {};
  }
  std::vector<std::string> opened;
  // Empty means every open succeeds; a test sets it to make later calls fail with that text.
  std::optional<std::string> fail_with;
};

class CommandRegistryTest : public ::testing::Test {
 protected:
  // Runs after all members are constructed, so registry_, opener_ and revealer_ are ready although
  // they are declared further down. From here on "opener.open_url" is taken in every test.
  CommandRegistryTest() { EXPECT_TRUE(add_opener_commands(registry_, opener_, revealer_)); }

  // Dispatches and waits for the answer, however late it comes.
  CommandResult call(std::string_view name, const json& args = json::object(),
                     std::string_view window = "main") {
    // The callback holds this local promise by reference, so the function must not return before
    // the answer is in; get() at the end blocks until then. A second set_value() would throw, so
    // the callback may run just once.
    std::promise<CommandResult> answered;
    auto answer = answered.get_future();
    registry_.dispatch(
        window, name, args,
        Reply([&answered](CommandResult result) { answered.set_value(result); }, "no answer"));
    EXPECT_EQ(answer.wait_for(5s), std::future_status::ready) << name;
    return answer.get();
  }

  // The encoded answer to a request as the bridge object sends it.
  json request(std::string_view text) {
    // Takes the whole way through handle_request(), from request text to encoded answer. Parsing
    // the answer again lets tests compare JSON values, whatever the spacing or key order.
    std::promise<std::string> answered;
    auto answer = answered.get_future();
    handle_request(registry_, "main", text,
                   [&answered](std::string encoded) { answered.set_value(encoded); });
    EXPECT_EQ(answer.wait_for(5s), std::future_status::ready) << text;
    return json::parse(answer.get());
  }

  CommandRegistry registry_;
  RecordingOpener system_opener_;
  // Captures the fixture and looks up system_opener_ on each call, so a fail_with set in the
  // middle of a test takes effect.
  ExternalOpener opener_{[this](std::string_view url) { return system_opener_.open(url); }};
  // Reports completion at once with an empty result. It is here because add_opener_commands()
  // needs a revealer; no test below reveals an item.
  ItemRevealer revealer_{[](const std::string&, const ItemRevealer::Done& done) { done({}); }};
};

TEST_F(CommandRegistryTest, RejectsWithTheTextsThePageSees) {
  // A name with a dot is checked against the permission set before the table: "updater.check" is
  // "not found" from "main" but "not allowed" from "Main". Names are matched as they stand, so a
  // trailing space is kept and shows as two spaces in the message.
  const struct {
    std::string_view name;
    std::string_view window;
    std::string_view error;
  } cases[] = {
      // bare names: the host's own commands, none registered here
      {"list_midi_ports", "main", "Command list_midi_ports not found"},
      {"LIST_MIDI_PORTS", "main", "Command LIST_MIDI_PORTS not found"},
      {"", "main", "Command  not found"},
      // the permission set does not apply to them: any window reaches the table
      {"list_midi_ports", "settings", "Command list_midi_ports not found"},
      // granted by the permission set but not built
      {"updater.check", "main", "Command updater.check not found"},
      {"window.inner_size", "main", "Command window.inner_size not found"},
      // not granted to the window
      {"window.set_title", "main", "Command window.set_title not allowed by ACL"},
      {"fs.read_file", "main", "Command fs.read_file not allowed by ACL"},
      {"shell.execute", "main", "Command shell.execute not allowed by ACL"},
      {"opener.open_path", "main", "Command opener.open_path not allowed by ACL"},
      {"Opener.open_url", "main", "Command Opener.open_url not allowed by ACL"},
      {"opener.open_url ", "main", "Command opener.open_url  not allowed by ACL"},
      // granted to `main` only
      {"opener.open_url", "settings", "Command opener.open_url not allowed by ACL"},
      {"updater.check", "Main", "Command updater.check not allowed by ACL"},
  };
  for (const auto& [name, window, error] : cases) {
    // Every case carries a URL that would be permitted, so a refusal can come only from the name
    // or the window.
    const CommandResult result = call(name, {{"url", "https://example.org/"}}, window);
    ASSERT_FALSE(result) << name;
    EXPECT_EQ(result.error(), error);
  }
  EXPECT_TRUE(system_opener_.opened.empty());
}

TEST_F(CommandRegistryTest, OneTableForCommandsAndOperations) {
  json seen;
  // answer_now() adapts a function that returns its result to the form that answers through a
  // Reply.
  ASSERT_TRUE(registry_.add("echo", answer_now([&seen](const json& args) -> CommandResult {
                              seen = args;
                              return json::array({"a", "b"});
                            })));
  // The refused registration leaves the first in place: the call below still gets the array, not
  // null.
  EXPECT_EQ(registry_.add("echo", answer_now([](const json&) -> CommandResult { return nullptr; }))
                .error(),
            "Command echo registered twice");
  // Taken by the fixture's constructor, which shows that dotted and bare names share one table.
  EXPECT_EQ(
      registry_
          .add("opener.open_url", answer_now([](const json&) -> CommandResult { return nullptr; }))
          .error(),
      "Command opener.open_url registered twice");
  // The arguments reach the command whole, including a key it does not know.
  EXPECT_EQ(call("echo", {{"portIndex", 0}, {"extra", true}}),
            CommandResult(json::array({"a", "b"})));
  EXPECT_EQ(seen, json({{"portIndex", 0}, {"extra", true}}));
  EXPECT_EQ(call("Echo").error(), "Command Echo not found");
}

TEST_F(CommandRegistryTest, AFeatureTableIsAddedUntilANameIsTaken) {
  // Builds commands that differ only in the number they return, so a call tells which registration
  // is in force.
  const auto constant = [](int value) {
    return answer_now([value](const json&) -> CommandResult { return value; });
  };
  std::vector<NamedCommand> table{{"first", constant(1)}, {"second", constant(2)}};
  ASSERT_TRUE(registry_.add_all(table));
  EXPECT_EQ(call("second"), CommandResult(2));

  // add_all() works through the table in order and stops at the first clash without undoing
  // anything: "third" stays, "first" still returns 1 and not 9, and "fourth" is not added.
  std::vector<NamedCommand> clashing{
      {"third", constant(3)}, {"first", constant(9)}, {"fourth", constant(4)}};
  EXPECT_EQ(registry_.add_all(clashing).error(), "Command first registered twice");
  EXPECT_EQ(call("first"), CommandResult(1));
  EXPECT_EQ(call("third"), CommandResult(3));
  EXPECT_EQ(call("fourth").error(), "Command fourth not found");
}

TEST_F(CommandRegistryTest, ACommandMayAnswerLaterFromAnotherThread) {
  // Kept outside the command so that the test can join the threads at the end.
  std::vector<std::thread> workers;
  ASSERT_TRUE(registry_.add("slow_echo", [&workers](const json& args, Reply reply) {
    // Both are captured by value because the thread outlives the command's call, and references to
    // its parameters would dangle.
    workers.emplace_back([args, reply] {
      std::this_thread::sleep_for(50ms);
      reply(args.at("text"));
    });
  }));
  // Taken before dispatch(), so the time measured at the end includes the worker's whole 50 ms
  // sleep.
  const auto started = std::chrono::steady_clock::now();
  std::promise<CommandResult> answered;
  auto answer = answered.get_future();
  registry_.dispatch(
      "main", "slow_echo", {{"text", "late"}},
      Reply([&answered](CommandResult result) { answered.set_value(result); }, "no answer"));
  // dispatch() came back before the answer: the caller's thread was never held up.
  EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);
  ASSERT_EQ(answer.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(answer.get(), CommandResult("late"));
  EXPECT_GE(std::chrono::steady_clock::now() - started, 50ms);
  // A std::thread that is destroyed while still joinable terminates the program, so each is joined
  // before the vector goes.
  for (auto& worker : workers) {
    worker.join();
  }
}

TEST_F(CommandRegistryTest, EveryRequestIsAnsweredExactlyOnce) {
  // Returns without using its Reply; the registry's side then supplies the error, so the page is
  // not left waiting.
  ASSERT_TRUE(registry_.add("forgetful", [](const json&, const Reply&) {}));
  // A Reply returns true when it delivers the answer and false once one has been given. The wire
  // therefore carries "first", and "second" is dropped.
  ASSERT_TRUE(registry_.add("twice", [](const json&, const Reply& reply) {
    EXPECT_TRUE(reply("first"));
    EXPECT_FALSE(reply("second"));
  }));
  // at() throws for the missing key, and the exception's text becomes the error answer instead of
  // leaving the dispatch.
  ASSERT_TRUE(registry_.add("throws", [](const json& args, const Reply&) { (void)args.at("x"); }));
  EXPECT_EQ(request(R"({"name":"forgetful"})"),
            json({{"err", "Command forgetful ended without an answer"}}));
  EXPECT_EQ(request(R"({"name":"twice"})"), json({{"ok", "first"}}));
  const json thrown = request(R"({"name":"throws","args":{}})");
  ASSERT_TRUE(thrown.contains("err")) << thrown;
  // Looks for a part of the message, because the rest is the JSON library's own wording.
  EXPECT_NE(thrown["err"].get<std::string>().find("key 'x' not found"), std::string::npos);
}

TEST_F(CommandRegistryTest, OpenUrlHandsPermittedUrlsToTheSystem) {
  EXPECT_EQ(call("opener.open_url", {{"url", "https://example.org/a?b#c"}}),
            CommandResult(nullptr));
  // A key the command does not know, here "with", is ignored and not refused.
  EXPECT_EQ(call("opener.open_url", {{"url", "mailto:me@example.org"}, {"with", "extra"}}),
            CommandResult(nullptr));
  // The URLs arrive unchanged, query and fragment included, and in the order of the calls.
  EXPECT_EQ(system_opener_.opened,
            (std::vector<std::string>{"https://example.org/a?b#c", "mailto:me@example.org"}));
}

TEST_F(CommandRegistryTest, OpenUrlRefusalsNeverReachTheSystem) {
  // Three kinds of refusal: a scheme that is not permitted, a missing url, and a url of the wrong
  // type. An array has no keys, so it counts as a missing url just like an empty object. The
  // argument errors name the command without its "opener." prefix.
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
  EXPECT_TRUE(system_opener_.opened.empty());
}

TEST_F(CommandRegistryTest, SystemFailuresComeBackAsErrors) {
  // Only the system's reason is set here; the prefix with the URL in the expected text is added on
  // the way back.
  system_opener_.fail_with = "No such file or directory";
  EXPECT_EQ(call("opener.open_url", {{"url", "https://example.org/"}}).error(),
            "Failed to open url https://example.org/: No such file or directory");
}

TEST_F(CommandRegistryTest, AnswersRequestsInTheWireForm) {
  // The text is checked in steps: it must be a JSON object, then have a string as its name, and
  // only then is it dispatched. A request without "args" is still valid, and its command reports
  // what it misses.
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
  for (const auto& [text, answer] : cases) {
    EXPECT_EQ(request(text), answer) << text;
  }
  // Of all the rows only the first gets as far as the opener.
  EXPECT_EQ(system_opener_.opened, std::vector<std::string>{"tel:+3312345678"});
}

TEST(EncodeAnswer, KeepsTheValueAndSurvivesInvalidUtf8) {
  EXPECT_EQ(encode_answer(json::array({"Port \xe2\x99\xaf 1"})),
            "{\"ok\":[\"Port \xe2\x99\xaf 1\"]}");
  EXPECT_EQ(encode_answer(std::unexpected(std::string("bad \xff byte"))),
            "{\"err\":\"bad \xef\xbf\xbd byte\"}");
}

}  // namespace
}  // namespace keyvane::bridge
