#pragma once
// Archives: recognising ZIP, RAR and 7-Zip files and extracting them in-process (libarchive).
// All functions run on the calling thread and never throw. Every extracted path stays inside
// the target folder: entries named with an absolute path or ".." are refused, links and
// special files are not created, and existing links are not followed. Each file is written
// to a temporary file beside it and renamed into place when its entry is complete, so a
// damaged entry, a failure or the byte limit never leaves a half-written file in place.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/files.h"

namespace kvelo {

// Kinds, from the first four bytes of a file.
constexpr int kArchiveKindNone = 0;  // anything else, a missing file or a read error
constexpr int kArchiveKindZip = 1;   // "PK" 3 4
constexpr int kArchiveKindRar = 2;   // "Rar!"
constexpr int kArchiveKind7z = 3;    // "7z" BC AF

// Result codes of UnzipFiles and ExtractArchive (negative; a count otherwise).
constexpr int kUnzipCrcMismatch = -1;        // per entry: the output was deleted
constexpr int kUnzipCannotCreate = -2;       // per entry: the output file cannot be created
constexpr int kUnzipReadError = -4;          // reading the archive failed: extraction stops
constexpr int kUnzipUnsupportedMethod = -6;  // per entry: compression method not supported
constexpr int kUnzipEncrypted = -7;          // per entry: encrypted entries are skipped
constexpr int kUnzipBusy = -8;               // another extraction is running in the process
constexpr int kUnzipDamagedDirectory = -9;   // the entry list cannot be read: stops
constexpr int kUnzipCannotOpen = -11;        // the archive cannot be opened
constexpr int kUnzipSizeLimit = -20;         // the files would pass the byte limit: stops
constexpr int kUnzipMissingArgument = -500;  // missing archive name or target folder

// The kind of the file at path (see the constants above). Thread-safe.
int ArchiveKind(const std::string& path);

// True when RAR or 7-Zip archives can be extracted (the in-process reader supports them).
// Thread-safe.
bool ExternalExtractorAvailable();

// Extracts the entries whose names match mask (wildcard, case-insensitive; empty: all;
// callers use "*.*") into targetFolder, creating folders as needed and overwriting files.
// ZIP goes to UnzipFiles; RAR and 7-Zip are read the same way in-process; any other file is
// left alone (result 0). Returns the number of files extracted or a negative result code.
// maxBytes caps the bytes all extracted files together may hold (negative: no cap): the entry
// that would pass it is dropped, the extraction stops and kUnzipSizeLimit is returned (the
// files completed before it stay). Thread-safe.
int ExtractArchive(const std::string& archive, const std::string& targetFolder,
                   const std::string& mask, std::int64_t maxBytes = kDefaultUnpackLimitBytes);

// Extracts a ZIP archive. Per entry: a folder entry creates the folder; an encrypted entry is
// skipped; a CRC mismatch or another damaged entry deletes that output and goes on; the file
// gets the entry's date and, when the entry is read-only, stays read-only. Names are UTF-8
// when they are valid UTF-8, else DOS code page 866. Returns the number of files extracted,
// or a negative result code when the archive cannot be read (kUnzipBusy while another
// UnzipFiles runs, unless that one started more than 30 seconds ago). maxBytes as for
// ExtractArchive. Thread-safe.
int UnzipFiles(const std::string& archive, const std::string& targetFolder, const std::string& mask,
               std::int64_t maxBytes = kDefaultUnpackLimitBytes);

// The user's words for a negative result code (English, for the log and the command line).
std::string ExtractResultText(int result);

// An entry name as stored (bytes) in internal text: kept when it is valid UTF-8 without
// control characters, decoded from code page 866 otherwise. Thread-safe.
std::string DecodeArchiveEntryName(std::string_view raw);

// The relative path an entry may be written to, '\' read as '/', "." and empty parts dropped,
// a trailing '/' kept for folders; nothing for a name that would leave the target folder
// (absolute, a drive letter, a ".." part), that holds a NUL, or that names nothing.
// Thread-safe.
std::optional<std::string> SafeArchiveEntryPath(std::string_view name);

}  // namespace kvelo
