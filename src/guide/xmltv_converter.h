#pragma once
// Conversion of one XMLTV file into per-channel text guides of the guide folder and lines of
// its name index (".index").
//
// The converter needs no XML parser. It cuts the file into tag and text segments at every '<'
// and '>', pairs the n-th opening tag of a name with the n-th closing tag of that name, and
// matches titles, descriptions and display names to programmes and channels by their byte
// positions. Those matching rules need the element positions only in document order, so they
// are applied while the file is scanned: memory stays bounded on any input (queues of
// unmatched tags spill to a temporary file, per-channel output spills to its file past a
// budget, pages of the mapped input behind the scan are released) and the result is the same
// as building the whole position map first. Hostile sizes are cut: an output line reads at
// most 64 KiB of title and descriptions (cut on a character boundary), attributes are looked
// for in the first 64 KiB of a tag, display names over 4 KiB are skipped, and the channel and
// name limits (guide_limits.h) bound what is kept for the index.
//
// Output file per channel: MD5(id + stamp) + ".pdt", one line per programme: the start
// attribute as written, a blank, the title (with ". " and the descriptions), CR LF; bytes as
// they came from the XMLTV file. Index lines: name "=" file name, CR LF.
//
// Thread-safe: calls on different files and folders may run side by side; two conversions
// into the same index file at the same time interleave their appends.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "guide/guide_limits.h"

namespace kvelo {

struct XmltvConvertOptions {
  // The stamp that makes file names of different conversions differ. Empty: the current
  // DateTime written as a decimal number (the normal case; tests give a fixed one).
  std::string stamp;
  // Checked while scanning; when it becomes true the conversion stops, writes nothing more
  // and reports stopped (files written so far stay: callers convert into a staging folder).
  const std::atomic<bool>* stop = nullptr;
  // Per-channel output kept in memory before it is appended to the channel files.
  std::size_t outputBudgetBytes = std::size_t{32} << 20;
  // Entries of each queue of unmatched tags kept in memory before the rest spills to disk.
  std::size_t queueMemoryEntries = std::size_t{1} << 16;
  // Write the "converted xmltv file ..." line (and "xml map NOT valid!") to the log.
  bool writeLog = true;
  // Channels and names taken from the file (unset: the key table's defaults). Channels past
  // the limit, in order of their first programme, are left out with their programmes; the
  // index gets every kept channel's id and then display names in document order while the
  // names limit allows.
  GuideImportLimits limits;
};

struct XmltvConvertResult {
  bool ok = false;       // the file was read and every output written
  bool stopped = false;  // the stop flag ended the conversion
  bool mapValid = true;  // every tag name had as many opening as closing tags
  std::int64_t programmes = 0;
  int files = 0;  // output channels (one ".pdt" file each)
  std::int64_t indexLines = 0;
  std::string error;    // why ok is false (file not readable, folder not writable)
  std::string logLine;  // the "converted xmltv file ..." line
  // What the limits left out, and the log lines that say so (empty when nothing was).
  std::int64_t droppedProgrammes = 0;
  std::int64_t droppedNames = 0;
  std::vector<std::string> limitNotes;
};

// Converts xmlPath into guideFolder (created when missing) and appends the index lines to
// indexPath. A file without programme or title elements converts to nothing (ok, 0 files).
// Fails (ok false, error set) when the input cannot be read or an output cannot be written.
XmltvConvertResult ConvertXmltv(const std::string& xmlPath, const std::string& guideFolder,
                                const std::string& indexPath,
                                const XmltvConvertOptions& options = {});

// The converter's fast forms of the general text helpers, exposed for tests that check them
// against those helpers. XmltvCleanTitle: the title joined with its descriptions by ". ",
// then DecodeXmlEntities, line breaks to blanks, runs of blanks to one, trimmed.
// XmltvCollapseBlanks: the same without decoding, for one text.
std::string XmltvCleanTitle(std::string_view title, const std::vector<std::string_view>& descs);
std::string XmltvCollapseBlanks(std::string_view text);
// TagAttribute for an ASCII attribute name given in lower case.
std::string XmltvTagAttribute(std::string_view tag, std::string_view lowerName);

// The stamp text of a DateTime as converters write it into file names ("739603.561234568").
std::string GuideFileStamp(double dateTime);

}  // namespace kvelo
