#pragma once
// Reads a text file line by line in bounded memory. The lines are those that
// NormalizeLineBreaks + splitting at CR LF gives for the whole file: a line ends at a line feed
// (a carriage return right before it is dropped), a lone carriage return stays in the line, a
// line feed that is the very first byte of the file belongs to the first line, and text after
// the last line feed is a last line when it is not empty.
// Not thread-safe (one reader per object).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/unique_fd.h"

namespace kvelo {

class LineReader {
 public:
  // maxLineBytes: a longer line is given cut to that many bytes (Cut() tells).
  LineReader(const std::string& path, std::size_t maxLineBytes);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // False when the file cannot be opened (then Next gives nothing).
  bool ok() const { return fd_.get() >= 0; }
  // The next line without its break, valid until the next call; false at the end of the file
  // or on a read error (Failed() tells which).
  bool Next(std::string_view& line);
  // The last line given was longer than maxLineBytes.
  bool Cut() const { return cut_; }
  bool Failed() const { return failed_; }

 private:
  bool Refill();
  // Keeps up to maxLineBytes + 1 bytes of a line that spans buffer refills.
  void Carry(std::string_view piece);
  // Drops the carriage return before the line feed (brokenByLf) and cuts the line to the
  // limit.
  std::string_view Finish(std::string_view line, bool overflow, bool brokenByLf);

  UniqueFd fd_;
  std::size_t maxLine_;
  std::string buffer_;
  std::size_t pos_ = 0, end_ = 0;
  std::string carry_;
  bool carrying_ = false;
  bool overflow_ = false;
  bool atStart_ = true;
  bool eof_ = false;
  bool cut_ = false;
  bool failed_ = false;
};

}  // namespace kvelo
