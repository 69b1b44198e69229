// kvelo-tool fetch: one HttpRequest from the command line.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tool/tool_command.h"
#include "util/http_client.h"

namespace kvelo::tool {
namespace {

constexpr const char* kUsage =
    "usage: kvelo-tool fetch URL [-o FILE] [--head | --geti] [-H \"Name: value\"]...\n"
    "                        [--timeout S] [--post DATA]\n\n"
    "Sends one request through the program's HTTP client and prints the result (with -o,\n"
    "writes the body to FILE instead). --head prints only the response header block,\n"
    "--geti the header block followed by the body; neither follows redirects. -H adds a\n"
    "request header line (repeatable), --timeout sets the receive time-out in seconds\n"
    "(default 30), --post sends DATA as the body of a POST.\n\n"
    "Exit status: 0 when something was received, 1 for the empty result, 64 for bad usage.";

int RunFetch(const std::vector<std::string>& args) {
  std::string url, outFile, method, headers, body;
  int timeout = kProcessDefaultTimeout;
  bool post = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    bool hasValue = i + 1 < args.size();
    if (arg == "-o" && hasValue) {
      outFile = args[++i];
    } else if (arg == "--head" || arg == "--geti") {
      if (!method.empty()) {
        std::fprintf(stderr, "kvelo-tool fetch: --head and --geti exclude each other\n");
        return kExitUsage;
      }
      method = arg == "--head" ? std::string(kMethodHead) : std::string(kMethodGetWithHeaders);
    } else if (arg == "-H" && hasValue) {
      if (!headers.empty()) headers += "\r\n";
      headers += args[++i];
    } else if (arg == "--timeout" && hasValue) {
      char* end = nullptr;
      long value = std::strtol(args[++i].c_str(), &end, 10);
      if (!end || *end || value < 0 || value > 86400) {
        std::fprintf(stderr, "kvelo-tool fetch: bad --timeout '%s'\n", args[i].c_str());
        return kExitUsage;
      }
      timeout = static_cast<int>(value);
    } else if (arg == "--post" && hasValue) {
      body = args[++i];
      post = true;
    } else if (!arg.empty() && arg[0] != '-' && url.empty()) {
      url = arg;
    } else {
      std::fprintf(stderr, "kvelo-tool fetch: unexpected argument '%s'\n\n%s\n", arg.c_str(),
                   kUsage);
      return kExitUsage;
    }
  }
  if (url.empty()) {
    std::fprintf(stderr, "%s\n", kUsage);
    return kExitUsage;
  }
  if (post && !method.empty()) {
    std::fprintf(stderr, "kvelo-tool fetch: --post cannot be combined with --head or --geti\n");
    return kExitUsage;
  }
  if (!outFile.empty() && method == kMethodHead) {
    std::fprintf(stderr, "kvelo-tool fetch: -o cannot be combined with --head\n");
    return kExitUsage;
  }
  if (post) method = "POST";

  HttpResponseInfo info;
  HttpRequestOptions options;
  options.info = &info;
  std::string result;
  if (!outFile.empty() && method.empty()) {
    result = HttpRequest(url, FileMethod(outFile), headers, kProcessDefaultProxy,
                         kProcessDefaultAccess, timeout, body, options);
  } else {
    result = HttpRequest(url, method, headers, kProcessDefaultProxy, kProcessDefaultAccess, timeout,
                         body, options);
    if (!outFile.empty() && !result.empty()) {
      std::FILE* out = std::fopen(outFile.c_str(), "wb");
      if (!out || std::fwrite(result.data(), 1, result.size(), out) != result.size()) {
        std::fprintf(stderr, "kvelo-tool fetch: cannot write '%s'\n", outFile.c_str());
        if (out) std::fclose(out);
        return kExitFailure;
      }
      std::fclose(out);
    } else if (!result.empty()) {
      std::fwrite(result.data(), 1, result.size(), stdout);
    }
  }
  const bool fileMode = !outFile.empty() && method.empty();
  if (fileMode && info.gotData && !info.fileWritten) {
    std::fprintf(stderr, "kvelo-tool fetch: cannot write '%s'\n", outFile.c_str());
    return kExitFailure;
  }
  bool received = !result.empty() || (fileMode && info.fileWritten);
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
