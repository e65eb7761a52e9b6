// HTTPS client on WinHTTP. Only https is spoken, also after a redirect (followed here, hop by
// hop, so that every connection's certificate is checked); certificates and host names are
// always verified; a stalled transfer and an oversized body or head end the request.
//
// With a CA file, that file alone is trusted: WinHTTP's own check is told to let an unknown
// root pass (and nothing else), and the server's chain is then built by a chain engine whose
// only roots are the file's certificates and checked for the host name, before the response
// is read.

#include <windows.h>
// windows.h first: these two need its types.
#include <wincrypt.h>
#include <winhttp.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/https_client.hpp"
#include "platform/windows/windows_text.hpp"

namespace keyvane::platform {
namespace {

constexpr int kMaxRedirects = 10;
constexpr DWORD kReadChunkBytes = 64 * 1024;

using windows::to_utf8;
using windows::to_wide;

bool is_success(long status) {
  return status >= 200 && status < 300;
}

HttpsFailure transport(std::string text) {
  return HttpsFailure{.kind = HttpsFailure::Kind::kTransport, .text = std::move(text)};
}

// WinHTTP handles are closed with WinHttpCloseHandle, not CloseHandle. unique_ptr skips the call
// for null, so a failed open needs no cleanup.
struct InternetCloser {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

// With flags 0 the store's memory stays allocated until the last certificate context taken from it
// has been freed.
struct StoreCloser {
  void operator()(HCERTSTORE store) const { CertCloseStore(store, 0); }
};
struct EngineCloser {
  void operator()(HCERTCHAINENGINE engine) const { CertFreeCertificateChainEngine(engine); }
};
struct CertificateCloser {
  void operator()(PCCERT_CONTEXT certificate) const { CertFreeCertificateContext(certificate); }
};
struct ChainCloser {
  void operator()(PCCERT_CHAIN_CONTEXT chain) const { CertFreeCertificateChain(chain); }
};

// An absolute https address taken apart.
struct HttpsUrl {
  // The address as it was given, kept for messages; the other fields are what WinHttpConnect and
  // WinHttpOpenRequest need.
  std::string text;
  std::wstring host;
  INTERNET_PORT port = INTERNET_DEFAULT_HTTPS_PORT;
  std::wstring path;  // with the query
};

// Splits the address with WinHttpCrackUrl and copies the pieces out. Without a port in the
// address, the port becomes 443. The path and the query are joined again, so /x and ?y=1 become
// /x?y=1. The error is plain text, which get() wraps as a transport failure.
std::expected<HttpsUrl, std::string> parse_https_url(const std::string& url) {
  const std::wstring wide = to_wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof(parts);
  // A length of -1 beside a null pointer asks for a pointer into `wide` instead of a copy. These
  // pieces are not zero-terminated, so they must be copied out by their lengths while `wide` still
  // exists.
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
    return std::unexpected("not an address that can be fetched: " + url);
  }
  // WinHttpCrackUrl accepts http as well. As get() parses the address of each hop, a redirect to
  // plain http ends here too.
  if (parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return std::unexpected("refused a non-https address: " + url);
  }
  HttpsUrl parsed{.text = url,
                  .host = std::wstring(parts.lpszHostName, parts.dwHostNameLength),
                  .port = parts.nPort,
                  .path = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                          std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength)};
  if (parsed.host.empty()) {
    return std::unexpected("not an address that can be fetched: " + url);
  }
  // With neither path nor query in the address, the request still needs a target, and a single
  // slash is the one HTTP uses.
  if (parsed.path.empty()) {
    parsed.path = L"/";
  }
  return parsed;
}

// Where a Location header points, from the address that answered with it.
std::string resolve_location(const std::string& base, const std::string& location) {
  // A scheme is there only when a colon comes before the first slash, question mark or hash:
  // mailto:x is absolute, while a/b:c and ?t=1:2 are relative.
  const std::size_t scheme_end = location.find_first_of(":/?#");
  if (scheme_end != std::string::npos && location[scheme_end] == ':') {
    return location;  // absolute, any scheme: parse_https_url refuses the wrong ones
  }
  const std::size_t authority = base.find("://") + 3;
  // A location that names a host but no scheme takes the scheme of the base. For an https base
  // `authority` is 8, so the first 6 characters, "https:", are kept and the slashes come from the
  // location.
  if (location.starts_with("//")) {
    return base.substr(0, authority - 2) + location;
  }
  // When nothing follows the host, find_first_of returns npos. The minimum turns that into the end
  // of the string, since substr would throw for a start beyond it.
  const std::size_t path_start = std::min(base.find_first_of("/?#", authority), base.size());
  if (location.starts_with("/")) {
    return base.substr(0, path_start) + location;
  }
  const std::size_t path_end = std::min(base.find_first_of("?#", path_start), base.size());
  const std::string path = base.substr(path_start, path_end - path_start);
  // The directory is the path up to and including its last slash; slashes in the query do not
  // count, as the path ends before it. From /a/b?x=1 the location c leads to /a/c, and ?y=2, which
  // keeps the last segment, leads to /a/b?y=2.
  const std::size_t last_slash = path.rfind('/');
  const std::string directory =
      last_slash == std::string::npos ? "/" : path.substr(0, last_slash + 1);
  if (location.starts_with("?")) {
    return base.substr(0, path_end) + location;
  }
  return base.substr(0, path_start) + directory + location;
}

// The certificates of a PEM file as the only roots of a chain engine.
class TrustedRoots {
 public:
  // Reads the whole file, puts each PEM block into a store in memory and makes a chain engine from
  // that store. A block that cannot be used fails the whole load instead of being skipped, so the
  // set of roots does not shrink unnoticed. Text outside the blocks is ignored.
  static std::expected<std::shared_ptr<TrustedRoots>, std::string> load(const std::string& file) {
    const std::string failed = "cannot use the CA file " + file;
    std::FILE* stream = _wfopen(to_wide(file).c_str(), L"rb");
    if (stream == nullptr) {
      return std::unexpected(failed + ": it cannot be opened");
    }
    std::string pem;
    std::array<char, 4096> buffer{};
    while (const std::size_t read = std::fread(buffer.data(), 1, buffer.size(), stream)) {
      pem.append(buffer.data(), read);
    }
    std::fclose(stream);

    auto roots = std::make_shared<TrustedRoots>();
    // A memory store starts empty and is tied to no system store, so it holds just what the loop
    // below adds.
    roots->store_.reset(CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
    if (!roots->store_) {
      return std::unexpected(failed);
    }
    constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
    constexpr std::string_view kEnd = "-----END CERTIFICATE-----";
    int count = 0;
    for (std::size_t at = pem.find(kBegin); at != std::string::npos; at = pem.find(kBegin, at)) {
      const std::size_t end = pem.find(kEnd, at);
      if (end == std::string::npos) {
        return std::unexpected(failed + ": a certificate in it is cut off");
      }
      // The block includes both marker lines, because CRYPT_STRING_BASE64HEADER expects them
      // around the Base64 text.
      const std::string_view block(pem.data() + at, end + kEnd.size() - at);
      // The first call has no output buffer and only reports the decoded size; the second fills a
      // buffer of that size.
      DWORD size = 0;
      if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                                CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
        return std::unexpected(failed + ": a certificate in it is not Base64");
      }
      std::vector<BYTE> der(size);
      CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                           CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr);
      // The store decodes the certificate and keeps its own copy, so `der` may go at the end of
      // the round. CERT_STORE_ADD_ALWAYS accepts a certificate that is in the file twice.
      if (!CertAddEncodedCertificateToStore(roots->store_.get(), X509_ASN_ENCODING, der.data(),
                                            size, CERT_STORE_ADD_ALWAYS, nullptr)) {
        return std::unexpected(failed + ": a certificate in it cannot be read");
      }
      ++count;
      // The next search starts behind this end marker; from the old position it would find the
      // same block again without end.
      at = end + kEnd.size();
    }
    // Some other file given by mistake is reported at load, not later as a server whose issuer is
    // unknown.
    if (count == 0) {
      return std::unexpected(failed + ": it holds no certificate");
    }

    CERT_CHAIN_ENGINE_CONFIG config{};
    config.cbSize = sizeof(config);
    config.hExclusiveRoot = roots->store_.get();
    // The file's certificates are trusted as anchors even when they are CAs below a root.
    config.dwExclusiveFlags = CERT_CHAIN_EXCLUSIVE_ENABLE_CA_FLAG;
    HCERTCHAINENGINE engine = nullptr;
    if (!CertCreateCertificateChainEngine(&config, &engine)) {
      // Windows 7's form of the configuration, without the flags (and so without CAs below a
      // root as anchors): all that Wine's crypt32 takes.
      config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, dwExclusiveFlags);
      config.dwExclusiveFlags = 0;
    }
    // Only a first attempt that left `engine` null leads to a second one. By then cbSize stops
    // short of dwExclusiveFlags, and that size is how crypt32 recognizes the older layout.
    if (engine == nullptr && !CertCreateCertificateChainEngine(&config, &engine)) {
      return std::unexpected(failed + ": no chain engine can be made for it");
    }
    roots->engine_.reset(engine);
    return roots;
  }

  // nullopt when the request's server certificate leads to one of the roots and names `host`.
  std::optional<std::string> verify(HINTERNET request, const std::wstring& host) const {
    // The option hands out a certificate context that the caller has to free, so it goes straight
    // into a closing pointer. The certificate exists only after the TLS handshake, which is why
    // fetch() calls verify() after sending the request.
    PCCERT_CONTEXT raw = nullptr;
    DWORD size = sizeof(raw);
    if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &raw, &size) ||
        raw == nullptr) {
      return "the server's certificate cannot be read";
    }
    const std::unique_ptr<const CERT_CONTEXT, CertificateCloser> certificate(raw);

    LPSTR server_auth = const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH);
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof(para);
    // The chain must be usable for server authentication. A certificate limited to other uses sets
    // an error bit in the trust status, which the last of the trust tests below catches.
    para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    para.RequestedUsage.Usage.cUsageIdentifier = 1;
    para.RequestedUsage.Usage.rgpszUsageIdentifier = &server_auth;
    PCCERT_CHAIN_CONTEXT chain_raw = nullptr;
    // The server's intermediates come with its certificate's store.
    // A missing issuer is never fetched from the network: the file has the anchors.
    if (!CertGetCertificateChain(engine_.get(), certificate.get(), nullptr, certificate->hCertStore,
                                 &para, CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL, nullptr, &chain_raw)) {
      return "the server's certificate chain cannot be built";
    }
    const std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainCloser> chain(chain_raw);
    // Wine's SSL policy lets a chain that reaches no root pass: its status is read here first,
    // and its anchor must be one of the file's certificates whatever the engine did.
    const DWORD trust = chain->TrustStatus.dwErrorStatus;
    // The first simple chain starts at the server's certificate, and its last element is the
    // topmost certificate reached. CERT_FIND_EXISTING looks for that exact certificate in the
    // store, so another one with the same subject name does not count as an anchor.
    const CERT_SIMPLE_CHAIN* simple = chain->cChain > 0 ? chain->rgpChain[0] : nullptr;
    const std::unique_ptr<const CERT_CONTEXT, CertificateCloser> anchor(
        simple == nullptr || simple->cElement == 0
            ? nullptr
            : CertFindCertificateInStore(store_.get(), X509_ASN_ENCODING, 0, CERT_FIND_EXISTING,
                                         simple->rgpElement[simple->cElement - 1]->pCertContext,
                                         nullptr));
    const bool anchored = anchor != nullptr;
    // Several error bits can be set at once, and the first test that matches chooses the message.
    // A certificate that is expired and also comes from an unknown issuer is reported as not
    // issued by the trusted CA.
    if (!anchored || (trust & (CERT_TRUST_IS_PARTIAL_CHAIN | CERT_TRUST_IS_UNTRUSTED_ROOT)) != 0) {
      return "the server's certificate is not issued by the trusted CA";
    }
    if ((trust & CERT_TRUST_IS_NOT_TIME_VALID) != 0) {
      return "the server's certificate has expired or is not valid yet";
    }
    // Refuses whatever bits the two tests above did not name; only a chain without any error goes
    // on to the host name check.
    if (trust != CERT_TRUST_NO_ERROR) {
      return "the server's certificate chain is not valid (trust status " + std::to_string(trust) +
             ")";
    }

    // pwszServerName is not a pointer to const, so the policy check gets a copy it could write to.
    std::wstring server_name = host;
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof(ssl);
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = server_name.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof(policy);
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof(status);
    // The return value says only whether the check could be carried out. The verdict is in
    // status.dwError, so a true result alone does not mean that the certificate was accepted.
    if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status)) {
      return "the server's certificate chain cannot be checked";
    }
    // dwError is unsigned while the CERT_E_ constants are signed HRESULT values; the cast brings
    // both to one type.
    switch (static_cast<HRESULT>(status.dwError)) {
      case S_OK:
        return std::nullopt;
      case CERT_E_UNTRUSTEDROOT:
      case CERT_E_CHAINING:
        return "the server's certificate is not issued by the trusted CA";
      case CERT_E_CN_NO_MATCH:
        return "the server's certificate is not for the host name '" + to_utf8(host) + "'";
      case CERT_E_EXPIRED:
        return "the server's certificate has expired or is not valid yet";
      case CERT_E_WRONG_USAGE:
        return "the server's certificate is not for servers";
      default:
        return "the server's certificate is refused (error " + std::to_string(status.dwError) + ")";
    }
  }

 private:
  // Members are destroyed in reverse order, so the engine is freed before the store it was made
  // from. Keep the store declared first.
  std::unique_ptr<void, StoreCloser> store_;
  std::unique_ptr<void, EngineCloser> engine_;
};

// What WinHTTP tells of a refused certificate comes through the status callback.
void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD) {
  // For this status `info` points to a DWORD of failure flags. The context is the address of the
  // `secure_flags` variable in fetch(), or 0 on a handle that was given no context.
  if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && context != 0 && info != nullptr) {
    *reinterpret_cast<DWORD*>(context) = *static_cast<DWORD*>(info);
  }
}

// More than one flag can be set, and the first match in this order chooses the text. With no flag
// set, as when the callback did not run, the general text at the end is returned.
std::string secure_failure_text(DWORD flags, const std::wstring& host) {
  if ((flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID) != 0) {
    return "the server's certificate is not for the host name '" + to_utf8(host) + "'";
  }
  if ((flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA) != 0) {
    return "the server's certificate is not issued by an authority the system trusts";
  }
  if ((flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID) != 0) {
    return "the server's certificate has expired or is not valid yet";
  }
  if ((flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED) != 0) {
    return "the server's certificate is revoked";
  }
  if ((flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE) != 0) {
    return "the server's certificate is not for servers";
  }
  // Wine's WinHTTP tells no reason.
  return "the TLS connection to the server failed: its certificate is not trusted for this "
         "host name, or the handshake broke off";
}

// One transfer's request handle, which a stop request closes from another thread: that is how
// WinHTTP cancels a call waiting on the network.
class Cancellation {
 public:
  // If a stop was requested already, the callback runs cancel() inside this constructor. The
  // mutex, the flag and the handle must therefore be initialized before `callback_`.
  explicit Cancellation(std::stop_token stop)
      : stop_(std::move(stop)), callback_(stop_, [this] { cancel(); }) {}
  ~Cancellation() { release(); }
  Cancellation(const Cancellation&) = delete;
  Cancellation& operator=(const Cancellation&) = delete;

  // Takes over a new request handle; false when a stop came first.
  bool hold(HINTERNET request) {
    // Closes a handle left from an earlier hop. This comes before the lock because release() takes
    // the same mutex, which a thread cannot lock twice.
    release();
    const std::lock_guard lock(mutex_);
    // A stop between two hops finds no handle to close and leaves only this flag. The new handle
    // is closed here, so hold() owns it whatever it returns and the caller must not close it after
    // false.
    if (stopped_) {
      WinHttpCloseHandle(request);
      return false;
    }
    request_ = request;
    return true;
  }

  // Closing and clearing happen under one lock, so release() and cancel() close a handle once
  // between them, whichever comes first. A second call does nothing.
  void release() {
    const std::lock_guard lock(mutex_);
    if (request_ != nullptr) {
      WinHttpCloseHandle(request_);
      request_ = nullptr;
    }
  }

  bool stopped() {
    const std::lock_guard lock(mutex_);
    return stopped_;
  }

 private:
  // Runs on the thread that requests the stop. `stopped_` is set even without a handle, so that
  // the next hold() refuses and get() can tell a stop from a network failure.
  void cancel() {
    const std::lock_guard lock(mutex_);
    stopped_ = true;
    if (request_ != nullptr) {
      WinHttpCloseHandle(request_);
      request_ = nullptr;
    }
  }

  std::mutex mutex_;
  bool stopped_ = false;
  HINTERNET request_ = nullptr;
  std::stop_token stop_;
  // Declared last and so destroyed first. Its destructor waits for a cancel() still running on
  // another thread, which needs the mutex and the handle above.
  std::stop_callback<std::function<void()>> callback_;
};

// Asks for the size first and then for the value. A missing header makes the first call fail with
// a different error, which gives nullopt.
std::optional<std::wstring> query_header(HINTERNET request, DWORD query) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) {
    return std::nullopt;
  }
  std::wstring value(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  // The first call counts the terminating zero, the second does not. For the value abc the sizes
  // are 8 and then 6 bytes, so the string of 4 characters is cut to 3.
  value.resize(size / sizeof(wchar_t));
  return value;
}

// The constructor prepares one session and, with a CA file, its roots; get() walks through the
// redirects and fetch() performs a single hop. The constructor does not throw when its setup fails
// but keeps the text in `setup_error_`, and each get() then returns it without connecting.
class WinHttpHttpsClient final : public HttpsClient {
 public:
  explicit WinHttpHttpsClient(HttpsOptions options) : options_(std::move(options)) {
    if (!options_.ca_file.empty()) {
      auto roots = TrustedRoots::load(options_.ca_file);
      if (roots) {
        roots_ = std::move(*roots);
      } else {
        // `roots_` stays empty here, which on its own would mean that the system's roots decide.
        // The error text keeps get() from falling back to them when the CA file cannot be loaded.
        setup_error_ = std::move(roots.error());
      }
    }
    // The last argument, 0, makes the session synchronous: calls block their thread, and a stop
    // has to end them from outside by closing the request.
    session_.reset(WinHttpOpen(to_wide(options_.user_agent).c_str(),
                               WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session_) {
      setup_error_ = "cannot start an HTTP session";
      return;
    }
    stall_ms_ = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(options_.stall_time).count());
    // The limit applies separately to resolving, connecting, sending and receiving. It bounds a
    // wait without progress, not the whole transfer, so a long download that keeps moving is not
    // cut off.
    WinHttpSetTimeouts(session_.get(), stall_ms_, stall_ms_, stall_ms_, stall_ms_);
    // TLS 1.2 and 1.3 only.
    DWORD protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3;
    // A system that does not know the TLS 1.3 flag rejects the option as a whole, so it is set
    // again with TLS 1.2 alone.
    if (!WinHttpSetOption(session_.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                          sizeof(protocols))) {
      protocols = WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2;
      WinHttpSetOption(session_.get(), WINHTTP_OPTION_SECURE_PROTOCOLS, &protocols,
                       sizeof(protocols));
    }
    // Handles opened from the session afterwards inherit the callback, so it has to be set before
    // fetch() opens any. The context stays 0 here and is set for each request.
    WinHttpSetStatusCallback(session_.get(), on_status, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);
  }

  std::expected<HttpsResponse, HttpsFailure> get(const HttpsRequest& request,
                                                 const BodyObserver& observer,
                                                 std::stop_token stop) override {
    if (!setup_error_.empty()) {
      return std::unexpected(transport(setup_error_));
    }
    // One object serves all hops, so a stop that arrives between two of them is still seen by the
    // next hold().
    Cancellation cancellation(std::move(stop));
    std::string url = request.url;
    for (int hop = 0;; ++hop) {
      auto parsed = parse_https_url(url);
      if (!parsed) {
        return std::unexpected(transport(std::move(parsed.error())));
      }
      auto answer = fetch(*parsed, request, observer, cancellation);
      if (!answer) {
        // A stop closes the request under any call, which then fails in its own words.
        return std::unexpected(cancellation.stopped()
                                   ? HttpsFailure{.kind = HttpsFailure::Kind::kStopped}
                                   : std::move(answer.error()));
      }
      if (!answer->location) {
        return std::move(answer->response);
      }
      // `hop` is the number of redirects already followed. Ten are allowed, so at most eleven
      // requests go out, and a redirect in the eleventh answer is an error.
      if (hop == kMaxRedirects) {
        return std::unexpected(transport("more than " + std::to_string(kMaxRedirects) +
                                         " redirects, the last to " + url));
      }
      // A relative location is resolved against the address that has just answered, not against
      // the one first asked for.
      url = resolve_location(url, *answer->location);
    }
  }

 private:
  struct Answer {
    HttpsResponse response;
    // Set only for a redirect status that comes with a Location header. A 302 without one goes
    // back to the caller as the final response.
    std::optional<std::string> location{};  // a redirect to follow
  };

  // `responding` is false up to the end of sending and true from the wait for the response head
  // on. It affects only the wording of a timeout.
  std::string failure_text(DWORD error, DWORD secure_flags, const HttpsUrl& url,
                           bool responding) const {
    const std::string seconds = std::to_string(options_.stall_time.count());
    switch (error) {
      case ERROR_WINHTTP_TIMEOUT:
      case WSAETIMEDOUT:  // what Wine's WinHTTP passes on
        return responding
                   ? "the server sent nothing for " + seconds + " seconds"
                   : "the connection to the server was not set up within " + seconds + " seconds";
      case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      case ERROR_WINHTTP_SECURE_FAILURE:
        return secure_failure_text(secure_flags, url.host);
      case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return "cannot resolve the host name '" + to_utf8(url.host) + "'";
      case ERROR_WINHTTP_CANNOT_CONNECT:
        return "cannot connect to " + url.text;
      case ERROR_WINHTTP_CONNECTION_ERROR:
        return "the connection to the server was reset";
      case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return "the server's answer is not HTTP";
      default:
        return "the HTTPS request failed (WinHTTP error " + std::to_string(error) + ")";
    }
  }

  // Performs one GET: open, set options, send, check the chain, read the head, read the body. The
  // options come before sending because they govern the handshake and the limits on the answer. A
  // returned Answer holds a redirect, a status without success and no body, or a complete body.
  std::expected<Answer, HttpsFailure> fetch(const HttpsUrl& url, const HttpsRequest& request,
                                            const BodyObserver& observer,
                                            Cancellation& cancellation) {
    const Internet connection(WinHttpConnect(session_.get(), url.host.c_str(), url.port, 0));
    if (!connection) {
      return std::unexpected(transport(failure_text(GetLastError(), 0, url, false)));
    }
    // Kept as a plain handle because `cancellation` owns it from hold() on; a closing pointer here
    // would close it a second time.
    HINTERNET handle =
        WinHttpOpenRequest(connection.get(), L"GET", url.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                           WINHTTP_DEFAULT_ACCEPT_TYPES, WINHTTP_FLAG_SECURE);
    if (handle == nullptr) {
      return std::unexpected(transport(failure_text(GetLastError(), 0, url, false)));
    }
    if (!cancellation.hold(handle)) {
      return std::unexpected(HttpsFailure{.kind = HttpsFailure::Kind::kStopped});
    }
    // The request goes before its connection.
    const struct Release {
      Cancellation& cancellation;
      ~Release() { cancellation.release(); }
    } release{cancellation};
    // on_status writes the reason for a refused certificate here, through the context value set
    // next. Zero means that no reason was given.
    DWORD secure_flags = 0;
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&secure_flags);
    WinHttpSetOption(handle, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context));
    // Each hop is checked here, not inside WinHTTP.
    DWORD redirects = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(handle, WINHTTP_OPTION_REDIRECT_POLICY, &redirects, sizeof(redirects));
    WinHttpSetTimeouts(handle, stall_ms_, stall_ms_, stall_ms_, stall_ms_);
    // Waiting for the response head has an option of its own, apart from the receive timeout set
    // above.
    DWORD head_wait = static_cast<DWORD>(stall_ms_);
    WinHttpSetOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &head_wait,
                     sizeof(head_wait));
    DWORD head_limit = kMaxResponseHeadBytes;
    WinHttpSetOption(handle, WINHTTP_OPTION_MAX_RESPONSE_HEADER_SIZE, &head_limit,
                     sizeof(head_limit));
    if (roots_) {
      // Only an unknown root may pass WinHTTP: the chain is checked against the file below.
      DWORD security = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
      WinHttpSetOption(handle, WINHTTP_OPTION_SECURITY_FLAGS, &security, sizeof(security));
    }

    const std::wstring headers = L"Accept: " + to_wide(request.accept);
    // Lets a slow handshake be told from a refused one. With a stall time of 30 seconds, a secure
    // channel error without flags counts as a timeout after 30 seconds but as a TLS failure after
    // 2.
    const auto sending = std::chrono::steady_clock::now();
    if (!WinHttpSendRequest(handle, headers.c_str(), static_cast<DWORD>(headers.size()),
                            WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
      DWORD error = GetLastError();
      // Wine's WinHTTP words a TLS handshake that ran out of time as a TLS failure.
      if (error == ERROR_WINHTTP_SECURE_CHANNEL_ERROR && secure_flags == 0 &&
          std::chrono::steady_clock::now() - sending >= options_.stall_time) {
        error = ERROR_WINHTTP_TIMEOUT;
      }
      return std::unexpected(transport(failure_text(error, secure_flags, url, false)));
    }
    // With a CA file WinHTTP has let an unknown root pass, so this check decides about the issuer.
    // It has to run on every hop, before anything of the answer is used.
    if (roots_) {
      if (auto refused = roots_->verify(handle, url.host)) {
        return std::unexpected(transport(std::move(*refused)));
      }
    }
    if (!WinHttpReceiveResponse(handle, nullptr)) {
      const DWORD error = GetLastError();
      if (error == ERROR_WINHTTP_HEADER_SIZE_OVERFLOW) {
        return std::unexpected(HttpsFailure{.kind = HttpsFailure::Kind::kHeadTooLarge});
      }
      return std::unexpected(transport(failure_text(error, secure_flags, url, true)));
    }
    // Holds the limit on the finished head as well, should WinHTTP have let a longer one through.
    const auto raw_head = query_header(handle, WINHTTP_QUERY_RAW_HEADERS_CRLF);
    if (raw_head && raw_head->size() > kMaxResponseHeadBytes) {
      return std::unexpected(HttpsFailure{.kind = HttpsFailure::Kind::kHeadTooLarge});
    }

    Answer answer;
    DWORD status = 0;
    DWORD size = sizeof(status);
    if (!WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                             WINHTTP_NO_HEADER_INDEX)) {
      return std::unexpected(transport("the server's answer has no status"));
    }
    answer.response.status = static_cast<long>(status);
    if (const auto length = query_header(handle, WINHTTP_QUERY_CONTENT_LENGTH)) {
      const std::string digits = to_utf8(*length);
      std::uint64_t value = 0;
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), value);
      // The length counts only when the whole text is a number that fits 64 bits: 120 is taken,
      // "120, 120" is not. Otherwise it stays unset and max_body_bytes alone limits the body.
      if (error == std::errc{} && end == digits.data() + digits.size()) {
        answer.response.content_length = value;
      }
    }
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
      if (const auto location = query_header(handle, WINHTTP_QUERY_LOCATION)) {
        answer.location = to_utf8(*location);
        return answer;
      }
    }
    if (!is_success(answer.response.status)) {
      return answer;  // its body is not wanted
    }
    if (answer.response.content_length) {
      // Checked before reserve(), so the announced length cannot make the program allocate more
      // than the caller's limit.
      if (*answer.response.content_length > request.max_body_bytes) {
        return std::unexpected(HttpsFailure{.kind = HttpsFailure::Kind::kTooLarge});
      }
      // One allocation for the whole body when its size is known.
      answer.response.body.reserve(static_cast<std::size_t>(*answer.response.content_length));
    }

    std::string& body = answer.response.body;
    std::vector<char> buffer(kReadChunkBytes);
    for (;;) {
      DWORD read = 0;
      if (!WinHttpReadData(handle, buffer.data(), kReadChunkBytes, &read)) {
        return std::unexpected(transport(failure_text(GetLastError(), secure_flags, url, true)));
      }
      // A successful read of 0 bytes marks the end of the body.
      if (read == 0) {
        break;
      }
      // The body never grows past the limit, so the subtraction cannot wrap below zero. With a
      // limit of 100 and 90 bytes held, a read of 10 still fits and one of 11 is refused before it
      // is appended.
      if (read > request.max_body_bytes - body.size()) {
        return std::unexpected(HttpsFailure{.kind = HttpsFailure::Kind::kTooLarge});
      }
      body.append(buffer.data(), read);
      // The observer gets a view into `buffer`, which the next read overwrites, so it must copy
      // what it wants to keep.
      if (observer) {
        observer(std::string_view(buffer.data(), read), answer.response.content_length);
      }
    }
    // A stop that arrives while the body is ending is reported as a stop, not as a finished
    // download.
    if (cancellation.stopped()) {
      return std::unexpected(HttpsFailure{.kind = HttpsFailure::Kind::kStopped});
    }
    // Catches a connection that closed early: 70 bytes of an announced 100 are an error, not a
    // short body. Without an announced length there is nothing to compare, and the end of reading
    // counts as the end of the body.
    if (answer.response.content_length && body.size() != *answer.response.content_length) {
      return std::unexpected(transport("the connection closed with " + std::to_string(body.size()) +
                                       " of " + std::to_string(*answer.response.content_length) +
                                       " bytes received"));
    }
    return answer;
  }

  HttpsOptions options_;
  int stall_ms_ = 0;
  std::string setup_error_;
  // Empty when no CA file is set; WinHTTP's own check against the system's roots then decides
  // alone.
  std::shared_ptr<const TrustedRoots> roots_;
  Internet session_;
};

}  // namespace

// A client is returned even when its setup failed; the caller learns of that from the result of
// get().
std::unique_ptr<HttpsClient> make_https_client(HttpsOptions options) {
  return std::make_unique<WinHttpHttpsClient>(std::move(options));
}

}  // namespace keyvane::platform
