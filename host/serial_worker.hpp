#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace keyvane {

// One thread that runs the tasks posted to it, one at a time and in the order posted. A task
// that throws is reported as "<name> task failed: <what>" and the next one runs.
class SerialWorker {
 public:
  // What going away does with tasks not yet started: run them first (a write the page was
  // promised is never dropped), or drop them (work nobody waits for any more).
  enum class AtEnd { kRunQueued, kDropQueued };

  SerialWorker(std::string name, AtEnd at_end);
  // Waits for the task that is running, and with kRunQueued for those queued after it.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Callable from any thread; ignored once the worker is ending.
  void post(std::function<void()> task);

 private:
  void run();
  void run_one(const std::function<void()>& task) const;

  const std::string name_;
  const AtEnd at_end_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool ending_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace keyvane
