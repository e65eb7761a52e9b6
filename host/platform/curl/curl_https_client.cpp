// HTTPS client on libcurl. Only https is spoken, also after a redirect; peer certificates and
// host names are always verified; a stalled transfer and an oversized body end the request.

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string_view>

#include "platform/https_client.hpp"

namespace keyvane::platform {
namespace {

struct EasyCloser {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListCloser {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool is_success(long status) {
  return status >= 200 && status < 300;
}

// What the callbacks of one transfer share.
struct Transfer {
  CURL* easy = nullptr;
  const HttpsRequest* request = nullptr;
  const BodyObserver* observer = nullptr;
  std::stop_token stop;
  bool started = false;
  long status = 0;
  std::optional<std::uint64_t> content_length{};
  bool too_large = false;
  std::size_t head_bytes = 0;  // of the current response; a redirect's next one starts again
  bool head_too_large = false;
  bool cut_off = false;  // a non-2xx answer, whose body is not wanted
  std::string body{};
};

// The head of the answer is complete when its body starts to arrive.
bool begin_body(Transfer& transfer) {
  transfer.started = true;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &transfer.status);
  if (!is_success(transfer.status)) {
    transfer.cut_off = true;
    return false;
  }
  curl_off_t length = -1;
  if (curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
      length >= 0) {
    transfer.content_length = static_cast<std::uint64_t>(length);
    if (*transfer.content_length > transfer.request->max_body_bytes) {
      transfer.too_large = true;
      return false;
    }
    // One allocation for the whole body when its size is known.
    transfer.body.reserve(static_cast<std::size_t>(*transfer.content_length));
  }
  return true;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (!transfer.started && !begin_body(transfer)) {
    return 0;
  }
  if (bytes > transfer.request->max_body_bytes - transfer.body.size()) {
    transfer.too_large = true;
    return 0;
  }
  transfer.body.append(data, bytes);
  if (*transfer.observer) {
    (*transfer.observer)(std::string_view(data, bytes), transfer.content_length);
  }
  return bytes;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (std::string_view(data, bytes).starts_with("HTTP/")) {
    transfer.head_bytes = 0;
  }
  transfer.head_bytes += bytes;
  if (transfer.head_bytes > kMaxResponseHeadBytes) {
    transfer.head_too_large = true;
    return 0;
  }
  return bytes;
}

// Called at least about once a second, also while nothing moves: the way to stop a transfer
// from another thread.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->stop.stop_requested() ? 1 : 0;
}

class CurlHttpsClient final : public HttpsClient {
 public:
  explicit CurlHttpsClient(HttpsOptions options) : options_(std::move(options)) {
    static std::once_flag initialized;
    std::call_once(initialized, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  std::expected<HttpsResponse, HttpsFailure> get(const HttpsRequest& request,
                                                 const BodyObserver& observer,
                                                 std::stop_token stop) override {
    std::unique_ptr<CURL, EasyCloser> easy(curl_easy_init());
    if (!easy) {
      return std::unexpected(HttpsFailure{.text = "cannot start an HTTP transfer"});
    }
    Transfer transfer{
        .easy = easy.get(), .request = &request, .observer = &observer, .stop = std::move(stop)};
    const std::string accept = "Accept: " + request.accept;
    std::unique_ptr<curl_slist, ListCloser> headers(curl_slist_append(nullptr, accept.c_str()));
    char error_buffer[CURL_ERROR_SIZE] = {};

    CURL* e = easy.get();
    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options_.ca_file.empty()) {
      // This file alone, not the system's store beside it.
      curl_easy_setopt(e, CURLOPT_CAINFO, options_.ca_file.c_str());
      curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, static_cast<long>(options_.stall_time.count()));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options_.stall_time.count()));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_buffer);

    const CURLcode result = curl_easy_perform(e);
    if (transfer.too_large) {
      return std::unexpected(HttpsFailure{.kind = HttpsFailure::Kind::kTooLarge});
    }
    // libcurl refuses a single header line past its own limit (above ours) before it reaches
    // on_header, and says only "Out of memory"; before the body that can only be the head.
    if (transfer.head_too_large || (result == CURLE_OUT_OF_MEMORY && !transfer.started)) {
      return std::unexpected(HttpsFailure{.kind = HttpsFailure::Kind::kHeadTooLarge});
    }
    if (result == CURLE_ABORTED_BY_CALLBACK && transfer.stop.stop_requested()) {
      return std::unexpected(HttpsFailure{.kind = HttpsFailure::Kind::kStopped});
    }
    if (result != CURLE_OK && !transfer.cut_off) {
      return std::unexpected(HttpsFailure{
          .text = error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(result)});
    }
    if (!transfer.started) {
      // No body at all (204, or an empty one): the head is all there is.
      curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &transfer.status);
      curl_off_t length = -1;
      if (curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
          length >= 0) {
        transfer.content_length = static_cast<std::uint64_t>(length);
      }
    }
    return HttpsResponse{.status = transfer.status,
                         .content_length = transfer.content_length,
                         .body = std::move(transfer.body)};
  }

 private:
  HttpsOptions options_;
};

}  // namespace

std::unique_ptr<HttpsClient> make_https_client(HttpsOptions options) {
  return std::make_unique<CurlHttpsClient>(std::move(options));
}

}  // namespace keyvane::platform
