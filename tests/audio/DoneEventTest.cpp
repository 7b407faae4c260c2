/*
 * Checks that the event counts its signals, so none is lost when several arrive before a wait.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/DoneEvent.h"

namespace earsight {
namespace {

using namespace std::chrono_literals;

TEST(DoneEvent, SignalsAddUpAndEachWaitTakesOne) {
  DoneEvent done;
  EXPECT_FALSE(done.TryWait());
  EXPECT_FALSE(done.WaitFor(5ms));
  done.Set();
  done.Set();
  done.Set(3);
  EXPECT_EQ(done.Pending(), 5u);
  done.Wait();
  EXPECT_TRUE(done.TryWait());
  EXPECT_TRUE(done.WaitFor(5ms));
  EXPECT_EQ(done.Pending(), 2u);
  done.Reset();
  EXPECT_FALSE(done.TryWait());
}

TEST(DoneEvent, WakesAWaitingThread) {
  DoneEvent done;
  std::thread waiter([&] { done.Wait(); });
  // Gives the waiter time to block first; should it be slower, the signal stays counted and Wait
  // still returns.
  std::this_thread::sleep_for(10ms);
  done.Set();
  waiter.join();
  EXPECT_EQ(done.Pending(), 0u);
}

}  // namespace
}  // namespace earsight
