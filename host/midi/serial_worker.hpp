#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace keyvane::midi {

// One thread that runs the tasks handed to it, one at a time and in the order given. The MIDI
// commands run here: opening a port or asking a JACK server for its ports can take tens of
// milliseconds, and the window must not wait for that.
class SerialWorker {
 public:
  SerialWorker();
  // Waits for the task that is running; tasks not yet started are dropped.
  ~SerialWorker();
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Callable from any thread.
  void post(std::function<void()> task);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace keyvane::midi
