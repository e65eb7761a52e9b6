#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace keyvane::bridge {

// Each character a letter or digit (any script), or one of - / : _
bool is_valid_event_name(std::string_view name);

// One emitted event on its way to the page, with the listeners registered when it was emitted.
struct EventDelivery {
  std::string event;
  nlohmann::json payload;
  std::vector<std::uint64_t> listener_ids;
};

// The page's event listeners as the host knows them, and the events emitted to them that the
// main loop has not handed over yet. Listeners are added and removed on the main thread;
// events may be emitted from any thread and keep their emit order.
//
// The backlog of a flood-prone event is bounded: when a page falls kBacklogLimit MIDI
// messages behind (a flood that it cannot draw as fast), the oldest waiting one is dropped for
// each new one. The drops are counted, and once the page has caught up again they are reported
// in one line on standard error. Every other event is delivered, however many wait: they come
// from the program's own work, never faster than it does it.
class EventHub {
 public:
  static constexpr std::size_t kBacklogLimit = 1024;
  static constexpr std::string_view kFloodProneEvent = "midi-message";

  // Called from the emitting thread whenever deliveries start to wait; the shell then has
  // take_pending() run on the main loop.
  using Wake = std::function<void()>;
  explicit EventHub(Wake wake) : wake_(std::move(wake)) {}

  std::expected<void, std::string> listen(const std::string& event, std::uint64_t listener_id);
  void unlisten(std::string_view event, std::uint64_t listener_id);
  // The document went away, and its listeners with it.
  void forget_listeners();

  // Queues the event for every listener registered under its name; with none, nothing is
  // queued and the event is lost. Never waits for the page.
  std::expected<void, std::string> emit(std::string_view event, const nlohmann::json& payload);

  // Everything emitted since the last call, in emit order.
  std::vector<EventDelivery> take_pending();
  // The oldest `at_most` of them; the rest wait for the next call.
  std::vector<EventDelivery> take_pending(std::size_t at_most);

 private:
  Wake wake_;
  std::mutex mutex_;
  // Waiting and dropped events of one name.
  struct Backlog {
    std::size_t waiting = 0;
    std::uint64_t dropped = 0;
  };

  // Under the lock; the texts of the drop reports due now that `taken` has left the queue.
  std::vector<std::string> count_taken(const std::vector<EventDelivery>& taken);

  std::map<std::string, std::vector<std::uint64_t>, std::less<>> listeners_;
  std::deque<EventDelivery> pending_;
  std::map<std::string, Backlog, std::less<>> backlogs_;
};

// The script that hands deliveries to the bridge object in the page, each event to each of
// its listeners as a call of its own, in order.
std::string delivery_script(std::span<const EventDelivery> deliveries);

}  // namespace keyvane::bridge
