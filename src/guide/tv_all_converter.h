#pragma once
// Conversion of a multi-channel TV.ALL text guide into per-channel text guides of the guide
// folder (hash.pdt, hash = MD5 of channel name + stamp) and lines of the name index.
// Thread-safe in the same sense as ConvertXmltv.
#include <string>

namespace kvelo {

struct TvAllConvertResult {
  bool ok = false;
  int files = 0;
  std::string error;
  std::string logLine;  // "converted tv.all file ..."
};

// Converts path into guideFolder (created when missing), appending to indexPath. stamp empty:
// the current DateTime as decimal text. A file without any channel header gives 0 files (ok).
TvAllConvertResult ConvertTvAll(const std::string& path, const std::string& guideFolder,
                                const std::string& indexPath, const std::string& stamp = {},
                                bool writeLog = true);

}  // namespace kvelo
