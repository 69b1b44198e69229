#pragma once
// ChunkQueue: a thread-safe first-in first-out list of byte blocks. The HTTP client's chunk
// mode appends the blocks of a body as they fill while another thread (the stream
// preprocessor) takes them off the front. Every member function is thread-safe.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace kvelo {

class ChunkQueue {
 public:
  ChunkQueue() = default;
  ChunkQueue(const ChunkQueue&) = delete;
  ChunkQueue& operator=(const ChunkQueue&) = delete;

  // Appends a block at the back and wakes one waiting reader. An empty block is a valid block
  // (the client queues one when a body ends exactly on a block boundary).
  void Push(std::string block);
  // Takes the front block, or nothing when the queue is empty. Never blocks.
  std::optional<std::string> TryPop();
  // Waits up to timeout for a block and takes it; nothing when none arrived in time.
  std::optional<std::string> WaitPop(std::chrono::milliseconds timeout);
  // Number of blocks and number of bytes held.
  size_t Size() const;
  size_t Bytes() const;
  bool Empty() const;
  // Drops every block.
  void Clear();

 private:
  mutable std::mutex lock_;
  std::condition_variable arrived_;
  // guarded by lock_
  std::deque<std::string> blocks_;
  size_t bytes_ = 0;
};

}  // namespace kvelo
