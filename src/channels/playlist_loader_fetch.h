#pragma once
// The channel-list loader's download: one http, https or ftp request for a list text, bounded
// in size and in total time, that a caller can stop. The loader reaches the network only
// through FetchListText (or a replacement of the same type in PlaylistHooks), so that the
// request form underneath can change without touching the loader. Underneath it is the HTTP
// client's typed request (util/http_request.h): the byte cap, the idle time-out, the total
// deadline and the stop flag are the request's own limits.
//
// Failures are values: a refused answer gives an empty text, the kind of refusal and a short
// English reason for the log and the command line. Thread-safe: may run on any thread; the
// progress callback runs on the calling thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace kvelo {

// How far a download got: decoded bytes so far, and the share of the announced length in
// percent (in steps of 5), or -1 while no length is known.
struct ListFetchProgress {
  std::int64_t bytes = 0;
  int percent = -1;
};
using ListFetchProgressCallback = std::function<void(const ListFetchProgress&)>;

struct ListFetchRequest {
  std::string url;
  std::string headers;                        // extra request header lines, CR LF separated
  int receiveTimeoutSeconds = 10;             // the longest silence of the server
  int deadlineSeconds = 60;                   // the whole download, retries included; 0: no limit
  std::size_t maxBytes = 0;                   // the largest decoded text taken; 0: no limit
  const std::atomic<bool>* cancel = nullptr;  // optional stop request of the caller
  ListFetchProgressCallback progress;         // optional
};

enum class ListFetchFailure {
  kNone,
  kFailed,      // no answer, a transport error, or an error status (an error page is no list)
  kIncomplete,  // the answer ended before its announced length, three attempts in all
  kTooLarge,    // the text passed maxBytes
  kTimedOut,    // the deadline passed before the answer was complete
  kCancelled,   // the caller's stop request
};

struct ListFetchResult {
  std::string text;  // the list text; empty unless failure is kNone
  ListFetchFailure failure = ListFetchFailure::kNone;
  std::string reason;  // why it was refused, e.g. "the answer ended after 86 of 100000 bytes"
  long status = 0;     // the last HTTP status (FTP: 0)
};

// Downloads the text at request.url. The answer is taken only when it is complete: a status
// 2xx (or none, FTP), no transport error and, when the server announced a length, exactly
// that many bytes; a body cut short of an announced length above 512 bytes is fetched again,
// three attempts in all, within the deadline. An answer that asks for credentials (401, 407)
// is requested once more with the client's interactive errors on, under the same limits.
ListFetchResult FetchListText(const ListFetchRequest& request);

}  // namespace kvelo
