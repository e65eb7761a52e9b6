#include "bridge/event_hub.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <optional>

#include "bridge/error_texts.hpp"

namespace keyvane::bridge {
namespace {

// The page's side of the delivery, defined by bridge_object.js.
constexpr std::string_view kDeliverFunction = "window.__keyvaneHostDeliver";

// Decodes one UTF-8 sequence at the front of `text` and drops it; nothing for malformed input.
std::optional<char32_t> take_code_point(std::string_view& text) {
  const auto lead = static_cast<unsigned char>(text.front());
  std::size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) {
    length = 1;
    value = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) {
    return std::nullopt;
  }
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) {
      return std::nullopt;
    }
    value = (value << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode's range are not characters.
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kSmallest[length] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
    return std::nullopt;
  }
  text.remove_prefix(length);
  return value;
}

}  // namespace

bool is_valid_event_name(std::string_view name) {
  while (!name.empty()) {
    const auto code_point = take_code_point(name);
    if (!code_point) {
      return false;
    }
    const char32_t c = *code_point;
    if (c != U'-' && c != U'/' && c != U':' && c != U'_' && !u_isalnum(static_cast<UChar32>(c))) {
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
  if (found->second.empty()) {
    listeners_.erase(found);
  }
}

void EventHub::forget_listeners() {
  const std::scoped_lock lock(mutex_);
  listeners_.clear();
  pending_.clear();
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
    first_waiting = pending_.empty();
    pending_.push_back({std::string(event), payload, found->second});
  }
  // Outside the lock: waking may run the main loop's side at once.
  if (first_waiting) {
    wake_();
  }
  return {};
}

std::vector<EventDelivery> EventHub::take_pending() {
  const std::scoped_lock lock(mutex_);
  return std::exchange(pending_, {});
}

std::vector<EventDelivery> EventHub::take_pending(std::size_t at_most) {
  const std::scoped_lock lock(mutex_);
  if (pending_.size() <= at_most) {
    return std::exchange(pending_, {});
  }
  const auto end = pending_.begin() + static_cast<std::ptrdiff_t>(at_most);
  std::vector<EventDelivery> taken(std::make_move_iterator(pending_.begin()),
                                   std::make_move_iterator(end));
  pending_.erase(pending_.begin(), end);
  return taken;
}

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
