// One instance per user and profile folder on Windows: later starts reach the running one
// through the real mutex and pipe.

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h.
#include <aclapi.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/single_instance.hpp"
#include "platform/windows/instance_names.hpp"

namespace keyvane::platform {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kAppId = "app.keyvane.test";

class WindowsInstance : public testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("keyvane-instance-" + std::to_string(::GetCurrentProcessId()) + "-" +
             testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  std::filesystem::path folder(std::string_view name = "profile") const { return root_ / name; }

  // Starts heard by a primary instance, in order.
  struct Heard {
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

// Every claim here comes from one thread: a mutex taken again by its owner's thread would
// let each of them run.
TEST_F(WindowsInstance, ALaterStartHandsItsArgumentsToTheRunningOne) {
  auto first = claim_instance(kAppId, folder(), {});
  ASSERT_TRUE(first) << first.error();
  ASSERT_NE(*first, nullptr);
  EXPECT_TRUE(std::filesystem::is_directory(folder()));  // made when missing
  Heard heard;
  (*first)->listen(heard.handler());

  const StartRequest later{.args = {"--flag", "two words", "B\xe2\x99\xad caf\xc3\xa9", ""},
                           .working_directory = "C:\\some\\where",
                           .activation_token = "token-1"};
  auto second = claim_instance(kAppId, folder(), later);
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(*second, nullptr);
  auto third = claim_instance(kAppId, folder(), {.args = {"x"}});
  ASSERT_TRUE(third) << third.error();
  EXPECT_EQ(*third, nullptr);

  const std::scoped_lock lock(heard.mutex);
  ASSERT_EQ(heard.starts.size(), 2U);
  EXPECT_EQ(heard.starts[0].args, later.args);
  EXPECT_EQ(heard.starts[0].working_directory, "C:\\some\\where");
  EXPECT_EQ(heard.starts[0].activation_token, "token-1");
  EXPECT_EQ(heard.starts[1].args, std::vector<std::string>{"x"});
  // The later starts left nothing behind in the profile.
  EXPECT_TRUE(std::filesystem::is_empty(folder()));
}

TEST_F(WindowsInstance, AStartDuringStartUpWaitsUntilTheRunningOneListens) {
  auto first = claim_instance(kAppId, folder(), {});
  ASSERT_TRUE(first && *first);
  auto second = std::async(std::launch::async,
                           [this] { return claim_instance(kAppId, folder(), {.args = {"y"}}); });
  EXPECT_EQ(second.wait_for(300ms), std::future_status::timeout);
  Heard heard;
  (*first)->listen(heard.handler());
  auto handed = second.get();
  ASSERT_TRUE(handed) << handed.error();
  EXPECT_EQ(*handed, nullptr);
  EXPECT_EQ(heard.starts.size(), 1U);
}

TEST_F(WindowsInstance, TheLockGoesWithTheRunningInstanceAndIsPerFolder) {
  auto first = claim_instance(kAppId, folder("a"), {});
  ASSERT_TRUE(first && *first);
  auto other_folder = claim_instance(kAppId, folder("b"), {});
  ASSERT_TRUE(other_folder && *other_folder);
  first->reset();
  auto next = claim_instance(kAppId, folder("a"), {});
  ASSERT_TRUE(next) << next.error();
  EXPECT_NE(*next, nullptr);
}

// Windows names are case-blind and take "." and ".." parts: the folder is the same instance
// however it is spelled.
TEST_F(WindowsInstance, TheSameFolderSpelledAnotherWayReachesTheRunningOne) {
  auto first = claim_instance(kAppId, folder("Real"), {});
  ASSERT_TRUE(first && *first);
  Heard heard;
  (*first)->listen(heard.handler());
  for (const auto& path : {folder("REAL"), folder("real") / ".." / "Real" / "."}) {
    auto later = claim_instance(kAppId, path, {.args = {path.string()}});
    ASSERT_TRUE(later) << later.error();
    EXPECT_EQ(*later, nullptr) << path;
  }
  const std::scoped_lock lock(heard.mutex);
  EXPECT_EQ(heard.starts.size(), 2U);
}

// A pipe client that is no start of ours (too long a request, then garbage) is dropped, and
// the instance goes on serving real starts.
TEST_F(WindowsInstance, ARequestThatIsNoStartIsDroppedAndTheNextOneIsHeard) {
  auto first = claim_instance(kAppId, folder(), {});
  ASSERT_TRUE(first && *first);
  Heard heard;
  (*first)->listen(heard.handler());
  const auto names = windows::instance_names(kAppId, folder());
  ASSERT_TRUE(names) << names.error();
  for (const std::string& request :
       {std::string("\xff\xff\xff\x7f", 4) + "{}", std::string("\x05\0\0\0nope!", 9)}) {
    ASSERT_TRUE(::WaitNamedPipeW(names->pipe.c_str(), 5000));
    HANDLE pipe = ::CreateFileW(names->pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(
        ::WriteFile(pipe, request.data(), static_cast<DWORD>(request.size()), &written, nullptr));
    char answer = 0;
    DWORD read = 0;
    EXPECT_FALSE(::ReadFile(pipe, &answer, 1, &read, nullptr) && read > 0);  // no "ok"
    ::CloseHandle(pipe);
  }
  auto later = claim_instance(kAppId, folder(), {.args = {"real"}});
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ(*later, nullptr);
  const std::scoped_lock lock(heard.mutex);
  ASSERT_EQ(heard.starts.size(), 1U);
  EXPECT_EQ(heard.starts[0].args, std::vector<std::string>{"real"});
}

// A start that gave up before the running instance listened (it was busy starting, say) has
// already told its user so: it is not acted on later.
TEST_F(WindowsInstance, AStartThatGaveUpIsNotActedOnLater) {
  auto first = claim_instance(kAppId, folder(), {});
  ASSERT_TRUE(first && *first);
  const auto names = windows::instance_names(kAppId, folder());
  ASSERT_TRUE(names) << names.error();
  const std::string body = R"({"args":["gave up"]})";
  const std::string request =
      std::string(1, static_cast<char>(body.size())) + std::string(3, '\0') + body;
  HANDLE pipe = ::CreateFileW(names->pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(
      ::WriteFile(pipe, request.data(), static_cast<DWORD>(request.size()), &written, nullptr));
  ::CloseHandle(pipe);

  Heard heard;
  (*first)->listen(heard.handler());
  auto later = claim_instance(kAppId, folder(), {.args = {"real"}});
  ASSERT_TRUE(later) << later.error();
  EXPECT_EQ(*later, nullptr);
  const std::scoped_lock lock(heard.mutex);
  ASSERT_EQ(heard.starts.size(), 1U);
  EXPECT_EQ(heard.starts[0].args, std::vector<std::string>{"real"});
}

// The mutex is held (an instance starting up, or hung before it listens) but nobody answers
// on the pipe: the later start gives up with a reason instead of waiting for ever.
TEST_F(WindowsInstance, AHeldLockWithNobodyListeningIsReported) {
  const auto names = windows::instance_names(kAppId, folder());
  ASSERT_TRUE(names) << names.error();
  std::promise<void> held;
  std::promise<void> done;
  std::thread holder([&] {
    HANDLE mutex = ::CreateMutexW(nullptr, TRUE, names->mutex.c_str());
    held.set_value();
    done.get_future().wait();
    ::ReleaseMutex(mutex);
    ::CloseHandle(mutex);
  });
  held.get_future().wait();
  auto claimed = claim_instance(kAppId, folder(), {.args = {"z"}});
  done.set_value();
  holder.join();
  ASSERT_FALSE(claimed);
  EXPECT_EQ(claimed.error(), "an instance holds " + folder().string() + " but cannot be reached");
}

// The user the tests run as.
std::vector<std::uint8_t> this_user() {
  HANDLE token = nullptr;
  ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<std::uint8_t> buffer(size);
  ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size);
  ::CloseHandle(token);
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
  const auto* bytes = static_cast<const std::uint8_t*>(sid);
  return {bytes, bytes + ::GetLengthSid(sid)};
}

// Whom an object's access list lets in: one entry each, in order, and whether it is closed to
// what its container would pass on.
struct AccessList {
  std::vector<std::vector<std::uint8_t>> allowed;
  bool protected_from_inheritance = false;
};

AccessList access_list(HANDLE object) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  AccessList list;
  if (::GetSecurityInfo(object, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                        &dacl, nullptr, &descriptor) != ERROR_SUCCESS ||
      dacl == nullptr) {
    return list;
  }
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* ace = nullptr;
    ::GetAce(dacl, index, &ace);
    if (static_cast<ACE_HEADER*>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      const PSID sid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;
      const auto* bytes = static_cast<const std::uint8_t*>(sid);
      list.allowed.emplace_back(bytes, bytes + ::GetLengthSid(sid));
    } else {
      list.allowed.emplace_back();  // anything else shows as an empty entry
    }
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  ::GetSecurityDescriptorControl(descriptor, &control, &revision);
  list.protected_from_inheritance = (control & SE_DACL_PROTECTED) != 0;
  ::LocalFree(descriptor);
  return list;
}

// No other user can take the lock first or listen in: the mutex and the pipe let in this user
// alone.
TEST_F(WindowsInstance, TheMutexAndThePipeAreTheUsersAlone) {
  auto first = claim_instance(kAppId, folder(), {});
  ASSERT_TRUE(first && *first);
  const auto names = windows::instance_names(kAppId, folder());
  ASSERT_TRUE(names) << names.error();
  HANDLE mutex = ::OpenMutexW(READ_CONTROL, FALSE, names->mutex.c_str());
  ASSERT_NE(mutex, nullptr);
  HANDLE pipe = ::CreateFileW(names->pipe.c_str(), GENERIC_READ | READ_CONTROL, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
  for (HANDLE object : {mutex, pipe}) {
    const AccessList list = access_list(object);
    EXPECT_EQ(list.allowed, std::vector<std::vector<std::uint8_t>>{this_user()});
    EXPECT_TRUE(list.protected_from_inheritance);
  }
  ::CloseHandle(pipe);
  ::CloseHandle(mutex);
}

TEST_F(WindowsInstance, AFolderThatCannotBeMadeLeavesTheProgramRunningWithoutALock) {
  std::filesystem::create_directories(root_);
  { std::ofstream(root_ / "file") << "in the way"; }
  auto claimed = claim_instance(kAppId, root_ / "file" / "profile", {});
  ASSERT_TRUE(claimed) << claimed.error();
  EXPECT_NE(*claimed, nullptr);
}

}  // namespace
}  // namespace keyvane::platform
