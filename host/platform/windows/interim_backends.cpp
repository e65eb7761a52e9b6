// Stand-ins that let keyvane.exe link until the WinHTTP and installer backends are in:
// no update downloads, no self-replacement. Each fails with a cause saying so.

#include "platform/https_client.hpp"
#include "platform/self_installer.hpp"

namespace keyvane::platform {
namespace {

class NoHttpsClient final : public HttpsClient {
 public:
  std::expected<HttpsResponse, HttpsFailure> get(const HttpsRequest& /*request*/,
                                                 const BodyObserver& /*observer*/,
                                                 std::stop_token /*stop*/) override {
    return std::unexpected(HttpsFailure{
        .kind = HttpsFailure::Kind::kTransport,
        .text = "no HTTPS client in this Windows build yet",
    });
  }
};

class NoSelfInstaller final : public SelfInstaller {
 public:
  std::expected<UpdateRoute, InstallFailure> update_route() const override {
    return UpdateRoute::kSelf;
  }
  std::expected<void, InstallFailure> install(std::string_view /*program*/) override {
    return std::unexpected(InstallFailure{
        .kind = InstallFailure::Kind::kSystem,
        .detail = "no installer launch in this Windows build yet",
    });
  }
};

}  // namespace

std::unique_ptr<HttpsClient> make_https_client(HttpsOptions /*options*/) {
  return std::make_unique<NoHttpsClient>();
}

std::unique_ptr<SelfInstaller> make_self_installer(std::vector<std::string> /*program_arguments*/) {
  return std::make_unique<NoSelfInstaller>();
}

}  // namespace keyvane::platform
