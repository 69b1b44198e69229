// kvelo-tool unpack: extracts an archive with the program's archive code.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "tool/tool_command.h"
#include "tool/unpack_limit.h"
#include "util/archive.h"
#include "util/files.h"
#include "util/gzip.h"

namespace kvelo::tool {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage =
    "usage: kvelo-tool unpack ARCHIVE DIR [/pd FOLDER]\n\n"
    "Extracts a ZIP, RAR or 7-Zip archive into DIR (created when missing) and prints the\n"
    "number of files extracted. A gzip file is decompressed into DIR under its name without\n"
    "\".gz\". Entries that would be written outside DIR are refused. Every file is written\n"
    "beside its place and renamed into it when complete. The files written together may hold\n"
    "at most the setting \"unpack-limit-mb\" (of the profile FOLDER with /pd; 4096 without):\n"
    "past it the unpacking stops with an error.\n\n"
    "Exit status: 0 on success, 1 when the archive cannot be read, is not an archive or passes\n"
    "the limit, 64 for bad usage.";

// Prints the message and returns the failure status, so that callers can report and leave with one
// "return Fail(...)".
int Fail(const std::string& message) {
  std::fprintf(stderr, "kvelo-tool unpack: %s\n", message.c_str());
  return kExitFailure;
}

// Reads only the first two bytes. The size check comes first because a file of 0 or 1 bytes has no
// head[1] to compare.
bool StartsWithGzipMagic(const std::string& path) {
  const std::string head = ReadFileText(path, 2);
  return head.size() == 2 && head[0] == '\x1F' && head[1] == '\x8B';
}

// Decompresses the one file a gzip archive holds into folder and returns the exit status.
int Gunzip(const std::string& archive, const std::string& folder, std::int64_t limit) {
  fs::path name = fs::path(archive).filename();
  // Only the last extension goes: "guide.xml.gz" becomes "guide.xml". A gzip file with another
  // ending keeps its full name.
  if (name.extension() == ".gz") name.replace_extension();
  std::error_code error;
  fs::create_directories(folder, error);
  const fs::path target = fs::path(folder) / name;
  // A gzip file without ".gz", unpacked into its own folder, would have itself as the target.
  // equivalent compares the files rather than the path texts, so "./a" and "a" match; a target
  // that does not exist yet gives false and the work goes on.
  if (fs::equivalent(archive, target, error))
    return Fail("'" + archive + "' would be decompressed over itself");
  const GunzipStatus status = GunzipFile(archive, target.string(), limit);
  if (status == GunzipStatus::kCannotWrite)
    return Fail("'" + target.string() + "' cannot be written");
  if (status != GunzipStatus::kOk)
    return Fail("'" + archive + "' " + GunzipStatusText(status, limit));
  // Same output form as for the other archives, where the number of extracted files is printed.
  std::printf("1\n");
  return kExitOk;
}

int RunUnpack(const std::vector<std::string>& arguments) {
  // A copy, because TakeUnpackLimit removes the switch from the vector it is given.
  std::vector<std::string> args = arguments;
  const UnpackLimit limit = TakeUnpackLimit(args);
  // Checked before limit.error, so a wrong argument count gives the usage status even when the
  // profile also failed.
  if (args.size() != 2) {
    std::fprintf(stderr, "%s\n", kUsage);
    return kExitUsage;
  }
  if (!limit.error.empty()) return Fail(limit.error);
  const std::string& archive = args[0];
  const std::string& folder = args[1];
  std::error_code error;
  const fs::file_status status = fs::status(archive, error);
  // A missing file is let through to the next check, which has a plainer message for it; other
  // errors, such as a denied folder, are reported with the system's text.
  if (error && error != std::errc::no_such_file_or_directory)
    return Fail("cannot examine '" + archive + "': " + error.message());
  if (!fs::is_regular_file(status)) return Fail("no such file '" + archive + "'");
  // The gzip check runs only when ArchiveKind recognises nothing.
  if (ArchiveKind(archive) == kArchiveKindNone) {
    if (!StartsWithGzipMagic(archive))
      return Fail("'" + archive + "' is not a ZIP, RAR, 7-Zip or gzip file");
    return Gunzip(archive, folder, limit.bytes);
  }
  // A result of 0 or more is the number of files; negative values are error codes. The size limit
  // is tested first so that its message can give the limit in bytes.
  const int result = ExtractArchive(archive, folder, "", limit.bytes);
  if (result == kUnzipSizeLimit)
    return Fail("'" + archive + "': the extracted files would pass the limit of " +
                std::to_string(limit.bytes) + " bytes; extraction stopped");
  if (result < 0)
    return Fail("cannot extract '" + archive + "': " + ExtractResultText(result) + " (code " +
                std::to_string(result) + ")");
  std::printf("%d\n", result);
  return kExitOk;
}

}  // namespace

KVELO_TOOL_COMMAND("unpack", "extract a ZIP, RAR, 7-Zip or gzip file", kUsage, &RunUnpack);

}  // namespace kvelo::tool
