// The chunk queue hands blocks from one thread to another in order.
#include "util/chunk_queue.h"

#include <gtest/gtest.h>

#include <thread>

namespace kvelo {
namespace {

// Blocks come out in the order they went in, empty blocks included, with sizes counted; a
// waiting reader wakes for a block pushed by another thread.
TEST(ChunkQueueTest, FirstInFirstOutAcrossThreads) {
  ChunkQueue queue;
  EXPECT_FALSE(queue.TryPop());
  EXPECT_FALSE(queue.WaitPop(std::chrono::milliseconds(10)));
  std::thread writer([&] {
    for (int i = 0; i < 1000; ++i)
      queue.Push(std::string(static_cast<size_t>(i % 7), 'a' + i % 26));
  });
  for (int i = 0; i < 1000; ++i) {
    std::optional<std::string> block = queue.WaitPop(std::chrono::seconds(10));
    ASSERT_TRUE(block);
    EXPECT_EQ(*block, std::string(static_cast<size_t>(i % 7), 'a' + i % 26));
  }
  writer.join();
  EXPECT_TRUE(queue.Empty());
  queue.Push("abc");
  queue.Push("");
  EXPECT_EQ(queue.Size(), 2u);
  EXPECT_EQ(queue.Bytes(), 3u);
  queue.Clear();
  EXPECT_EQ(queue.Bytes(), 0u);
}

}  // namespace
}  // namespace kvelo
