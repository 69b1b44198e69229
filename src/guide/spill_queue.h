#pragma once
// A first-in first-out queue of small trivially copyable records that keeps at most a given
// number of entries in memory; the rest goes to an unnamed temporary file and comes back in
// order. Used by the XMLTV converter for tags that are not matched yet, so that hostile input
// (a million opening tags without closing ones) cannot grow memory without bound.
// Not thread-safe. If the temporary file cannot be made or written, entries stay in memory.
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <deque>
#include <type_traits>
#include <vector>

namespace kvelo {

template <typename T>
class SpillQueue {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  explicit SpillQueue(std::size_t memoryEntries)
      : limit_(memoryEntries < 16 ? 16 : memoryEntries) {}
  ~SpillQueue() {
    if (file_) std::fclose(file_);
  }
  SpillQueue(const SpillQueue&) = delete;
  SpillQueue& operator=(const SpillQueue&) = delete;

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }

  void push(const T& value) {
    ++size_;
    if (inFile_ == 0 && writeBuffer_.empty() && memory_.size() < limit_) {
      memory_.push_back(value);
      return;
    }
    writeBuffer_.push_back(value);
    if (writeBuffer_.size() >= kBatch) FlushWrites();
  }

  // Precondition: not empty.
  const T& front() {
    if (memory_.empty()) Refill();
    return memory_.front();
  }
  void pop() {
    if (memory_.empty()) Refill();
    memory_.pop_front();
    --size_;
  }
  void clear() {
    memory_.clear();
    writeBuffer_.clear();
    inFile_ = readIndex_ = writeIndex_ = 0;
    size_ = 0;
  }

 private:
  static constexpr std::size_t kBatch = 4096;

  void FlushWrites() {
    if (writeBuffer_.empty()) return;
    if (!file_) file_ = std::tmpfile();
    if (file_) {
      const off_t offset = static_cast<off_t>(writeIndex_ * sizeof(T));
      const std::size_t bytes = writeBuffer_.size() * sizeof(T);
      if (::pwrite(fileno(file_), writeBuffer_.data(), bytes, offset) ==
          static_cast<ssize_t>(bytes)) {
        writeIndex_ += writeBuffer_.size();
        inFile_ += writeBuffer_.size();
        writeBuffer_.clear();
        return;
      }
    }
    // No usable temporary file: keep the order by moving everything into memory.
    std::vector<T> newest;
    newest.swap(writeBuffer_);
    while (inFile_ > 0) Refill();
    for (const T& v : newest) memory_.push_back(v);
    writeBuffer_.clear();
  }

  // Moves the oldest spilled entries (file first, then the write buffer) into memory.
  void Refill() {
    if (inFile_ > 0) {
      std::size_t count = inFile_ < limit_ ? inFile_ : limit_;
      std::vector<T> batch(count);
      const off_t offset = static_cast<off_t>(readIndex_ * sizeof(T));
      const ssize_t got = ::pread(fileno(file_), batch.data(), count * sizeof(T), offset);
      if (got != static_cast<ssize_t>(count * sizeof(T))) {
        // The file lost data: treat what is missing as gone rather than returning garbage.
        size_ -= inFile_;
        inFile_ = 0;
        readIndex_ = writeIndex_ = 0;
      } else {
        for (const T& v : batch) memory_.push_back(v);
        readIndex_ += count;
        inFile_ -= count;
      }
      if (inFile_ == 0) readIndex_ = writeIndex_ = 0;
      return;
    }
    for (const T& v : writeBuffer_) memory_.push_back(v);
    writeBuffer_.clear();
  }

  std::size_t limit_;
  std::deque<T> memory_;        // the oldest entries
  std::vector<T> writeBuffer_;  // the newest entries, not yet written
  std::FILE* file_ = nullptr;
  std::size_t inFile_ = 0;      // entries in the file not yet read back
  std::size_t readIndex_ = 0;   // entry index of the next read
  std::size_t writeIndex_ = 0;  // entry index of the next write
  std::size_t size_ = 0;
};

}  // namespace kvelo
