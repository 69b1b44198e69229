#pragma once
// File and system conveniences. Failures give the neutral result named per function; nothing
// throws. Thread-safe (no shared state besides the cached kernel version, computed once).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvelo {

// The file's bytes (only the first maxBytes when maxBytes > 0); empty when it cannot be read.
std::string ReadFileText(const std::string& path, std::int64_t maxBytes = 0);

// Appends the text (and with newline a CR LF) to the file, creating it when missing.
// Returns false when the file cannot be written.
bool AppendText(const std::string& path, std::string_view text, bool newline = false);

// Writes the bytes to a temporary file in the same folder, flushes it to disk, and renames it
// over path, so that readers see the old or the new content, never a part. Returns false (and
// leaves any existing file untouched) on failure.
bool WriteFileAtomic(const std::string& path, std::string_view bytes);

// The size in bytes; 0 when the file cannot be examined.
std::int64_t FileSize64(const std::string& path);

// Sum of the sizes of the regular files in the folder, with subfolders when recursive
// (symbolic links are not followed). 0 for a missing folder.
std::int64_t DirectorySize(const std::string& path, bool recursive);

// Deletes the folder with everything in it (symbolic links are removed, not followed).
// Returns true when the folder no longer exists.
bool RemoveDirectoryTree(const std::string& path);

// The first folder + name that exists (a '/' is put between them when the folder does not
// end with one); empty when none does.
std::string FirstExistingFile(std::string_view name, const std::vector<std::string>& folders);

// Version text of up to `parts` (1-4) dot-separated numbers: the program's own executable
// (path equal to /proc/self/exe, or empty) has the program version; other files have none
// (empty text). With dropTrailingZeros, a 4-part version ending in .0.0 is cut to two parts
// and one ending in .0 to three.
std::string FileVersionText(const std::string& path, int parts = 4, bool dropTrailingZeros = false);
// The program version as the build gives it ("0.1.0").
std::string ProgramVersionText();
// The kernel's version, two parts ("6.1"), from uname; computed once.
std::string KernelVersionText();

// The file system's identifier for the volume holding path as eight upper-case hexadecimal
// digits; "00000000" when there is none.
std::string VolumeSerialHex(const std::string& rootPath);

// Always false on this build (the Windows compatibility layer check).
bool IsWine();

// The environment variable's value; empty when unset.
std::string EnvironmentValue(const std::string& name);

}  // namespace kvelo
