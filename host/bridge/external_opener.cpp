/*
 * Passes a URL to the system only after a check of the URL itself and then a rate check against
 * the recent openings. One lock spans the rate check and the opening, so two threads can't both
 * take the last free place.
 */
#include "bridge/external_opener.hpp"

#include <algorithm>

#include "bridge/error_texts.hpp"
#include "web/openable_url.hpp"

namespace keyvane::bridge {

std::expected<void, std::string> ExternalOpener::open(std::string_view url) {
  if (!web::is_openable_url(url)) {
    return std::unexpected(texts::not_allowed_to_open(url));
  }
  const std::scoped_lock lock(mutex_);
  const auto now = clock_();
  // Entries are in time order, so pruning stops at the first one younger than ten seconds; one
  // exactly ten seconds old goes.
  while (!recent_.empty() && now - recent_.front().at >= kWindow) {
    recent_.pop_front();
  }
  const bool opened_just_now = std::ranges::any_of(recent_, [&](const Opened& opened) {
    return opened.url == url && now - opened.at < kSameUrlInterval;
  });
  if (opened_just_now) {
    return std::unexpected(texts::opened_too_recently(url));
  }
  if (recent_.size() >= kMostUrlsPerWindow) {
    return std::unexpected(texts::too_many_urls_opened(url));
  }
  // Counted once handed over, whether or not the system then manages to open it.
  recent_.push_back({now, std::string(url)});
  if (auto opened = system_open_(url); !opened) {
    return std::unexpected(texts::failed_to_open(url, opened.error()));
  }
  return {};
}

}  // namespace keyvane::bridge
