// The one-thread task queue behind the MIDI commands and the practice record: order, what
// going away does with queued tasks, and a task that throws.
#include "serial_worker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace keyvane {
namespace {

using namespace std::chrono_literals;

// Posts a task that blocks until the worker is being destroyed and three more behind it, then
// destroys the worker; answers the numbers of the queued tasks that ran.
std::vector<int> end_with_queued_tasks(SerialWorker::AtEnd at_end) {
  std::promise<void> started;
  std::promise<void> release;
  std::vector<int> ran;
  std::thread releaser;
  {
    SerialWorker worker("Test", at_end);
    worker.post([&started, waiting = release.get_future().share()] {
      started.set_value();
      waiting.wait();
    });
    for (int task = 1; task <= 3; ++task) {
      worker.post([&ran, task] { ran.push_back(task); });
    }
    started.get_future().wait();
    // Lets the running task finish only once the worker is being destroyed.
    releaser = std::thread([&release] {
      std::this_thread::sleep_for(100ms);
      release.set_value();
    });
  }
  releaser.join();
  return ran;
}

TEST(SerialWorker, QueuedTasksRunInOrderOrAreDroppedWhenItEnds) {
  EXPECT_EQ(end_with_queued_tasks(SerialWorker::AtEnd::kRunQueued), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(end_with_queued_tasks(SerialWorker::AtEnd::kDropQueued), std::vector<int>{});
}

TEST(SerialWorker, ATaskThatThrowsIsReportedAndTheNextOneRuns) {
  testing::internal::CaptureStderr();
  std::promise<std::thread::id> next;
  {
    SerialWorker worker("Practice record", SerialWorker::AtEnd::kRunQueued);
    worker.post([] { throw std::runtime_error("disk I/O error"); });
    worker.post([&next] { next.set_value(std::this_thread::get_id()); });
    auto ran = next.get_future();
    ASSERT_EQ(ran.wait_for(5s), std::future_status::ready);
    EXPECT_NE(ran.get(), std::this_thread::get_id());
  }
  EXPECT_NE(
      testing::internal::GetCapturedStderr().find("Practice record task failed: disk I/O error"),
      std::string::npos);
}

}  // namespace
}  // namespace keyvane
