// kvelo-tool hls: runs the stream preprocessor on an HLS or RTMP address and stores what it
// feeds to the engine, to check a provider's address without the player.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "net/stream_preprocessor.h"
#include "tool/tool_command.h"

namespace kvelo::tool {
namespace {

// Plays the part of the engine for the stream preprocessor: it starts one for the address,
// connects to its local port and copies the bytes received into a file or to standard output. The
// copy ends when the stream closes, a write fails or the time is up; the preprocessor is then told
// to stop and waited for. Arguments, address and output file are checked first, so a mistake is
// reported before any stream is opened. The byte count decides the exit status.
constexpr const char* kUsage =
    "usage: kvelo-tool hls URL -o FILE [--seconds N]\n\n"
    "Runs the stream preprocessor on URL (an HLS playlist address, \"hls:\" + any address, or\n"
    "an RTMP address) and writes the byte stream it would feed to the engine into FILE (\"-\"\n"
    "for standard output) until the stream ends or N seconds have passed. The preprocessor's\n"
    "log lines go to standard error.\n\n"
    "Exit status: 0 when stream data was received, 1 when none was (or the preprocessor could\n"
    "not start), 64 for bad usage.";

// Returns a connected socket that the caller must close, or -1. A socket whose connect failed is
// closed here, so no descriptor is left open.
int ConnectLoopback(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

int RunHls(const std::vector<std::string>& args) {
  std::string url, outFile;
  long seconds = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool hasValue = i + 1 < args.size();
    if (arg == "-o" && hasValue) {
      outFile = args[++i];
    } else if (arg == "--seconds" && hasValue) {
      char* end = nullptr;
      seconds = std::strtol(args[++i].c_str(), &end, 10);
      // Accepts 1 to 604800, which is seven days. Zero is refused because the variable uses 0 for
      // "no limit", and a number too large for a long is clamped by strtol and fails the upper
      // bound.
      if (!end || *end || seconds <= 0 || seconds > 86400 * 7) {
        std::fprintf(stderr, "kvelo-tool hls: bad --seconds '%s'\n", args[i].c_str());
        return kExitUsage;
      }
    } else if (!arg.empty() && arg[0] != '-' && url.empty()) {
      url = arg;
    } else {
      std::fprintf(stderr, "kvelo-tool hls: unexpected argument '%s'\n\n%s\n", arg.c_str(), kUsage);
      return kExitUsage;
    }
  }
  if (url.empty() || outFile.empty()) {
    std::fprintf(stderr, "%s\n", kUsage);
    return kExitUsage;
  }
  // Tested before the output is opened, since opening with "wb" would empty an existing file even
  // for an address that is then refused.
  if (!PreprocessorQualifies(url)) {
    std::fprintf(stderr,
                 "kvelo-tool hls: '%s' is not an HLS or RTMP address (write hls:%s to force it)\n",
                 url.c_str(), url.c_str());
    return kExitFailure;
  }
  std::FILE* out = outFile == "-" ? stdout : std::fopen(outFile.c_str(), "wb");
  if (!out) {
    std::fprintf(stderr, "kvelo-tool hls: cannot write '%s'\n", outFile.c_str());
    return kExitFailure;
  }

  auto instance = StreamPreprocessor::Create();
  std::random_device random;
  // Gives a first port from 40000 to 41000: a remainder of 250, for example, starts the search at
  // 40250. Runs at the same time thus seldom begin with the same port.
  int firstPort = 40000 + static_cast<int>(random() % 1001);
  // The port returned is the one to connect to and need not be firstPort; 0 means that the start
  // failed.
  int port = StartPreprocessor(instance, url, firstPort, nullptr, [](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
  });
  if (port == 0) {
    std::fprintf(stderr,
                 "kvelo-tool hls: the preprocessor could not start (no free port among "
                 "%d, or no RTMP library: Debian package librtmp1)\n",
                 StreamPreprocessor::kPortCandidates);
    if (out != stdout) std::fclose(out);
    return kExitFailure;
  }
  // If this fails, fd is -1: the loop is skipped, the count stays 0 and the run ends with exit
  // status 1 after the usual shutdown.
  int fd = ConnectLoopback(port);
  std::uint64_t received = 0;
  bool writeFailed = false;
  // With no limit set this is simply the present moment, which does no harm because the loop tests
  // for 0 seconds first.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::vector<char> buffer(1 << 16);
  while (fd >= 0 && (seconds == 0 || std::chrono::steady_clock::now() < deadline)) {
    pollfd wait = {fd, POLLIN, 0};
    // The 200 ms time-out brings a silent stream back to the deadline test, so a run ends at most
    // about that much late. An interrupted poll is just tried again.
    if (poll(&wait, 1, 200) <= 0) continue;
    ssize_t n = read(fd, buffer.data(), buffer.size());
    // 0 means the preprocessor closed the connection, the normal end of the stream; a read error
    // ends the copy in the same way.
    if (n <= 0) break;
    if (std::fwrite(buffer.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
      writeFailed = true;
      break;
    }
    received += static_cast<std::uint64_t>(n);
  }
  if (fd >= 0) close(fd);
  instance->RequestStop();
  // Comes after the connection is closed and the stop is requested, and limits the wait to 35
  // seconds.
  instance->WaitFinished(std::chrono::seconds(35));
  // Output is buffered, so a full disk may show only at the flush or close. This runs even after a
  // failed write, to release the file; standard output is flushed but left open.
  bool closeFailed = out == stdout ? std::fflush(out) != 0 : std::fclose(out) != 0;
  if (writeFailed || closeFailed) {
    std::fprintf(stderr, "kvelo-tool hls: cannot write '%s'\n", outFile.c_str());
    return kExitFailure;
  }
  // Goes to standard error because standard output may carry the stream itself.
  std::fprintf(stderr, "kvelo-tool hls: %llu bytes\n", static_cast<unsigned long long>(received));
  return received > 0 ? kExitOk : kExitFailure;
}

}  // namespace

KVELO_TOOL_COMMAND("hls", "feed an HLS or RTMP stream through the preprocessor into a file", kUsage,
                   &RunHls);

}  // namespace kvelo::tool
