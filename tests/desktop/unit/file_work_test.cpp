/*
 * Starts work on other threads and checks that running_file_work counts it until it ends, and that
 * wait_for_file_work returns only then.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

#include "window/window.file_work.hpp"

namespace varnelo {
namespace {

TEST(FileWork, RunsOffTheCallerAndTheWaitEndsOnlyWithIt) {
  std::promise<void> go;
  std::shared_future<void> gate = go.get_future().share();
  std::atomic<int> done{0};
  std::atomic<bool> on_caller{false};
  const auto caller = std::this_thread::get_id();
  auto make = [&] {
    // The gate keeps both pieces of work unfinished while the count is checked.
    return std::function<void()>([&, gate] {
      if (std::this_thread::get_id() == caller) on_caller = true;
      gate.wait();
      ++done;
    });
  };
  std::function<void()> first = make();
  std::function<void()> second = make();
  ASSERT_TRUE(run_file_work(first));
  ASSERT_TRUE(run_file_work(second));
  // Counted as soon as it is started, though neither has finished.
  EXPECT_EQ(running_file_work(), 2);
  // Opened from another thread, because this one is about to block in the wait.
  std::thread release([&go] { go.set_value(); });
  wait_for_file_work();
  EXPECT_EQ(done.load(), 2);
  EXPECT_EQ(running_file_work(), 0);
  EXPECT_FALSE(on_caller.load());
  release.join();
}

// An exception leaving a thread's function would end the process, and a count not lowered on that
// path would keep the wait from ending.
TEST(FileWork, WorkThatThrowsEndsTheProcessNeverAndIsNoLongerCounted) {
  std::function<void()> work = [] { throw std::runtime_error("disk gone"); };
  ASSERT_TRUE(run_file_work(work));
  wait_for_file_work();
  EXPECT_EQ(running_file_work(), 0);
}

TEST(FileWork, WorkOnAThreadOfItsOwnIsWaitedForUntilItSaysDone) {
  // a WebDAV sync runs on its own worker and says when it has answered
  std::function<void()> done = count_outside_work();
  EXPECT_EQ(running_file_work(), 1);
  std::atomic<bool> answered{false};
  std::thread worker([&] {
    answered = true;
    done();
    done();  // once is enough
  });
  wait_for_file_work();
  EXPECT_TRUE(answered.load());
  EXPECT_EQ(running_file_work(), 0);
  // The wait may end while the worker is still in its second done(), which uses locals of this
  // test.
  worker.join();
}

}  // namespace
}  // namespace varnelo
