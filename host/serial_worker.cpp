#include "serial_worker.hpp"

#include <exception>
#include <utility>

#include "diagnostics.hpp"

namespace keyvane {

SerialWorker::SerialWorker(std::string name, AtEnd at_end)
    : name_(std::move(name)), at_end_(at_end), thread_([this] { run(); }) {}

SerialWorker::~SerialWorker() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    if (at_end_ == AtEnd::kDropQueued) {
      dropped.swap(tasks_);
    }
  }
  wake_.notify_one();
  thread_.join();
  // Destroyed here, outside the lock: a dropped task may own things that answer on the way out.
  dropped.clear();
}

void SerialWorker::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (ending_) {
      return;
    }
    tasks_.push_back(std::move(task));
  }
  wake_.notify_one();
}

void SerialWorker::run() {
  for (;;) {
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
      if (tasks_.empty()) {
        return;  // ending, and nothing left that is to run
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    run_one(task);
  }
}

void SerialWorker::run_one(const std::function<void()>& task) const {
  // One failing task must not end the thread the others run on.
  try {
    task();
  } catch (const std::exception& error) {
    report_problem(name_ + " task failed: " + error.what());
  }
}

}  // namespace keyvane
