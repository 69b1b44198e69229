// kvelo-tool unpack: extracts an archive with the program's archive code.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tool/tool_command.h"
#include "util/archive.h"
#include "util/gzip.h"

namespace kvelo::tool {
namespace {

constexpr const char* kUsage =
    "usage: kvelo-tool unpack ARCHIVE DIR\n\n"
    "Extracts a ZIP, RAR or 7-Zip archive into DIR (created when missing) and prints the\n"
    "number of files extracted. A gzip file is decompressed into DIR under its name without\n"
    "\".gz\". Entries that would be written outside DIR are refused.\n\n"
    "Exit status: 0 on success, 1 when the archive cannot be read or is not an archive,\n"
    "64 for bad usage.";

// Decompresses the gzip file into a temporary file beside target and renames it into place,
// so that damaged data leaves the archive and any earlier target as they were.
bool GunzipToFile(const std::string& archive, const std::filesystem::path& target) {
  std::string temp = target.string() + ".part-XXXXXX";
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // The mode a newly created file would get (the temporary file starts as 0600).
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  bool ok;
  {
    std::ifstream in(archive, std::ios::binary);
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    ok = in && out && GunzipStream(in, out);
    out.close();
    ok = ok && !out.fail();
  }
  if (ok) ok = std::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

int RunUnpack(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::fprintf(stderr, "%s\n", kUsage);
    return kExitUsage;
  }
  const std::string& archive = args[0];
  const std::string& folder = args[1];
  if (!std::filesystem::is_regular_file(archive)) {
    std::fprintf(stderr, "kvelo-tool unpack: no such file '%s'\n", archive.c_str());
    return kExitFailure;
  }
  if (ArchiveKind(archive) == kArchiveKindNone) {
    std::FILE* in = std::fopen(archive.c_str(), "rb");
    unsigned char magic[2] = {};
    bool gzip = in && std::fread(magic, 1, 2, in) == 2 && magic[0] == 0x1F && magic[1] == 0x8B;
    if (in) std::fclose(in);
    if (!gzip) {
      std::fprintf(stderr, "kvelo-tool unpack: '%s' is not a ZIP, RAR, 7-Zip or gzip file\n",
                   archive.c_str());
      return kExitFailure;
    }
    std::filesystem::path name = std::filesystem::path(archive).filename();
    if (name.extension() == ".gz") name.replace_extension();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    std::filesystem::path target = std::filesystem::path(folder) / name;
    if (std::filesystem::equivalent(archive, target, error)) {
      std::fprintf(stderr, "kvelo-tool unpack: '%s' would be decompressed over itself\n",
                   archive.c_str());
      return kExitFailure;
    }
    if (!GunzipToFile(archive, target)) {
      std::fprintf(stderr,
                   "kvelo-tool unpack: '%s' is damaged gzip data, or '%s' cannot be written\n",
                   archive.c_str(), target.c_str());
      return kExitFailure;
    }
    std::printf("1\n");
    return kExitOk;
  }
  int result = ExtractArchive(archive, folder, "");
  if (result < 0) {
    std::fprintf(stderr, "kvelo-tool unpack: cannot extract '%s' (code %d)\n", archive.c_str(),
                 result);
    return kExitFailure;
  }
  std::printf("%d\n", result);
  return kExitOk;
}

}  // namespace

KVELO_TOOL_COMMAND("unpack", "extract a ZIP, RAR, 7-Zip or gzip file", kUsage, &RunUnpack);

}  // namespace kvelo::tool
