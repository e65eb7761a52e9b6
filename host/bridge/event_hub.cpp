/*
 * Queues events for the page's listeners and turns them into a script call. emit, from any thread,
 * stores a delivery and wakes the main loop when the queue was empty; take_pending then removes
 * deliveries in order, and delivery_script writes them out. One mutex guards the listeners, the
 * queue and the per-name counts, which must change together.
 */
#include "bridge/event_hub.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "bridge/error_texts.hpp"
#include "diagnostics.hpp"
#include "text/alnum.hpp"
#include "text/utf8.hpp"

namespace keyvane::bridge {
namespace {

// The page's side of the delivery, defined by bridge_object.js.
constexpr std::string_view kDeliverFunction = "window.__keyvaneHostDeliver";

}  // namespace

// An empty name passes, as the loop never runs; text that yields no code point fails the whole
// name.
bool is_valid_event_name(std::string_view name) {
  while (!name.empty()) {
    const auto code_point = text::take_code_point(name);
    if (!code_point) {
      return false;
    }
    const char32_t c = *code_point;
    if (c != U'-' && c != U'/' && c != U':' && c != U'_' && !text::is_letter_or_digit(c)) {
      return false;
    }
  }
  return true;
}

std::expected<void, std::string> EventHub::listen(const std::string& event,
                                                  std::uint64_t listener_id) {
  if (!is_valid_event_name(event)) {
    return std::unexpected(std::string(texts::kInvalidEventName));
  }
  const std::scoped_lock lock(mutex_);
  auto& ids = listeners_[event];
  // A number registered twice for one event is kept once, so it gets each event once and a single
  // unlisten removes it.
  if (std::ranges::find(ids, listener_id) == ids.end()) {
    ids.push_back(listener_id);
  }
  return {};
}

void EventHub::unlisten(std::string_view event, std::uint64_t listener_id) {
  const std::scoped_lock lock(mutex_);
  const auto found = listeners_.find(event);
  if (found == listeners_.end()) {
    return;
  }
  std::erase(found->second, listener_id);
  // emit takes a name's presence in the map to mean that someone listens, so an empty list must
  // not stay behind.
  if (found->second.empty()) {
    listeners_.erase(found);
  }
}

void EventHub::forget_listeners() {
  const std::scoped_lock lock(mutex_);
  listeners_.clear();
  // The counts describe what is in the queue, so both are cleared together; drops not yet reported
  // are forgotten with them.
  pending_.clear();
  backlogs_.clear();
}

std::expected<void, std::string> EventHub::emit(std::string_view event,
                                                const nlohmann::json& payload) {
  if (!is_valid_event_name(event)) {
    return std::unexpected(std::string(texts::kInvalidEventName));
  }
  bool first_waiting = false;
  {
    const std::scoped_lock lock(mutex_);
    const auto found = listeners_.find(event);
    if (found == listeners_.end()) {
      return {};
    }
    // Only the step from empty to waiting wakes the main loop. A caller that takes just part of
    // the queue must come back for the rest itself, since later events won't wake it.
    first_waiting = pending_.empty();
    auto backlog = backlogs_.find(event);
    if (backlog == backlogs_.end()) {
      backlog = backlogs_.emplace(std::string(event), Backlog{}).first;
    }
    // With 1024 waiting, the oldest leaves (1023 waiting, one more dropped) and the new one brings
    // the count back to 1024.
    if (event == kFloodProneEvent && backlog->second.waiting >= kBacklogLimit) {
      // The oldest of its name; in a flood that is the front.
      const auto oldest = std::ranges::find(pending_, event, &EventDelivery::event);
      pending_.erase(oldest);
      --backlog->second.waiting;
      ++backlog->second.dropped;
    }
    pending_.push_back({std::string(event), payload, found->second});
    ++backlog->second.waiting;
  }
  // Outside the lock: waking may run the main loop's side at once.
  if (first_waiting) {
    wake_();
  }
  return {};
}

// Counts down one waiting event per delivery taken. If 3 of 5 are taken, 2 remain and nothing is
// reported; when those go too, the count reaches 0, any drops are reported and the entry is
// erased, so the next flood counts from zero.
std::vector<std::string> EventHub::count_taken(const std::vector<EventDelivery>& taken) {
  std::vector<std::string> reports;
  for (const EventDelivery& delivery : taken) {
    const auto backlog = backlogs_.find(delivery.event);
    if (backlog == backlogs_.end() || --backlog->second.waiting > 0) {
      continue;
    }
    if (backlog->second.dropped > 0) {
      reports.push_back(std::to_string(backlog->second.dropped) + " \"" + delivery.event +
                        "\" events dropped, the oldest first: the page was " +
                        std::to_string(kBacklogLimit) + " of them behind");
    }
    backlogs_.erase(backlog);
  }
  return reports;
}

std::vector<EventDelivery> EventHub::take_pending() {
  return take_pending(std::numeric_limits<std::size_t>::max());
}

std::vector<EventDelivery> EventHub::take_pending(std::size_t at_most) {
  std::vector<EventDelivery> taken;
  std::vector<std::string> reports;
  {
    const std::scoped_lock lock(mutex_);
    const std::size_t count = std::min(at_most, pending_.size());
    taken.reserve(count);
    const auto end = pending_.begin() + static_cast<std::ptrdiff_t>(count);
    taken.assign(std::make_move_iterator(pending_.begin()), std::make_move_iterator(end));
    pending_.erase(pending_.begin(), end);
    reports = count_taken(taken);
  }
  // Reported after the lock is released, so emitting threads don't wait for the output.
  for (const std::string& report : reports) {
    report_problem(report);
  }
  return taken;
}

// Each delivery becomes an array of name, payload and listener numbers. Invalid UTF-8 is replaced
// in the output, where a strict dump would throw.
std::string delivery_script(std::span<const EventDelivery> deliveries) {
  nlohmann::json batch = nlohmann::json::array();
  for (const EventDelivery& delivery : deliveries) {
    batch.push_back({delivery.event, delivery.payload, delivery.listener_ids});
  }
  // ASCII-only JSON is a valid script literal whatever the payload holds.
  return std::string(kDeliverFunction) + "(" +
         batch.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) + ");";
}

}  // namespace keyvane::bridge
