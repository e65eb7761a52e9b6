#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace keyvane::platform {

// What a start of the program was given, handed to the running instance by a later start.
struct StartRequest {
  std::vector<std::string> args{};  // the command-line arguments after the program name
  std::string working_directory{};
  std::string activation_token{};  // lets the running window take the focus, when the desktop
                                   // gave the start one
};

// The running instance for one profile folder. It holds the folder's lock until destroyed and
// hears of later starts, which hand it their StartRequest and end.
class PrimaryInstance {
 public:
  using StartHandler = std::function<void(StartRequest)>;
  virtual ~PrimaryInstance() = default;

  // Begins answering later starts; the handler runs on a thread of the instance's own.
  // Starts that came before this call wait for it.
  virtual void listen(StartHandler handler) = 0;
};

// One instance per user and application: the first start for a profile folder becomes the
// primary instance; a later one hands `start` to it and gets nullptr back, and must end
// without touching the profile. Works without any session bus. Fails only when an instance
// holds the folder but cannot be reached.
std::expected<std::unique_ptr<PrimaryInstance>, std::string> claim_instance(
    std::string_view application_id, const std::filesystem::path& profile_folder,
    const StartRequest& start);

}  // namespace keyvane::platform
