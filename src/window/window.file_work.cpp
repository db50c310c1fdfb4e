#include "window/window.file_work.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace varnelo {
namespace {

std::mutex g_mutex;
std::condition_variable g_idle;
int g_running = 0;

void started() {
  std::lock_guard<std::mutex> lock(g_mutex);
  ++g_running;
}

void finished() {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (--g_running == 0) g_idle.notify_all();
}

}  // namespace

bool run_file_work(std::function<void()>& work) {
  // Counted before the thread exists: a wait that starts right after this sees it.
  started();
  try {
    auto held = std::make_shared<std::function<void()>>(std::move(work));
    try {
      std::thread([held]() mutable {
        struct Done {
          ~Done() { finished(); }
        } done;
        try {
          (*held)();
        } catch (...) {
          // The work answers its own failures; nothing may end the process from here.
        }
        held.reset();
      }).detach();
      return true;
    } catch (...) {
      work = std::move(*held);
      throw;
    }
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  finished();
  return false;
}

std::function<void()> count_outside_work() {
  started();
  auto once = std::make_shared<std::once_flag>();
  return [once] { std::call_once(*once, finished); };
}

void wait_for_file_work() {
  std::unique_lock<std::mutex> lock(g_mutex);
  g_idle.wait(lock, [] { return g_running == 0; });
}

int running_file_work() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_running;
}

}  // namespace varnelo
