#include "guide/tv_all_converter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "app/app_log.h"
#include "guide/guide_line.h"
#include "guide/xmltv_converter.h"
#include "util/encoding.h"
#include "util/files.h"
#include "util/line_reader.h"
#include "util/md5.h"
#include "util/numbers.h"
#include "util/text.h"

namespace kvelo {

namespace {

// The channel named by a month-name header line, or empty.
std::string HeaderChannel(const std::string& text) {
  if (WildcardMatch(text, "*, ?? *. *") && IsMonthName(TextBetween(text, ", * ", ".")) &&
      IsDigits(TextBetween(text, ", ", " "))) {
    return Trim(TextBetween(text + "$", ", *. ", "$"));
  }
  if (WildcardMatch(text, "*. ?? *. *") && IsMonthName(TextBetween(text, ". * ", ".")) &&
      IsDigits(TextBetween(text, ". ", " "))) {
    return Trim(TextBetween(text + "$", ". *. ", "$"));
  }
  return {};
}

bool WriteWhole(const std::string& path, std::string_view bytes, const char* mode) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

// A line of the input is read up to this many bytes (the rest is cut on a character
// boundary); channel output kept in memory before it is appended to the files; text of the
// channel names kept.
constexpr std::size_t kMaxLineBytes = std::size_t{64} << 10;
constexpr std::size_t kOutputBudget = std::size_t{32} << 20;
constexpr std::size_t kNameBudget = std::size_t{16} << 20;

struct TvAllChannel {
  std::string name;
  std::string file;      // hash + ".pdt"
  std::string buffer;    // output not yet written (it keeps the last line break, see Flush)
  std::size_t size = 0;  // bytes of output so far, written or not
  bool started = false;  // the file exists
};

// The channels of one conversion and their output.
class TvAllOutput {
 public:
  TvAllOutput(std::string folder, std::string stamp, std::size_t maxChannels)
      : folder_(std::move(folder)), stamp_(std::move(stamp)), maxChannels_(maxChannels) {}

  // Makes the channel of that name the current one (null past the limits).
  void Select(const std::string& name) {
    auto it = byName_.find(name);
    if (it != byName_.end()) {
      current_ = &channels_[it->second];
      return;
    }
    if (channels_.size() >= maxChannels_ || nameBytes_ + name.size() > kNameBudget) {
      current_ = nullptr;
      capped_ = true;
      return;
    }
    nameBytes_ += name.size();
    byName_.emplace(name, channels_.size());
    TvAllChannel& c = channels_.emplace_back();
    c.name = name;
    c.file = Md5Hex(name + stamp_) + ".pdt";
    current_ = &c;
  }
  bool HasCurrent() const { return current_ != nullptr; }

  // Appends a line to the current channel; a continuation (six blanks) joins the line before.
  bool Append(std::string_view raw) {
    TvAllChannel& c = *current_;
    const std::size_t before = c.buffer.size();
    if (raw.size() >= 6 && raw.substr(0, 6) == "      " && c.size > 2) {
      if (c.buffer.size() >= 2 && c.buffer.compare(c.buffer.size() - 2, 2, "\r\n") == 0) {
        c.buffer.resize(c.buffer.size() - 2);
      }
      c.buffer += ' ';
      c.buffer += Trim(raw);
    } else {
      c.buffer.append(raw);
    }
    c.buffer += "\r\n";
    c.size = c.size - before + c.buffer.size();
    buffered_ = buffered_ - before + c.buffer.size();
    if (buffered_ > kOutputBudget) return FlushAll(true);
    return true;
  }
  void LineLeftOut() { ++droppedLines_; }

  // Writes what the files lack. Unless final, the last line break of each channel stays in
  // memory: a continuation line may still take it away.
  bool FlushAll(bool keepLastBreak) {
    for (TvAllChannel& c : channels_) {
      if (!Flush(c, keepLastBreak)) return false;
    }
    buffered_ = 0;
    for (const TvAllChannel& c : channels_) buffered_ += c.buffer.size();
    return true;
  }

  // Appends the index lines (one per channel).
  bool WriteIndex(const std::string& indexPath) const {
    std::string lines;
    for (const TvAllChannel& c : channels_)
      lines += Utf8ToAnsiOrKeep(c.name) + "=" + c.file + "\r\n";
    return lines.empty() || WriteWhole(indexPath, lines, "ab");
  }

  int Files() const { return static_cast<int>(channels_.size()); }
  bool Capped() const { return capped_; }
  std::int64_t DroppedLines() const { return droppedLines_; }
  const std::string& Error() const { return error_; }

 private:
  bool Flush(TvAllChannel& c, bool keepLastBreak) {
    if (c.started && c.buffer.empty()) return true;
    std::size_t keep = 0;
    if (keepLastBreak && c.buffer.size() >= 2 &&
        c.buffer.compare(c.buffer.size() - 2, 2, "\r\n") == 0) {
      keep = 2;
    }
    const std::string path = folder_ + "/" + c.file;
    if (!WriteWhole(path, std::string_view(c.buffer).substr(0, c.buffer.size() - keep),
                    c.started ? "ab" : "wb")) {
      error_ = "cannot write " + path;
      return false;
    }
    c.started = true;
    c.buffer.erase(0, c.buffer.size() - keep);
    c.buffer.shrink_to_fit();
    return true;
  }

  const std::string folder_;
  const std::string stamp_;
  const std::size_t maxChannels_;
  std::deque<TvAllChannel> channels_;  // stable addresses for current_
  std::unordered_map<std::string, std::size_t> byName_;
  TvAllChannel* current_ = nullptr;
  std::size_t nameBytes_ = 0;
  std::size_t buffered_ = 0;
  bool capped_ = false;
  std::int64_t droppedLines_ = 0;
  std::string error_;
};

// The line cut before a character that the cut split.
std::string_view CutOnCharacter(std::string_view line) {
  std::size_t end = line.size();
  for (int back = 0;
       end > 0 && back < 3 && (static_cast<unsigned char>(line[end - 1]) & 0xC0) == 0x80; ++back) {
    --end;
  }
  if (end > 0 && (static_cast<unsigned char>(line[end - 1]) & 0xC0) == 0xC0) --end;
  return line.substr(0, end);
}

}  // namespace

TvAllConvertResult ConvertTvAll(const std::string& path, const std::string& guideFolder,
                                const std::string& indexPath, const std::string& stampText,
                                bool writeLog, GuideImportLimits limits) {
  TvAllConvertResult result;
  const auto started = std::chrono::steady_clock::now();
  std::error_code ec;
  LineReader reader(path, kMaxLineBytes);
  if (!std::filesystem::is_regular_file(path, ec) || !reader.ok()) {
    result.error = "cannot read " + path;
    return result;
  }
  std::filesystem::create_directories(guideFolder, ec);
  limits = EffectiveGuideImportLimits(limits);
  const std::string stamp = stampText.empty() ? GuideFileStamp(LocalNow()) : stampText;
  // Each channel has one name: the names limit bounds the channels too.
  TvAllOutput output(guideFolder, stamp,
                     static_cast<std::size_t>(std::min(limits.maxChannels, limits.maxNames)));
  std::string_view raw;
  while (reader.Next(raw)) {
    if (reader.Cut()) raw = CutOnCharacter(raw);
    const std::string converted = Utf8ToAnsiOrKeep(raw);
    const std::string header = HeaderChannel(converted);
    if (!header.empty()) output.Select(header);
    if (!raw.empty() && raw.front() == '@') {
      output.Select(FirstUtf8Chars(raw.substr(1), 256));
    } else if (output.HasCurrent()) {
      if (!output.Append(raw)) {
        result.error = output.Error();
        return result;
      }
    } else if (output.Capped()) {
      output.LineLeftOut();
    }
  }
  if (reader.Failed()) {
    result.error = "cannot read " + path;
    return result;
  }
  if (!output.FlushAll(false)) {
    result.error = output.Error();
    return result;
  }
  if (!output.WriteIndex(indexPath)) {
    result.error = "cannot write " + indexPath;
    return result;
  }
  result.files = output.Files();
  result.droppedLines = output.DroppedLines();
  if (output.Capped()) {
    result.limitNotes.push_back("tv.all channel limit reached: kept the first " +
                                std::to_string(result.files) + " channels, left out " +
                                std::to_string(result.droppedLines) + " lines of later channels");
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  result.logLine = "converted tv.all file \"" + std::filesystem::path(path).filename().string() +
                   "\" into " + std::to_string(result.files) + " files in " +
                   FormatTwoDecimals(seconds) + " sec";
  if (writeLog) {
    AppLog::Write(result.logLine);
    for (const std::string& note : result.limitNotes) AppLog::Write(note);
  }
  result.ok = true;
  return result;
}

}  // namespace kvelo
