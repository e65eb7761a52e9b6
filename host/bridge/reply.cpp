/*
 * Gives each request exactly one answer: all copies of a Reply share one State, whose atomic flag
 * decides who reaches the sink.
 */
#include "bridge/reply.hpp"

#include <atomic>
#include <utility>

namespace keyvane::bridge {

struct Reply::State {
  State(Sink sink_in, std::string unanswered_in)
      : sink(std::move(sink_in)), unanswered(std::move(unanswered_in)) {}
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Runs when the last copy goes, on whichever thread drops it.
  ~State() {
    if (!answered.exchange(true)) {
      sink(std::unexpected(std::move(unanswered)));
    }
  }

  Sink sink;
  std::string unanswered;
  std::atomic<bool> answered{false};
};

Reply::Reply(Sink sink, std::string unanswered_error)
    : state_(std::make_shared<State>(std::move(sink), std::move(unanswered_error))) {}

bool Reply::operator()(CommandResult result) const {
  // exchange returns the old value, so of two simultaneous calls just one sees false.
  if (state_->answered.exchange(true)) {
    return false;
  }
  state_->sink(std::move(result));
  return true;
}

}  // namespace keyvane::bridge
