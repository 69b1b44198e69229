/*
 * Hands out lines as views, straight from the read buffer when a line lies whole in it, otherwise
 * from a side string where its pieces are joined. Next scans the unread bytes between pos_ and
 * end_ for a line feed and calls Refill only when none are left, since a refill overwrites the
 * buffer. Both paths end in Finish, which trims the line and sets the cut flag.
 */
#include "util/line_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kvelo {

namespace {
constexpr std::size_t kReadSize = std::size_t{1} << 20;
}  // namespace

LineReader::LineReader(const std::string& path, std::size_t maxLineBytes)
    : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), maxLine_(maxLineBytes) {
  if (ok()) buffer_.resize(kReadSize);
}

bool LineReader::Refill() {
  if (eof_ || !ok()) return false;
  while (true) {
    const ssize_t got = ::read(fd_.get(), buffer_.data(), buffer_.size());
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      failed_ = got < 0;
      eof_ = true;
      return false;
    }
    pos_ = 0;
    end_ = static_cast<std::size_t>(got);
    return true;
  }
}

void LineReader::Carry(std::string_view piece) {
  carrying_ = true;
  // One byte beyond the limit is kept because it may be the carriage return of the break: with a
  // limit of 4, "abcd\r" is held whole and Finish still gives "abcd" uncut.
  const std::size_t room = maxLine_ + 1 > carry_.size() ? maxLine_ + 1 - carry_.size() : 0;
  if (piece.size() > room) overflow_ = true;
  carry_.append(piece.substr(0, std::min(room, piece.size())));
}

std::string_view LineReader::Finish(std::string_view line, bool overflow, bool brokenByLf) {
  // After an overflow the last kept byte is not the one right before the line feed, so a carriage
  // return there is content.
  if (brokenByLf && !overflow && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  cut_ = overflow || line.size() > maxLine_;
  return line.substr(0, std::min(line.size(), maxLine_));
}

bool LineReader::Next(std::string_view& line) {
  cut_ = false;
  carry_.clear();
  carrying_ = overflow_ = false;
  while (true) {
    if (pos_ == end_ && !Refill()) break;
    if (atStart_) {
      atStart_ = false;
      if (buffer_[pos_] == '\n') {  // not a line break (there is no line before it)
        Carry(std::string_view(buffer_.data() + pos_, 1));
        ++pos_;
        continue;
      }
    }
    const char* from = buffer_.data() + pos_;
    const void* lf = std::memchr(from, '\n', end_ - pos_);
    if (!lf) {
      Carry(std::string_view(from, end_ - pos_));
      pos_ = end_;
      continue;
    }
    const std::string_view piece(from,
                                 static_cast<std::size_t>(static_cast<const char*>(lf) - from));
    pos_ += piece.size() + 1;
    if (!carrying_) {
      line = Finish(piece, false, true);
      return true;
    }
    Carry(piece);
    carrying_ = false;
    line = Finish(carry_, overflow_, true);
    return true;
  }
  if (carrying_ && !carry_.empty()) {  // the last line has no break
    carrying_ = false;
    line = Finish(carry_, overflow_, false);
    return true;
  }
  return false;
}

}  // namespace kvelo
