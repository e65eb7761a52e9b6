#include "midi/serial_worker.hpp"

#include <exception>
#include <string>
#include <utility>

#include "diagnostics.hpp"

namespace keyvane::midi {

SerialWorker::SerialWorker() : thread_([this] { run(); }) {}

SerialWorker::~SerialWorker() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(tasks_);
  }
  wake_.notify_one();
  thread_.join();
  // Destroyed here, outside the lock: a dropped task may own things that answer on the way out.
  dropped.clear();
}

void SerialWorker::post(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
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
      wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
      if (stopping_) {
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    // One failing task must not end the thread the others run on.
    try {
      task();
    } catch (const std::exception& error) {
      report_problem(std::string("MIDI task failed: ") + error.what());
    }
  }
}

}  // namespace keyvane::midi
