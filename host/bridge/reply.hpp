#pragma once

#include <functional>
#include <memory>
#include <string>

#include "bridge/command_result.hpp"

namespace keyvane::bridge {

// The answer to one request of the page. A command answers exactly once, at once or later
// and from any thread, so slow work never holds up the window. Copies share one answer:
// the first call wins, later ones do nothing. When the last copy goes without an answer the
// page's promise is rejected instead of hanging.
class Reply {
 public:
  // Hands the answer to the page; the transport decides on which thread it goes out.
  using Sink = std::function<void(CommandResult)>;

  Reply(Sink sink, std::string unanswered_error);

  // True if this call delivered the answer, false if one was given before.
  bool operator()(CommandResult result) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace keyvane::bridge
