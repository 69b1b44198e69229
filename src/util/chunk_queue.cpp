/*
 * Hands byte blocks from one thread to another in arrival order. One mutex guards both the deque
 * and a running byte total, which a push raises and a pop lowers, so the two agree whenever the
 * lock is free.
 */
#include "util/chunk_queue.h"

#include <utility>

namespace kvelo {

void ChunkQueue::Push(std::string block) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Counted before the move, which leaves block's size unspecified.
    bytes_ += block.size();
    blocks_.push_back(std::move(block));
  }
  arrived_.notify_one();
}

std::optional<std::string> ChunkQueue::TryPop() {
  std::lock_guard<std::mutex> guard(lock_);
  if (blocks_.empty()) return std::nullopt;
  std::string block = std::move(blocks_.front());
  blocks_.pop_front();
  bytes_ -= block.size();
  return block;
}

std::optional<std::string> ChunkQueue::WaitPop(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> guard(lock_);
  // The predicate is tested before sleeping and after every wakeup, so a spurious wakeup does not
  // end the wait early.
  if (!arrived_.wait_for(guard, timeout, [this] { return !blocks_.empty(); })) return std::nullopt;
  std::string block = std::move(blocks_.front());
  blocks_.pop_front();
  bytes_ -= block.size();
  return block;
}

size_t ChunkQueue::Size() const {
  std::lock_guard<std::mutex> guard(lock_);
  return blocks_.size();
}

size_t ChunkQueue::Bytes() const {
  std::lock_guard<std::mutex> guard(lock_);
  return bytes_;
}

bool ChunkQueue::Empty() const {
  std::lock_guard<std::mutex> guard(lock_);
  return blocks_.empty();
}

void ChunkQueue::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  blocks_.clear();
  bytes_ = 0;
}

}  // namespace kvelo
