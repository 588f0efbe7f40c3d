// Render threads: every index runs once per call, and all have ended when it returns.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/platform.h"

namespace {

std::atomic<int> Runs[kMaxRenderThreads];

// Some indices take a while, so that a call returning before its threads end is seen.
void CountRun(int index) {
  if (index % 7 == 3) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ++Runs[index];
}

TEST(RenderThreadsTest, EveryIndexRunsOnceBeforeTheCallReturns) {
  const uint64_t unpinned[kMaxRenderThreads] = {};
  for (int count : {1, 2, 4, 5, 9, 17, 63, kMaxRenderThreads, kMaxRenderThreads + 3}) {
    for (auto& runs : Runs) runs = 0;
    PlatformRunThreads(count, CountRun, unpinned);
    const int expected = count < kMaxRenderThreads ? count : kMaxRenderThreads;
    for (int t = 0; t < kMaxRenderThreads; ++t) {
      ASSERT_EQ(Runs[t].load(), t < expected ? 1 : 0) << count << " threads, index " << t;
    }
  }
}

// The threads are kept from call to call: hundreds of calls in a row, with counts that
// grow and shrink and the threads pinned and unpinned between them, still run every
// index exactly once per call and have all ended when it returns.
TEST(RenderThreadsTest, ManyCallsInARowEachRunEveryIndexOnce) {
  const uint64_t unpinned[kMaxRenderThreads] = {};
  uint64_t pinned[kMaxRenderThreads] = {};
  for (int t = 0; t < kMaxRenderThreads; ++t) pinned[t] = uint64_t{1} << (t % 4);
  const int counts[] = {2, 4, 1, 15, 2, kMaxRenderThreads, 3};
  for (auto& runs : Runs) runs = 0;
  int expected[kMaxRenderThreads] = {};
  for (int call = 0; call < 700; ++call) {
    const int count = counts[call % 7];
    PlatformRunThreads(count, [](int index) { ++Runs[index]; }, call % 3 == 0 ? unpinned : pinned);
    for (int t = 0; t < count; ++t) ++expected[t];
    for (int t = 0; t < kMaxRenderThreads; ++t) {
      ASSERT_EQ(Runs[t].load(), expected[t]) << "call " << call << ", index " << t;
    }
  }
}

}  // namespace
