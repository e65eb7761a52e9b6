#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace keyvane::platform {

struct HttpsOptions {
  std::string user_agent;
  // A PEM file trusted instead of the system's certificate store; empty for the system's.
  std::string ca_file{};
  // A transfer that moves less than one byte per second for this long fails, and so does a
  // connection (TCP and TLS) that takes longer to set up.
  std::chrono::seconds stall_time{30};
};

struct HttpsRequest {
  std::string url;
  std::string accept;  // the Accept header
  // A body announced or arriving larger than this ends the transfer.
  std::uint64_t max_body_bytes = 0;
};

// The headers of one response are never larger than this.
inline constexpr std::size_t kMaxResponseHeadBytes = 64 * 1024;

struct HttpsResponse {
  long status = 0;
  std::optional<std::uint64_t> content_length{};
  // Only a 2xx answer's body is read; any other is cut off after its head.
  std::string body{};
};

struct HttpsFailure {
  enum class Kind {
    kTransport,     // no connection, TLS, a redirect elsewhere than https, a stall
    kTooLarge,      // over max_body_bytes
    kHeadTooLarge,  // response headers over kMaxResponseHeadBytes
    kStopped,       // the stop token asked for it
  };
  Kind kind = Kind::kTransport;
  std::string text{};  // the client's own description for kTransport
};

// Sees each chunk of a 2xx body as it arrives, with the announced length when there is one.
using BodyObserver =
    std::function<void(std::string_view chunk, std::optional<std::uint64_t> content_length)>;

// GET over HTTPS only. Certificates and host names are always verified; redirects are
// followed only to https addresses. Callable from any thread, several requests at once.
class HttpsClient {
 public:
  virtual ~HttpsClient() = default;

  virtual std::expected<HttpsResponse, HttpsFailure> get(const HttpsRequest& request,
                                                         const BodyObserver& observer,
                                                         std::stop_token stop) = 0;
};

std::unique_ptr<HttpsClient> make_https_client(HttpsOptions options);

}  // namespace keyvane::platform
