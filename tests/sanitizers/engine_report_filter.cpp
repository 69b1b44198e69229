// Linked into every executable of the sanitizer build (KVELO_SANITIZE). The media engine's
// own plug-ins free with free() some blocks they allocated with operator new; the address
// checker reports that as an allocator mismatch, and its suppression file cannot silence
// that kind of report. The run therefore goes on after a report (halt_on_error=0, set by
// scripts/test-sanitized) and this filter decides: an allocator mismatch whose allocating
// and freeing frames both lie in a library named in the file that KVELO_ENGINE_LIBRARIES
// names (engine_libraries.txt) is the engine's and is let through; every other report ends the process at once, as a halting run would.
// Reports from instrumented code of ours always halt, whatever the options say.
#include <sanitizer/asan_interface.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& EngineLibraries() {
  static std::vector<std::string> libraries = [] {
    std::vector<std::string> names;
    const char* file = std::getenv("KVELO_ENGINE_LIBRARIES");
    std::ifstream in(file ? file : "");
    for (std::string line; std::getline(in, line);)
      if (!line.empty() && line[0] != '#') names.push_back("/" + line + "+");
    return names;
  }();
  return libraries;
}

bool InEngineLibrary(const std::string& frame) {
  for (const std::string& library : EngineLibraries())
    if (frame.find(library) != std::string::npos) return true;
  return false;
}

// The first caller frame ("#1") of the report's first two stacks: in an allocator mismatch,
// the freeing and the allocating call (the stacks after them say where threads began).
std::vector<std::string> CallerFrames(const char* report) {
  std::vector<std::string> frames;
  for (const char* line = report; line && *line && frames.size() < 2;) {
    const char* end = std::strchr(line, '\n');
    std::string text(line, end ? static_cast<size_t>(end - line) : std::strlen(line));
    if (text.find("    #1 ") == 0) frames.push_back(text);
    line = end ? end + 1 : nullptr;
  }
  return frames;
}

void FilterReport(const char* report) {
  if (std::strstr(report, "ERROR: AddressSanitizer: alloc-dealloc-mismatch")) {
    std::vector<std::string> frames = CallerFrames(report);
    bool engine = frames.size() == 2;
    for (const std::string& frame : frames) engine = engine && InEngineLibrary(frame);
    if (engine) return;
  }
  static const char kStop[] = "sanitizer report of ours: stopping\n";
  ssize_t written = ::write(2, kStop, sizeof kStop - 1);
  (void)written;
  std::abort();
}

__attribute__((constructor)) void InstallReportFilter() {
  __asan_set_error_report_callback(FilterReport);
}

}  // namespace
