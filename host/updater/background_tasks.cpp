#include "updater/background_tasks.hpp"

namespace keyvane::updater {

BackgroundTasks::~BackgroundTasks() {
  std::list<Running> running;
  {
    std::lock_guard lock(mutex_);
    running.swap(running_);
  }
  for (Running& task : running) {
    task.thread.request_stop();
  }
  // The jthreads join as the list goes.
}

void BackgroundTasks::start(std::function<void(std::stop_token)> task) {
  std::list<Running> finished;
  std::lock_guard lock(mutex_);
  // Threads that are done are joined here, so they do not pile up over a long run.
  for (auto it = running_.begin(); it != running_.end();) {
    const auto next = std::next(it);
    if (it->finished) {
      finished.splice(finished.end(), running_, it);
    }
    it = next;
  }
  Running& slot = running_.emplace_back();
  slot.thread = std::jthread([this, &slot, task = std::move(task)](std::stop_token stop) {
    task(stop);
    std::lock_guard lock(mutex_);
    slot.finished = true;
  });
}

}  // namespace keyvane::updater
