// Requests of the page, from raw text to the operations: parsing, the permission set,
// argument binding and the commands, with recording stand-ins for the system. Every request
// is answered exactly once with {"ok": value} or {"err": text}; refusals leave the stand-ins
// untouched; the URL opener's brake holds on the fuzzer's own clock.
//
// Input: requests, one per line. Each line starts with one byte: bits 0-5 move the clock on
// by that many tenths of a second, bit 6 makes the rest of the line a URL for opener.open_url
// (so the brake is easy to reach), bit 7 sends the request from a window other than "main".

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/arguments.hpp"
#include "bridge/bridge_request.hpp"
#include "bridge/command_registry.hpp"
#include "bridge/event_commands.hpp"
#include "bridge/event_hub.hpp"
#include "bridge/external_opener.hpp"
#include "bridge/item_revealer.hpp"
#include "bridge/opener_commands.hpp"
#include "fuzz_check.hpp"
#include "web/openable_url.hpp"

namespace {

using keyvane::fuzz::require;
using nlohmann::json;
using namespace keyvane::bridge;
using namespace std::chrono_literals;

using Clock = std::chrono::steady_clock;

// The names this registry answers, and which of them the main window may call.
constexpr std::string_view kGrantedToMain[] = {"event.listen", "event.unlisten", "opener.open_url"};
constexpr std::string_view kHostCommands[] = {"list_midi_ports", "connect_midi", "disconnect_midi",
                                              "answer_later"};

struct Opened {
  Clock::time_point at;
  std::string url;
};

// One page's worth of host: fresh for every input, so nothing carries over between runs.
struct Host {
  Clock::time_point now{};
  std::vector<Opened> opened;
  std::vector<std::string> ran;  // host commands that got as far as running
  std::vector<std::uint64_t> ports;
  std::vector<std::vector<std::string>> answers;  // per request, in order
  std::vector<std::size_t> deferred;              // requests whose answer was kept for later
  std::vector<Reply> held;                        // those answers, still to be given
  EventHub events{[] {}};
  ExternalOpener opener{[this](std::string_view url) -> std::expected<void, std::string> {
                          opened.push_back({now, std::string(url)});
                          return {};
                        },
                        [this] { return now; }};
  // Nothing is allowed to be revealed here, so nothing reaches the system.
  ItemRevealer revealer{[](const std::string&, const ItemRevealer::Done&) {
    require(false, "only files the program wrote are revealed");
  }};
  CommandRegistry registry;

  Host() {
    (void)add_event_commands(registry, events);
    (void)add_opener_commands(registry, opener, revealer);
    registry.add("list_midi_ports", answer_now([this](const json&) -> CommandResult {
                   ran.emplace_back("list_midi_ports");
                   return json::array({"Piano", "Synth"});
                 }));
    registry.add("connect_midi", answer_now([this](const json& args) -> CommandResult {
                   const auto index = unsigned_argument(args, "connect_midi", "portIndex");
                   if (!index) {
                     return std::unexpected(index.error());
                   }
                   ran.emplace_back("connect_midi");
                   ports.push_back(*index);
                   return "Piano";
                 }));
    registry.add("disconnect_midi", answer_now([this](const json&) -> CommandResult {
                   ran.emplace_back("disconnect_midi");
                   return nullptr;
                 }));
    registry.add("answer_later", [this](const json&, Reply reply) {
      ran.emplace_back("answer_later");
      held.push_back(std::move(reply));
    });
  }
};

bool listed(std::span<const std::string_view> names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

// The one answer a request got, checked for its wire form.
json parsed_answer(const std::vector<std::string>& answers) {
  require(answers.size() == 1, "one answer per request");
  const json answer = json::parse(answers.front(), nullptr, false);
  require(answer.is_object() && answer.size() == 1, "an answer is an object of one member");
  require(answer.contains("ok") || (answer.contains("err") && answer["err"].is_string()),
          "an answer is {ok: value} or {err: text}");
  return answer;
}

void check_request(Host& host, std::string_view window, std::string_view text) {
  const std::size_t ran_before = host.ran.size();
  const std::size_t opened_before = host.opened.size();
  const std::size_t held_before = host.held.size();
  const std::size_t index = host.answers.size();
  host.answers.emplace_back();
  handle_request(host.registry, window, text, [&host, index](std::string encoded) {
    host.answers[index].push_back(std::move(encoded));
  });
  const std::vector<std::string>& answers = host.answers[index];

  // Requests that name nothing we can tell are refused before anything runs.
  const json request = json::parse(text, nullptr, false);
  const json* name = nullptr;
  if (request.is_object() && request.contains("name") && request["name"].is_string()) {
    name = &request["name"];
  }
  const std::string command = name != nullptr ? name->get<std::string>() : std::string();
  const bool deferred = command == "answer_later";
  if (deferred && host.held.size() > held_before) {
    require(answers.empty(), "a deferred command has not answered yet");
    host.deferred.push_back(index);
    return;
  }
  const json answer = parsed_answer(answers);
  const bool granted = window == "main" && listed(kGrantedToMain, command);
  const bool host_command = listed(kHostCommands, command);
  if (name == nullptr || (!granted && !host_command)) {
    require(host.ran.size() == ran_before && host.opened.size() == opened_before,
            "a refused request runs nothing");
    require(answer.contains("err"), "a refused request is an error");
  }
  const std::string acl_refusal = "Command " + command + " not allowed by ACL";
  if (name != nullptr && command.find('.') != std::string::npos && window != "main") {
    require(answer.value("err", "") == acl_refusal, "no window but main gets any operation");
  }
  if (name != nullptr && command.find('.') != std::string::npos && !granted && window == "main") {
    // Granted but not registered here (the updater's operations) or not granted at all.
    require(answer.value("err", "") == acl_refusal ||
                answer.value("err", "") == "Command " + command + " not found",
            "an operation this host lacks is refused");
  }
  if (name != nullptr && command.find('.') == std::string::npos && !host_command) {
    require(answer.value("err", "") == "Command " + command + " not found", "an unknown command");
  }
  if (command == "connect_midi" && answer.contains("ok")) {
    const json& args = request.contains("args") ? request["args"] : json::object();
    const json& index = args.at("portIndex");
    require(index.is_number_integer() && index.get<std::int64_t>() >= 0 &&
                index.get<std::uint64_t>() == host.ports.back(),
            "connect_midi runs only with a whole portIndex >= 0, and gets that one");
  }
}

// The opener's brake and rule over everything handed to the system in this input.
void check_opened(const Host& host) {
  for (std::size_t i = 0; i < host.opened.size(); ++i) {
    const Opened& opened = host.opened[i];
    require(keyvane::web::is_openable_url(opened.url), "only openable URLs reach the system");
    std::size_t in_window = 0;
    for (std::size_t j = 0; j < i; ++j) {
      const Opened& earlier = host.opened[j];
      in_window += opened.at - earlier.at < 10s ? 1 : 0;
      require(earlier.url != opened.url || opened.at - earlier.at >= 1s,
              "one URL opens at most once a second");
    }
    require(in_window < 5, "at most five URLs open in ten seconds");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Host host;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  while (!input.empty()) {
    const auto end = input.find('\n');
    std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    if (line.empty()) {
      continue;
    }
    const auto control = static_cast<std::uint8_t>(line.front());
    line.remove_prefix(1);
    host.now += (control & 0x3f) * 100ms;
    const std::string_view window = (control & 0x80) != 0 ? "popup" : "main";
    if ((control & 0x40) != 0) {
      const json request = {{"name", "opener.open_url"}, {"args", {{"url", line}}}};
      check_request(host, window, request.dump(-1, ' ', false, json::error_handler_t::replace));
    } else {
      check_request(host, window, line);
    }
  }
  check_opened(host);

  // Answers kept for later and then dropped still reach the page, once each.
  host.held.clear();
  for (const std::size_t index : host.deferred) {
    const json answer = parsed_answer(host.answers[index]);
    require(answer.value("err", "") == "Command answer_later ended without an answer",
            "a dropped answer tells the page so");
  }
  return 0;
}
