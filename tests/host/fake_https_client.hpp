#pragma once

// An HTTPS client that answers from a table, for the updater's own logic. The real client is
// tested against a real server in tests/e2e.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/https_client.hpp"

namespace keyvane::testing_support {

class FakeHttpsClient final : public platform::HttpsClient {
 public:
  struct Answer {
    long status = 200;
    std::string body{};
    std::optional<std::uint64_t> content_length = std::nullopt;
    std::optional<platform::HttpsFailure> failure = std::nullopt;
    std::size_t chunk_size = 4;  // the body reaches the observer in pieces of this size
  };

  void answer(const std::string& url, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[url] = std::move(answer);
  }

  std::vector<platform::HttpsRequest> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  std::expected<platform::HttpsResponse, platform::HttpsFailure> get(
      const platform::HttpsRequest& request, const platform::BodyObserver& observer,
      std::stop_token) override {
    Answer answer;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
      const auto found = answers_.find(request.url);
      if (found == answers_.end()) {
        return std::unexpected(
            platform::HttpsFailure{.text = "Could not resolve host: " + request.url});
      }
      answer = found->second;
    }
    if (answer.failure) {
      return std::unexpected(*answer.failure);
    }
    // As the real client: a body over the limit is refused, a non-2xx body is not read.
    if (answer.body.size() > request.max_body_bytes ||
        answer.content_length.value_or(0) > request.max_body_bytes) {
      return std::unexpected(
          platform::HttpsFailure{.kind = platform::HttpsFailure::Kind::kTooLarge});
    }
    if (answer.status < 200 || answer.status >= 300) {
      return platform::HttpsResponse{.status = answer.status,
                                     .content_length = answer.content_length};
    }
    for (std::size_t at = 0; observer && at < answer.body.size(); at += answer.chunk_size) {
      observer(std::string_view(answer.body).substr(at, answer.chunk_size), answer.content_length);
    }
    return platform::HttpsResponse{
        .status = answer.status, .content_length = answer.content_length, .body = answer.body};
  }

 private:
  std::mutex mutex_;
  std::map<std::string, Answer> answers_;
  std::vector<platform::HttpsRequest> requests_;
};

}  // namespace keyvane::testing_support
