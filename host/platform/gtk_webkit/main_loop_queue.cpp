#include "platform/gtk_webkit/main_loop_queue.hpp"

#include <glib.h>

#include <exception>
#include <string>
#include <utility>

#include "diagnostics.hpp"

namespace keyvane::platform::gtk_webkit {

void MainLoopQueue::post(std::function<void()> task) {
  {
    const std::scoped_lock lock(mutex_);
    if (closed_) {
      return;
    }
    tasks_.push_back(std::move(task));
    if (scheduled_) {
      return;
    }
    scheduled_ = true;
  }
  // One source drains everything queued by then; default priority, so work from other threads
  // (MIDI above all) is not starved by idle-time drawing.
  g_idle_add_full(G_PRIORITY_DEFAULT, &MainLoopQueue::drain, this, nullptr);
}

void MainLoopQueue::run_on_main(std::function<void()> task) {
  if (g_main_context_is_owner(g_main_context_default())) {
    task();
  } else {
    post(std::move(task));
  }
}

void MainLoopQueue::close() {
  const std::scoped_lock lock(mutex_);
  closed_ = true;
  tasks_.clear();
}

int MainLoopQueue::drain(void* self) {
  auto& queue = *static_cast<MainLoopQueue*>(self);
  std::vector<std::function<void()>> tasks;
  {
    const std::scoped_lock lock(queue.mutex_);
    tasks.swap(queue.tasks_);
    queue.scheduled_ = false;
  }
  for (auto& task : tasks) {
    // Nothing may unwind into GLib's C frames.
    try {
      task();
    } catch (const std::exception& error) {
      report_problem(std::string("a task on the main loop failed: ") + error.what());
    }
  }
  return G_SOURCE_REMOVE;
}

}  // namespace keyvane::platform::gtk_webkit
