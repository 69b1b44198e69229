#pragma once
// INI files with private-profile semantics: "[Section]" lines, "key=value" lines, section and
// key names compared case-insensitively (Latin and Cyrillic), the default on a missing key,
// the file created on the first write. Lines the reader does not understand (comments, text
// outside sections) are kept in place by every write; the file's line-break style (CR LF or
// LF) and a leading UTF-8 byte-order mark are kept too. Text is UTF-8; a line that is not
// valid UTF-8 (a file from a build that used the legacy code page) is decoded from the legacy
// code page, and is written back as UTF-8 by the next write.
//
// Values: a read trims blanks and tabs at both ends, drops one pair of matching single or
// double quotation marks around the whole value, and returns at most 4095 characters. A write
// stores the value as one line: CR and LF become blanks (so a value can never add lines).
// Key names pass through EscapeIniKey (empty -> "$empty", "=" -> "%3D", "|" -> "%7C"), and a
// leading "[", ";" or "#" (which would make the line a section header or a comment) is
// stored as "%5B", "%3B" or "%23". A section name ends at the last "]" of its header line.
// When a section or key occurs twice, the first occurrence counts.
//
// Several processes share these files. A write takes an exclusive flock on "<file>.lock"
// (a stable side file: the rename below replaces the settings file's inode), re-reads the
// current file, writes the new content to "<file>.new" in the same folder, fsyncs it and
// renames it into place, then fsyncs the folder. A crash, a kill or a full disk at any
// moment therefore leaves either the old or the new file, never a partial one, and a reader
// (which takes no lock) always sees a whole file.
//
// A write parses the file it read under the lock every time, so it never builds on a stale
// parse and loses another process's change. Reads see every earlier write, also another
// process's: a parse is reused only while the file's identity (device, inode, size,
// modification time in nanoseconds) is unchanged, and only when the file was already older
// than one timestamp tick when it was read (2 s for times in whole seconds, 20 ms for finer
// ones), since a change within the same tick could keep the identity. Writers give every new
// file a modification time later than the file it replaces, so two successive versions never
// share an identity even within one clock tick.
//
// Every function is thread-safe. A missing file reads as all defaults and is never created
// by a read. Writes return false when the file could not be written (missing folder, no
// right, full disk); the previous file is then unchanged.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kvelo {

using IniValues = std::vector<std::pair<std::string, std::string>>;

// The most characters a read returns.
inline constexpr size_t kIniMaxValueChars = 4095;

std::string IniReadText(const std::string& file, std::string_view section, std::string_view key,
                        std::string_view defaultValue);
// The leading decimal number of the value (optionally signed; ParseLeadingInt); the default
// when the key is missing.
int IniReadInt(const std::string& file, std::string_view section, std::string_view key,
               int defaultValue);
// IniReadInt != 0.
bool IniReadBool(const std::string& file, std::string_view section, std::string_view key,
                 bool defaultValue);
// The value, or nullopt when the file, section or key is missing.
std::optional<std::string> IniReadOptional(const std::string& file, std::string_view section,
                                           std::string_view key);
// True when the section holds the key.
bool IniKeyExists(const std::string& file, std::string_view section, std::string_view key);

// Every key of a section in file order, as stored (escaped names), with values read as
// IniReadText reads them. Empty when the file or section is missing.
IniValues IniReadSection(const std::string& file, std::string_view section);
// Names of all sections in file order.
std::vector<std::string> IniSectionNames(const std::string& file);

bool IniWriteText(const std::string& file, std::string_view section, std::string_view key,
                  std::string_view value);
bool IniWriteInt(const std::string& file, std::string_view section, std::string_view key,
                 int value);
// Written as "1" or "0".
bool IniWriteBool(const std::string& file, std::string_view section, std::string_view key,
                  bool value);
// Many keys of one section in one rewrite (existing keys changed in place, new ones added at
// the end of the section in the given order). Keys pass through EscapeIniKey.
bool IniWriteSection(const std::string& file, std::string_view section, const IniValues& values);
// Replaces the whole section by exactly these keys (one rewrite); an empty list erases it.
bool IniReplaceSection(const std::string& file, std::string_view section, const IniValues& values);
// Removes every occurrence of the section with its lines. A missing file stays missing.
bool IniEraseSection(const std::string& file, std::string_view section);
// Removes one key. A missing file stays missing.
bool IniEraseKey(const std::string& file, std::string_view section, std::string_view key);

// The key name as a write stores it in the file (escaped as described above). The escaping
// works character by character, so the stored form of a prefix ending in a non-blank is also
// the start of the stored form of every key that begins with it.
std::string IniStoredKey(std::string_view key);

// Loads the file as lines (without line breaks), lets edit change them, and writes the result
// back under the same lock and atomic rewrite. A missing file is passed as no lines; when
// edit leaves it empty and unchanged nothing is created. Returns false when writing failed.
// The file's lock is held while edit runs: edit must not write INI files itself (a write of
// the same file would wait for the lock forever).
bool IniEditLines(const std::string& file,
                  const std::function<void(std::vector<std::string>& lines)>& edit);

// Drops every cached parse (tests that change files behind the cache's back with equal
// identity; the program never needs it).
void IniForgetCache();

}  // namespace kvelo
