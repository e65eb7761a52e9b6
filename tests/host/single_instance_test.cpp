// One instance per profile folder: later starts reach the running one through the real lock
// and socket, with no session bus involved.

#include "platform/single_instance.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace keyvane::platform {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kAppId = "app.keyvane.test";

// Gives each test a root folder of its own and clears it before and after, so that no test sees
// folders left by another.
class SingleInstance : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart and the test name keeps the tests apart. The name
    // is read here because current_test_info() is null while no test is running.
    root_ = std::filesystem::temp_directory_path() /
            ("keyvane-instance-" + std::to_string(::getpid()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a run that was aborted may have left this very folder.
    std::filesystem::remove_all(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // Only builds the path. Nothing is created, so tests can check that claim_instance makes the
  // folder itself.
  std::filesystem::path folder(std::string_view name = "profile") const { return root_ / name; }

  // Starts heard by a primary instance, in order.
  struct Heard {
    // Held for each append, since the handler need not run on the test's thread.
    std::mutex mutex;
    std::vector<StartRequest> starts;
    PrimaryInstance::StartHandler handler() {
      return [this](StartRequest start) {
        const std::scoped_lock lock(mutex);
        starts.push_back(std::move(start));
      };
    }
  };

  std::filesystem::path root_;
};

// A result without an error has two meanings: a non-null pointer makes the caller the running
// instance, a null one says its start was handed over.
TEST_F(SingleInstance, ALaterStartHandsItsArgumentsToTheRunningOne) {
  auto first = claim_instance(kAppId, folder(), {});
  ASSERT_TRUE(first) << first.error();
  ASSERT_NE(*first, nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(folder()));  // made when missing
  Heard heard;
  (*first)->listen(heard.handler());

  // A space, a multi-byte character and an empty last argument are what a careless encoding would
  // split or lose. All four arguments have to arrive unchanged.
  const StartRequest later{.args = {"--flag", "two words", "B\xe2\x99\xad", ""},
                           .working_directory = "/some/where",
                           .activation_token = "token-1"};
  auto second = claim_instance(kAppId, folder(), later);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, nullptr);
  // A second hand-over shows that the running instance goes on listening after the first.
  auto third = claim_instance(kAppId, folder(), {.args = {"x"}});
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ(*third, nullptr);

  // The list is read straight after the calls, so a start must have reached the handler by the
  // time claim_instance returns null.
  const std::scoped_lock lock(heard.mutex);
  ASSERT_EQ(heard.starts.size(), 2U);
  EXPECT_EQ(heard.starts[0].args, later.args);
  EXPECT_EQ(heard.starts[0].working_directory, "/some/where");
  EXPECT_EQ(heard.starts[0].activation_token, "token-1");
  EXPECT_EQ(heard.starts[1].args, std::vector<std::string>{"x"});
  // The later starts left nothing behind in the profile.
  EXPECT_TRUE(std::filesystem::is_empty(folder()));
}

// Between claim_instance and listen the first instance holds the folder but answers nobody. A
// start in that gap has to wait, not fail or claim the folder as well.
TEST_F(SingleInstance, AStartDuringStartUpWaitsUntilTheRunningOneListens) {
  auto first = claim_instance(kAppId, folder(), {});
  ASSERT_TRUE(first && *first);
  // Needs a thread of its own: the call blocks until this thread gets to listen below.
  auto second = std::async(std::launch::async,
                           [this] { return claim_instance(kAppId, folder(), {.args = {"y"}}); });
  // The timeout is the wanted result: after 300 ms the second start is still waiting.
  EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout);
  Heard heard;
  (*first)->listen(heard.handler());
  auto handed = second.get();
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_EQ(*handed, nullptr);
  EXPECT_EQ(heard.starts.size(), 1U);
}

// The app id is the same throughout, so only the folder can tell the two instances apart.
TEST_F(SingleInstance, TheLockGoesWithTheRunningInstanceAndIsPerFolder) {
  auto first = claim_instance(kAppId, folder("a"), {});
  ASSERT_TRUE(first && *first);
  auto other_folder = claim_instance(kAppId, folder("b"), {});
  ASSERT_TRUE(other_folder && *other_folder);
  // Destroys the instance held in the result, which must give up the lock.
  first->reset();
  // Folder a still exists, so being taken has to depend on a living instance and not on the folder
  // being there.
  auto next = claim_instance(kAppId, folder("a"), {});
  ASSERT_TRUE(next) << next.error();
  EXPECT_NE(*next, nullptr);
}

// The same folder reached through a link, or spelled another way, is the same instance.
TEST_F(SingleInstance, TheSameFolderThroughALinkReachesTheRunningOne) {
  std::filesystem::create_directories(folder("real"));
  std::filesystem::create_directory_symlink(folder("real"), folder("link"));
  auto first = claim_instance(kAppId, folder("real"), {});
  ASSERT_TRUE(first && *first);
  Heard heard;
  (*first)->listen(heard.handler());
  // The second spelling is link/../real/. and the file system resolves .. from the link's target,
  // so it ends in real again. Comparing the paths as text would take them for different folders.
  for (const auto& path : {folder("link"), folder("link") / ".." / "real" / "."}) {
    auto later = claim_instance(kAppId, path, {.args = {path.string()}});
    ASSERT_TRUE(later) << later.error();
    EXPECT_EQ(*later, nullptr) << path;
  }
  const std::scoped_lock lock(heard.mutex);
  EXPECT_EQ(heard.starts.size(), 2U);
}

// No other user may enter the folder, and so none can hold its lock: new folders are made
// owner-only, and one an earlier version left open to others is closed.
TEST_F(SingleInstance, TheProfileFolderIsTheUsersAlone) {
  // Keeps the nine read, write and execute bits. A set-group-id bit inherited from the parent
  // folder is dropped and can't upset the comparison.
  const auto mode = [](const std::filesystem::path& path) {
    return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
  };
  // Neither level exists yet, so both have to be made, and both owner-only.
  auto made = claim_instance(kAppId, folder("new") / "deeper", {});
  ASSERT_TRUE(made && *made);
  EXPECT_EQ(mode(folder("new")), std::filesystem::perms::owner_all);
  EXPECT_EQ(mode(folder("new") / "deeper"), std::filesystem::perms::owner_all);

  std::filesystem::create_directories(folder("old"));
  // Sets 0755 outright, because what create_directories gives depends on the umask.
  std::filesystem::permissions(
      folder("old"), std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                         std::filesystem::perms::others_exec);
  auto old = claim_instance(kAppId, folder("old"), {});
  ASSERT_TRUE(old && *old);
  EXPECT_EQ(mode(folder("old")), std::filesystem::perms::owner_all);
  // Frees the lock, or the next claim of this folder would find it taken.
  old->reset();

  // A folder its user made read-only stays read-only to them.
  std::filesystem::permissions(
      folder("old"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                         std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  // 0505 becomes 0500: the others' bits go and the owner gains no write bit. The claim still has
  // to give an instance.
  auto read_only = claim_instance(kAppId, folder("old"), {});
  ASSERT_TRUE(read_only && *read_only);
  EXPECT_EQ(mode(folder("old")),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
}

TEST_F(SingleInstance, AFolderThatCannotBeMadeLeavesTheProgramRunningWithoutALock) {
  std::filesystem::create_directories(root_);
  { std::ofstream(root_ / "file") << "in the way"; }
  // A regular file stands where a parent folder is needed, so this fails even for root, whom
  // permission bits would not stop.
  auto claimed = claim_instance(kAppId, root_ / "file" / "profile", {});
  ASSERT_TRUE(claimed) << claimed.error();
  EXPECT_NE(*claimed, nullptr);
}

}  // namespace
}  // namespace keyvane::platform
