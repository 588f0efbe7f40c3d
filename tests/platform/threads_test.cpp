// Render threads: every index runs once, and all have ended when the call returns.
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

}  // namespace
