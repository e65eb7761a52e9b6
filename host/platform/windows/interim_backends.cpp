// Stand-ins that let keyvane.exe link until the WinMM, WinHTTP and installer backends are in:
// no MIDI ports, no update downloads, no self-replacement. Each fails with a cause saying so.

#include "platform/https_client.hpp"
#include "platform/midi_port_library.hpp"
#include "platform/self_installer.hpp"

namespace keyvane::platform {
namespace {

class NoMidiPorts final : public MidiPortLibrary {
 public:
  std::vector<MidiPortEntry> input_ports() override { return {}; }
  std::expected<std::unique_ptr<MidiInputConnection>, MidiOpenFailure> open(
      const MidiPortEntry& /*port*/, MidiMessageHandler /*handler*/,
      MidiPortLost /*lost*/) override {
    MidiOpenFailure gone;
    gone.kind = MidiOpenFailure::Kind::kPortGone;
    return std::unexpected(gone);
  }
};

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

std::unique_ptr<MidiPortLibrary> make_midi_port_library() {
  return std::make_unique<NoMidiPorts>();
}

std::unique_ptr<HttpsClient> make_https_client(HttpsOptions /*options*/) {
  return std::make_unique<NoHttpsClient>();
}

std::unique_ptr<SelfInstaller> make_self_installer(std::vector<std::string> /*program_arguments*/) {
  return std::make_unique<NoSelfInstaller>();
}

}  // namespace keyvane::platform
