#pragma once

#include <functional>
#include <mutex>
#include <vector>

namespace keyvane::platform::gtk_webkit {

// Tasks handed to GTK's main loop from any thread, run there in the order they were posted.
class MainLoopQueue {
 public:
  MainLoopQueue() = default;
  MainLoopQueue(const MainLoopQueue&) = delete;
  MainLoopQueue& operator=(const MainLoopQueue&) = delete;

  void post(std::function<void()> task);

  // At once when called on the main loop's thread, else posted.
  void run_on_main(std::function<void()> task);

  // The loop has ended: tasks still waiting and posted later are dropped.
  void close();

 private:
  static int drain(void* self);

  std::mutex mutex_;
  std::vector<std::function<void()>> tasks_;
  bool scheduled_ = false;
  bool closed_ = false;
};

}  // namespace keyvane::platform::gtk_webkit
