#pragma once

#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

namespace keyvane::updater {

// Threads for the updater's network work. Each task gets a stop token; going away asks every
// running task to stop and waits for it, so no task outlives what it uses.
class BackgroundTasks {
 public:
  BackgroundTasks() = default;
  BackgroundTasks(const BackgroundTasks&) = delete;
  BackgroundTasks& operator=(const BackgroundTasks&) = delete;
  ~BackgroundTasks();

  void start(std::function<void(std::stop_token)> task);

 private:
  struct Running {
    std::jthread thread;
    bool finished = false;
  };
  std::mutex mutex_;
  std::list<Running> running_;
};

}  // namespace keyvane::updater
