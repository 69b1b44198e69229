#pragma once
// Reading the header block of an HTTP response as it arrives line by line (the transfer
// library hands over every line of every response of a transfer, interim ones included), and
// the rules that decide from it and from the transfer's end whether a body arrived whole.
// Pure; an object is used by one thread at a time, the functions are thread-safe.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kvelo {

// The status code of a status line "HTTP/<version> <3 digits> <reason>"; nothing when the
// line is no status line or the code is not three digits.
std::optional<long> ParseStatusLine(std::string_view line);

// The value of a "Content-Length:" header line (name without case, blanks around the value,
// CR LF or LF at the end); nothing for another header, or a value that is not a plain decimal
// number of at most 18 digits.
std::optional<int64_t> ParseContentLengthLine(std::string_view line);

// Whether the header line's name is name (without case), followed by ":".
bool IsHeaderLine(std::string_view line, std::string_view name);

bool IsRedirectStatus(long status);

// The header block of the response being received. Feed every header line, with its CR LF;
// a status line starts a new response (after an interim 1xx one, or after a redirect of the
// same transfer).
class ResponseHead {
 public:
  enum class Line {
    kHeader,   // a status or header line; the block goes on
    kInterim,  // the empty line ending an interim (1xx) response: the real one follows
    kEnd,      // the empty line ending the block
  };
  Line Feed(std::string_view line);
  void Reset() { *this = ResponseHead(); }

  long status() const { return status_; }
  // The announced body length, 0 when none was announced.
  int64_t contentLength() const { return contentLength_; }
  bool hasLocation() const { return hasLocation_; }
  // The Location header's value, blanks around it removed.
  const std::string& location() const { return location_; }
  bool complete() const { return complete_; }
  // The raw block: status line and header lines with their line ends, and the empty line
  // once complete.
  const std::string& block() const { return block_; }
  std::string TakeBlock() { return std::move(block_); }

 private:
  long status_ = 0;
  int64_t contentLength_ = 0;
  bool hasLocation_ = false;
  std::string location_;
  bool complete_ = false;
  std::string block_;
};

// How a transfer's body ended, as far as the length rules tell: whole, or short of its
// announced length. transferOk: the transfer library reported no error. announced: the
// Content-Length (0 for none). wireBytes: body bytes received before decoding.
bool BodyArrivedWhole(bool transferOk, int64_t announced, int64_t wireBytes);

// Whether a short body is fetched again: an announced length above 512 bytes that the body
// did not reach (or passed), on one of the first attempts (three in all).
bool ShouldRetryShortBody(int64_t announced, int64_t wireBytes, int attempt);

}  // namespace kvelo
