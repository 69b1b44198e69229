// kvelo-tool fetch: one HttpRequest from the command line.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tool/tool_command.h"
#include "util/chunk_queue.h"
#include "util/files.h"
#include "util/http_client.h"

namespace kvelo::tool {
namespace {

// Sends one HTTP request described by the arguments and delivers its body to standard output or a
// file. ParseArgs fills a FetchArgs, which RunFetch turns into request parameters after refusing
// combinations that do not fit together. The body can come back in three ways: as the returned
// string, through a chunk queue, or written to a file by the client itself. The response info
// filled during the request then decides the exit status.
constexpr const char* kUsage =
    "usage: kvelo-tool fetch URL [-o FILE] [--head | --geti | --method TEXT]\n"
    "                        [-H \"Name: value\"]... [--timeout S] [--deadline S]\n"
    "                        [--max-bytes N] [--post DATA]\n\n"
    "Sends one request through the program's HTTP client and prints the result (with -o,\n"
    "writes it to FILE instead, as a new file that replaces FILE in one step). --head\n"
    "prints only the response header block, --geti the header block followed by the body;\n"
    "neither follows redirects. --method names the request in the client's method text,\n"
    "as scripts do: a verb (\"PUT\"), \"HEAD\", \"GETI\", \"file:PATH\" (the body into PATH)\n"
    "or \"fifo:\" CR 0 CR SIZE CR (the body in blocks of SIZE bytes, printed in order). -H\n"
    "adds a request header line (repeatable), --timeout sets the receive time-out in\n"
    "seconds (default 30), --deadline the longest time for the whole request in seconds\n"
    "(default none), --max-bytes the largest body (default none), --post sends DATA as\n"
    "the body (of a POST, unless --method names another verb).\n\n"
    "Exit status: 0 when the response arrived whole, 1 for the empty result or a body that\n"
    "is incomplete (cut off, over --max-bytes, past the deadline; what arrived is still\n"
    "printed, never written to FILE), 64 for bad usage.";

// The two flags are kept apart from their texts because an empty text is a valid value: --post ""
// still asks for a POST with an empty body, and --method "" still counts as a method given. A
// deadline of 0 means none.
struct FetchArgs {
  std::string url, outFile, methodText, headers, body;
  bool methodGiven = false;
  bool post = false;
  int timeout = kProcessDefaultTimeout;
  long deadlineSeconds = 0;
  int64_t maxBytes = kNoByteCap;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "kvelo-tool fetch: %s\n", message.c_str());
  return kExitUsage;
}

// Accepts a whole decimal number from 0 to maximum. The end pointer must have reached the end of
// the text, so "30s" is refused, and the empty text is tested separately because strtol would read
// it as 0. A time too large for a long is clamped by strtol and then fails the 86400 limit.
std::optional<long> ParseCount(const std::string& text, long maximum) {
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  if (text.empty() || !end || *end || value < 0 || value > maximum) return std::nullopt;
  return value;
}

// Reads the arguments; returns the exit status of bad usage, or nothing when they are good.
std::optional<int> ParseArgs(const std::vector<std::string>& args, FetchArgs& out) {
  // Options that need a value match only when another argument follows. A trailing "-o" therefore
  // falls through to the last branch and is reported as unexpected, and the ++i in the branches
  // never runs past the end.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool hasValue = i + 1 < args.size();
    if (arg == "-o" && hasValue) {
      out.outFile = args[++i];
    } else if (arg == "--head" || arg == "--geti" || (arg == "--method" && hasValue)) {
      if (out.methodGiven) return UsageError("--head, --geti and --method exclude each other");
      out.methodGiven = true;
      out.methodText = arg == "--head"   ? std::string(kMethodHead)
                       : arg == "--geti" ? std::string(kMethodGetWithHeaders)
                                         : args[++i];
    } else if (arg == "-H" && hasValue) {
      // The separator goes between lines only: -H "A: 1" -H "B: 2" gives "A: 1", CR LF, "B: 2",
      // with no line end after the last one.
      if (!out.headers.empty()) out.headers += "\r\n";
      out.headers += args[++i];
    } else if ((arg == "--timeout" || arg == "--deadline") && hasValue) {
      std::optional<long> value = ParseCount(args[++i], 86400);
      if (!value) return UsageError("bad " + arg + " '" + args[i] + "'");
      if (arg == "--timeout") {
        out.timeout = static_cast<int>(*value);
      } else {
        out.deadlineSeconds = *value;
      }
    } else if (arg == "--max-bytes" && hasValue) {
      std::optional<long> value = ParseCount(args[++i], 0x7fffffffffffffffL);
      // Zero is refused here although ParseCount lets it pass for the two time options; no cap is
      // expressed by leaving the option out, which keeps kNoByteCap.
      if (!value || *value == 0) return UsageError("bad --max-bytes '" + args[i] + "'");
      out.maxBytes = *value;
    } else if (arg == "--post" && hasValue) {
      out.body = args[++i];
      out.post = true;
    } else if (!arg.empty() && arg[0] != '-' && out.url.empty()) {
      // Only the first bare word becomes the address; a second one finds url filled and ends in
      // the error branch.
      out.url = arg;
    } else {
      std::fprintf(stderr, "kvelo-tool fetch: unexpected argument '%s'\n\n%s\n", arg.c_str(),
                   kUsage);
      return kExitUsage;
    }
  }
  if (out.url.empty()) {
    std::fprintf(stderr, "%s\n", kUsage);
    return kExitUsage;
  }
  return std::nullopt;
}

// Prints the bytes, or with outFile puts them in its place through the atomic writer, so that
// a failed write leaves the earlier file whole.
bool WriteOut(const std::string& outFile, const std::string& bytes) {
  bool ok = outFile.empty() ? std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size()
                            : WriteFileAtomic(outFile, bytes);
  if (!ok) std::fprintf(stderr, "kvelo-tool fetch: cannot write '%s'\n", outFile.c_str());
  return ok;
}

int RunFetch(const std::vector<std::string>& args) {
  FetchArgs a;
  if (std::optional<int> bad = ParseArgs(args, a)) return *bad;
  // The method text alone settles the method, whether headers are returned, and where the body
  // goes, so the checks below test the parsed request and not the options. A "file:PATH" given
  // through --method is thus caught as well.
  HttpRequestParams request = HttpRequestFromMethodText(a.methodText);
  const bool headerOnly = request.sink.kind == HttpSinkKind::kNone;
  if (a.post && (request.withHeaders || request.sink.kind != HttpSinkKind::kMemory))
    return UsageError("--post cannot be combined with --head, --geti or a file or chunk mode");
  if (!a.outFile.empty() && (headerOnly || request.sink.kind != HttpSinkKind::kMemory))
    return UsageError("-o cannot be combined with --head or a file or chunk mode");
  // A verb named by the user wins: "--method PUT --post x" sends x with PUT, while "--post x"
  // alone becomes a POST.
  if (a.post && !a.methodGiven) request.method = HttpMethod::kPost;
  // Declared outside the chunk branch because the request keeps a pointer to it, so it must
  // outlive HttpRequest. In the other modes it stays empty and the draining loop below does
  // nothing.
  ChunkQueue queue;
  if (request.sink.kind == HttpSinkKind::kChunks) {
    if (request.sink.chunkSize == 0) return UsageError("the chunk mode needs a block size");
    request.sink.queue = &queue;
  }
  // -o with a plain body: the client writes the file, replacing it only with a whole body.
  if (!a.outFile.empty() && !request.withHeaders) request.sink = HttpBodySink::File(a.outFile);
  request.url = a.url;
  request.headers = a.headers;
  request.body = a.body;
  request.idleTimeoutSeconds = a.timeout;
  request.deadline = std::chrono::seconds(a.deadlineSeconds);
  request.maxBytes = a.maxBytes;  // none unless asked: the user chose the address
  HttpResponseInfo info;
  // The client reports through this pointer, so info must stay alive until HttpRequest has
  // returned; everything after the call relies on it.
  request.info = &info;

  // In chunk mode the blocks are appended in queue order only after the request has ended, so
  // nothing is printed while the transfer is still running.
  std::string result = HttpRequest(request);
  while (std::optional<std::string> block = queue.TryPop()) result += *block;
  // True for -o with a plain body and also for a "file:PATH" method text.
  const bool fileSink = request.sink.kind == HttpSinkKind::kFile;
  // With -o, a header block (--geti) is written as the tool's own output.
  const std::string outFile = fileSink ? std::string() : a.outFile;
  // An incomplete result is still shown on standard output, but a file is written only from a
  // complete one.
  if (!result.empty() && (outFile.empty() || info.complete) && !WriteOut(outFile, result))
    return kExitFailure;
  // With a file sink an empty returned string is no sign of failure, so the written file counts as
  // received instead.
  const bool received = !result.empty() || (fileSink && info.fileWritten);
  if (!info.complete && info.gotData) {
    std::fprintf(stderr, "kvelo-tool fetch: incomplete: %s\n", info.error.c_str());
    return kExitFailure;
  }
  // A complete response with an empty body also ends here when it was meant for standard output,
  // because the result is then empty.
  if (!received) {
    std::fprintf(stderr, "kvelo-tool fetch: nothing received%s%s\n", info.error.empty() ? "" : ": ",
                 info.error.c_str());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

KVELO_TOOL_COMMAND("fetch", "send one request through the HTTP client", kUsage, &RunFetch);

}  // namespace kvelo::tool
