#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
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

// A feature's service and the one thread that touches it. The service is made on that thread
// by the first task and reached only through tasks posted here, so it needs no lock of its
// own; the thread ends before the service goes. References among the arguments are passed
// with std::ref.
template <class Service>
class ServiceWorker {
 public:
  template <class... Args>
  ServiceWorker(std::string name, SerialWorker::AtEnd at_end, Args... args)
      : worker_(std::move(name), at_end) {
    worker_.post([this, ... args = std::move(args)]() mutable { service_.emplace(args...); });
  }

  // Callable from any thread. A task is skipped when the service could not be made (its
  // failure is reported as any task's is).
  void post(std::function<void(Service&)> task) {
    worker_.post([this, task = std::move(task)] {
      if (service_) {
        task(*service_);
      }
    });
  }

 private:
  std::optional<Service> service_;
  SerialWorker worker_;  // last: ends before the service goes
};

}  // namespace keyvane
