/*
 * Turns start at log-in on and off through a desktop entry in the user's autostart folder, and
 * reports its state from that same entry. Nothing is cached: the check and the switch both derive
 * the file path from the executable and build the expected command with the same function. The
 * check compares that text with what the file stores, so a change to the escaping makes entries
 * already on disk count as off wherever it alters their text.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/autostart.h"
#include "util/case_map.h"
#include "util/files.h"

namespace kvelo {
namespace fs = std::filesystem;

namespace {

// Shared by the writer and the reader, so that the key written is the key searched for.
constexpr const char* kExecKey = "Exec=";

// The value of the first Exec key in the [Desktop Entry] group, as stored.
std::string ReadExec(const fs::path& file) {
  // A file that cannot be opened makes the first getline fail, so the result is empty, which never
  // equals a built command.
  std::ifstream in(file, std::ios::binary);
  std::string line;
  bool inEntryGroup = false;
  while (std::getline(in, line)) {
    // getline strips only the line feed; without this a file with CR LF endings would keep a CR in
    // the value and never match.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      // Any other group header switches this off again, so an Exec key of a later group, such as a
      // desktop action, is ignored.
      inEntryGroup = line == "[Desktop Entry]";
      continue;
    }
    if (inEntryGroup && line.starts_with(kExecKey)) return line.substr(std::strlen(kExecKey));
  }
  return {};
}

}  // namespace

fs::path AutostartFile(const fs::path& executable) {
  fs::path configHome;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // A relative XDG_CONFIG_HOME is treated as unset and falls through to HOME.
  if (xdg && *xdg && fs::path(xdg).is_absolute()) {
    configHome = xdg;
  } else if (home && *home) {
    configHome = fs::path(home) / ".config";
  } else {
    return {};
  }
  // stem() drops the folder and the last extension, so executables of the same stem in different
  // folders share one entry, and the last one switched on owns it.
  return configHome / "autostart" / (executable.stem().string() + ".desktop");
}

std::string AutostartExec(const fs::path& executable) {
  // Inside a quoted Exec argument '"', '`', '$' and '\' are escaped with a backslash, and
  // the string rules of the file escape that backslash once more (so a literal backslash is
  // four); '%' starts a field code, so it is doubled.
  std::string quoted = "\"";
  for (char c : executable.string()) {
    switch (c) {
      case '"':
      case '`':
      case '$':
        // Two backslashes reach the file: /opt/a$b is stored as /opt/a\\$b.
        quoted += "\\\\";
        quoted += c;
        break;
      case '\\':
        quoted += "\\\\\\\\";
        break;
      case '%':
        quoted += "%%";
        break;
      default:
        quoted += c;
    }
  }
  quoted += "\"";
  return quoted + " /agent";
}

bool AutostartEnabled(const fs::path& executable) {
  fs::path file = AutostartFile(executable);
  std::error_code ignored;
  if (file.empty() || !fs::is_regular_file(file, ignored)) return false;
  // ASCII case folding is enough here: the texts compared are paths this program wrote.
  return AsciiLowerCase(ReadExec(file)) == AsciiLowerCase(AutostartExec(executable));
}

bool SetAutostart(const fs::path& executable, bool enabled, std::string* error) {
  fs::path file = AutostartFile(executable);
  if (file.empty()) {
    if (error) *error = "neither XDG_CONFIG_HOME nor HOME is set";
    return false;
  }
  std::error_code code;
  if (!enabled) {
    // Removing a missing file sets no error code, so switching off twice succeeds.
    fs::remove(file, code);
    if (code) {
      if (error) *error = "cannot delete " + file.string() + ": " + code.message();
      return false;
    }
    return true;
  }
  fs::create_directories(file.parent_path(), code);
  if (code) {
    if (error) *error = "cannot create " + file.parent_path().string() + ": " + code.message();
    return false;
  }
  std::ostringstream entry;
  entry << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=Kvelo Player\n"
        << "Comment=Keeps the scheduler and the remote control running\n"
        << kExecKey << AutostartExec(executable) << "\n"
        << "Terminal=false\n"
        << "NoDisplay=true\n"
        << "X-GNOME-Autostart-enabled=true\n";
  AtomicFileWriter writer;
  AtomicFileWriter::Options options;
  options.mode = 0644;
  if (!writer.Open(file.string(), options)) {
    if (error)
      *error =
          "cannot write in " + file.parent_path().string() + ": " + std::strerror(writer.Error());
    return false;
  }
  // A failed Write skips Commit, so incomplete text is not put in place.
  if (!writer.Write(entry.str()) || !writer.Commit()) {
    if (error) *error = "cannot write " + file.string() + ": " + std::strerror(writer.Error());
    return false;
  }
  return true;
}

}  // namespace kvelo
