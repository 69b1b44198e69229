#pragma once
// Conversion of a multi-channel TV.ALL text guide into per-channel text guides of the guide
// folder (hash.pdt, hash = MD5 of channel name + stamp) and lines of the name index.
// Thread-safe in the same sense as ConvertXmltv.
#include <cstdint>
#include <string>
#include <vector>

#include "guide/guide_limits.h"

namespace kvelo {

struct TvAllConvertResult {
  bool ok = false;
  int files = 0;
  std::string error;
  std::string logLine;  // "converted tv.all file ..."
  // Lines of channels past the channel limit, and the log line that says so.
  std::int64_t droppedLines = 0;
  std::vector<std::string> limitNotes;
};

// Converts path into guideFolder (created when missing), appending to indexPath. stamp empty:
// the current DateTime as decimal text. A file without any channel header gives 0 files (ok).
// The file is read a line at a time (a line is read up to 64 KiB, cut on a character
// boundary) and channel output is written out past a budget, so memory stays bounded;
// channels past the limits (unset: the key table's defaults) are left out with their lines.
TvAllConvertResult ConvertTvAll(const std::string& path, const std::string& guideFolder,
                                const std::string& indexPath, const std::string& stamp = {},
                                bool writeLog = true, GuideImportLimits limits = {});

}  // namespace kvelo
