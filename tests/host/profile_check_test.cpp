// The start-up check that settings saved in the profile folder will last.

#include "profile/profile_check.hpp"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "profile/profile_commands.hpp"

namespace keyvane::profile {
namespace {

// Exercises the start-up check directly and through the command that reports its result. Each test
// gets an empty root folder from SetUp, puts there what should make the check pass or fail, and
// compares the error text word for word. The case that depends on permission bits runs on a helper
// thread with fewer capabilities, because root would otherwise write in spite of them.
class ProfileCheck : public testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep test processes running at the same time apart; what an earlier
    // process with the same id left behind is removed first.
    root_ = std::filesystem::temp_directory_path() /
            ("keyvane-profile-" + std::to_string(::getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override {
    // One test takes write permission from this folder, which could stop remove_all from emptying
    // it. The other tests never create it, so the error goes to ignored_ instead of being thrown.
    std::filesystem::permissions(root_ / "profile", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored_);
    std::filesystem::remove_all(root_);
  }

  std::filesystem::path root_;
  std::error_code ignored_;
};

// Runs the check on a thread that, even under root, cannot write where permissions forbid
// it: capabilities belong to a thread, so the rest of the test process keeps its own.
std::expected<void, std::string> check_as_ordinary_user(const std::filesystem::path& folder) {
  std::expected<void, std::string> result;
  std::thread([&] {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) == 0) {
      for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        // Version 3 spreads the capability bits over two 32-bit words; these two are numbers 1 and
        // 2, so both are cleared in data[0].
        data[capability / 32].effective &= ~(1U << (capability % 32));
      }
      ::syscall(SYS_capset, &header, data);
    }
    result = check_profile_writable(folder);
  }).join();
  return result;
}

TEST_F(ProfileCheck, MakesAMissingFolderAndLeavesNothingBehind) {
  const auto folder = root_ / "data" / "app.keyvane.desktop";
  const auto checked = check_profile_writable(folder);
  ASSERT_TRUE(checked) << checked.error();
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST_F(ProfileCheck, SaysWhyAFolderCannotBeWritten) {
  const auto folder = root_ / "profile";
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(
      folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_EQ(check_as_ordinary_user(folder).error(), folder.string() + ": Permission denied");

  { std::ofstream(root_ / "file") << "in the way"; }
  EXPECT_EQ(check_profile_writable(root_ / "file").error(),
            (root_ / "file").string() + ": Not a directory");
  // Here the obstacle is the parent, yet the message must name the folder that was asked for.
  EXPECT_EQ(check_profile_writable(root_ / "file" / "profile").error(),
            (root_ / "file" / "profile").string() + ": Not a directory");
}

TEST_F(ProfileCheck, TheCommandAnswersNullOrTheReason) {
  const nlohmann::json no_args = nlohmann::json::object();
  const auto answer = [&](std::expected<void, std::string> checked) {
    // Stays in place if the command never replies, so a missing reply cannot pass for null.
    nlohmann::json answered = "unanswered";
    const bridge::Reply reply(
        [&](const bridge::CommandResult& result) { answered = result.value_or("error"); }, "");
    bridge::CommandRegistry registry;
    EXPECT_TRUE(add_profile_commands(registry, std::move(checked)));
    registry.dispatch("main", "settings_storage_problem", no_args, reply);
    return answered;
  };
  EXPECT_EQ(answer({}), nullptr);
  // The reason comes as a successful result; a failed command would show up as "error" through
  // value_or.
  EXPECT_EQ(answer(std::unexpected("/p: Read-only file system")), "/p: Read-only file system");
}

}  // namespace
}  // namespace keyvane::profile
