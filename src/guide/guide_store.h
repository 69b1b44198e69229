#pragma once
// The guide store: one folder of per-channel guide files (JTV pairs name.ndx + name.pdt,
// text guides name.txt, converted text guides hash.pdt found through the name index
// ".index"), the programme lists read from them, and the cache of those lists.
//
// Threads: every public function is thread-safe. The cache, the index list and the name list
// are guarded by one lock; files are read outside it, so a slow disk never blocks another
// reader's cache hit. Two threads asking for the same uncached guide may both read it; the
// first list stored wins. A list read while the cache or the index is cleared (the folder
// changed under the reader) is returned but not stored, so it cannot outlive the change.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "guide/guide_limits.h"
#include "util/date_time.h"

namespace kvelo {

// One programme: its start as read from the file (before any shift) and its cleaned title,
// possibly followed by ". " and a description.
struct TProg {
  DateTime start = 0;
  std::string title;
};

// A programme list: entry 0 is a header (start 0, title = cache key), entries 1...n the
// programmes in file order, and the last entry the terminator ("-", last start + 8 hours).
// Lists are immutable once built and shared by the cache and its readers. Null means "no
// guide".
using ProgrammeList = std::shared_ptr<const std::vector<TProg>>;

// The fields of a channel that the guide look-up needs.
struct GuideChannel {
  int index = 0;           // position in the channel list (0 = the file-or-stream entry)
  std::string name;        // display name
  std::string guideId;     // GuideId of its settings (field 15); "?" = no guide
  std::string guideShift;  // GuideShift of its settings (field 16), hours as text
  std::string mrl;         // address (archive templates use it)
  int archiveDepth = 0;    // "tvrec-depth" in hours
};

struct ChannelGuide {
  ProgrammeList list;  // null: no guide
  int shiftHours = 0;  // channel shift + common shift
};

// File names of the folder.
inline constexpr std::string_view kGuideIndexFileName = ".index";
inline constexpr std::string_view kCacheDirTagFileName = "cachedir.tag";
inline constexpr std::string_view kCacheDirTagText = "Signature: 8a477f597d28d172789f06886806bc55";
// The text shown for a title record that cannot be read, and for an empty guide list.
inline constexpr std::string_view kNoInformationText = "Нет информации";

// A title cleaned for display: entities decoded, trimmed, one pair of enclosing double quotes
// removed (when longer than 5 characters and no third quote), an all-capitals title longer
// than 15 characters lower-cased, and a title longer than 1000 characters cut to 997 + "...".
// Lengths count characters. Thread-safe.
std::string CleanProgrammeTitle(std::string_view text);

// Reads a JTV pair into `out` (appending programmes). Stops at the first record that cannot
// be read; what was read is kept. Returns the number of programmes appended.
std::size_t ReadJtvPair(const std::string& ndxPath, const std::string& pdtPath,
                        std::vector<TProg>& out);
// Reads a text guide (any dialect of the text reader) into `out`. Returns the number of
// programmes appended; a missing or unreadable file gives 0.
std::size_t ReadTextGuide(const std::string& path, std::vector<TProg>& out);

// Converts a single loose XMLTV file ("*.xml" whose first 5120 bytes name a display-name or
// programme element) and a single loose TV.ALL file ("*.txt") lying in the folder, each
// deleted after conversion, within the limits. Used after archive extraction and at start-up.
// Thread-safe for different folders. Gives the log lines of the limits the conversions
// reached.
std::vector<std::string> ConvertLooseGuides(const std::string& folder,
                                            GuideImportLimits limits = {});

class GuideStore {
 public:
  // folder: the guide folder, without a trailing "/". Nothing is read until asked. limits:
  // what a loose guide's conversion takes, and at most how many names of the index are
  // loaded (unset: the key table's defaults).
  explicit GuideStore(std::string folder, GuideImportLimits limits = {});

  const std::string& Folder() const { return folder_; }
  std::string IndexPath() const { return folder_ + "/" + std::string(kGuideIndexFileName); }

  // The programme list of a guide name (cached, also when none). byChannelName marks a name
  // taken from the channel's display name: then "Name (City)" and "Name HD" are tried too.
  ProgrammeList LoadGuide(const std::string& name, bool byChannelName);

  // The guide of a channel: its GuideId, else (for index > 0) its display name; "?" = none.
  // The shift is the channel's GuideShift plus commonShiftHours.
  ChannelGuide GuideForChannel(const GuideChannel& channel, int commonShiftHours);

  // Optionally converts a single loose XMLTV or TV.ALL file of the folder first (and deletes
  // it), then loads the index list and rebuilds the sorted list of guide names: base names of
  // the ".ndx" and ".txt" files and the names of the index lines. The index is read a line
  // at a time; lines past the names limit (or past 16 MiB of names) are left out, and the log
  // says so.
  void RebuildGuideNames(bool convertLoose);
  // The names offered to the user (a copy).
  std::vector<std::string> GuideNames() const;
  std::size_t GuideNameCount() const;
  const GuideImportLimits& Limits() const { return limits_; }

  // Empties the programme-list cache.
  void ClearGuideCache();
  // Forgets the index list (the folder was emptied).
  void ClearIndexList();

  // Number of cached keys (for tests and statistics).
  std::size_t CachedCount() const;

 private:
  // Reads the candidate files of one spelling; false when none exists.
  bool ReadSpelling(const std::string& spelling, std::vector<TProg>& out) const;
  std::string IndexFileFor(const std::string& spelling) const;
  // Path of a file of the folder found ignoring case (guides come from systems whose file
  // names ignore case); empty when there is none.
  std::string FolderFile(const std::string& fileName) const;

  const std::string folder_;
  const GuideImportLimits limits_;
  mutable std::mutex lock_;
  // guarded by lock_
  std::unordered_map<std::string, ProgrammeList> cache_;
  // lower-cased name -> the first file named for it (an entry of indexFiles_)
  std::unordered_map<std::string, std::uint32_t> index_;
  std::vector<std::string> indexFiles_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::string> files_;  // lower-cased file name -> file name
  bool listed_ = false;                                 // files_ holds the folder's listing
  std::uint64_t generation_ = 0;  // counts the clearings of the cache and the index
};

}  // namespace kvelo
