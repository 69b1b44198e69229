#include "guide/tv_all_converter.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "app/app_log.h"
#include "guide/guide_line.h"
#include "guide/xmltv_converter.h"
#include "util/encoding.h"
#include "util/files.h"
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

bool WriteWhole(const std::string& path, const std::string& bytes, const char* mode) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

}  // namespace

TvAllConvertResult ConvertTvAll(const std::string& path, const std::string& guideFolder,
                                const std::string& indexPath, const std::string& stampText,
                                bool writeLog) {
  TvAllConvertResult result;
  const auto started = std::chrono::steady_clock::now();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    result.error = "cannot read " + path;
    return result;
  }
  const std::string text = NormalizeLineBreaks(ReadFileText(path));

  std::vector<std::string> names;
  std::vector<std::string> buffers;
  std::unordered_map<std::string, std::size_t> byName;
  std::size_t current = std::string::npos;
  auto select = [&](const std::string& name) {
    auto it = byName.find(name);
    if (it == byName.end()) {
      it = byName.emplace(name, names.size()).first;
      names.push_back(name);
      buffers.emplace_back();
    }
    current = it->second;
  };

  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view raw(text.data() + pos, end - pos);
    const std::size_t next = end + 2;
    if (!(end == text.size() && raw.empty())) {
      const std::string converted = Utf8ToAnsiOrKeep(raw);
      const std::string header = HeaderChannel(converted);
      if (!header.empty()) select(header);
      if (!raw.empty() && raw.front() == '@') {
        select(FirstUtf8Chars(raw.substr(1), 256));
      } else if (current != std::string::npos) {
        std::string& buffer = buffers[current];
        if (raw.size() >= 6 && raw.substr(0, 6) == "      " && buffer.size() > 2) {
          if (buffer.size() >= 2 && buffer.compare(buffer.size() - 2, 2, "\r\n") == 0) {
            buffer.resize(buffer.size() - 2);
          }
          buffer += ' ';
          buffer += Trim(raw);
        } else {
          buffer.append(raw);
        }
        buffer += "\r\n";
      }
    }
    if (end == text.size()) break;
    pos = next;
  }

  std::filesystem::create_directories(guideFolder, ec);
  const std::string stamp = stampText.empty() ? GuideFileStamp(LocalNow()) : stampText;
  std::string lines;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string file = Md5Hex(names[i] + stamp) + ".pdt";
    if (!WriteWhole(guideFolder + "/" + file, buffers[i], "wb")) {
      result.error = "cannot write " + guideFolder + "/" + file;
      return result;
    }
    lines += Utf8ToAnsiOrKeep(names[i]) + "=" + file + "\r\n";
  }
  if (!lines.empty() && !WriteWhole(indexPath, lines, "ab")) {
    result.error = "cannot write " + indexPath;
    return result;
  }
  result.files = static_cast<int>(names.size());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  result.logLine = "converted tv.all file \"" + std::filesystem::path(path).filename().string() +
                   "\" into " + std::to_string(result.files) + " files in " +
                   FormatTwoDecimals(seconds) + " sec";
  if (writeLog) AppLog::Write(result.logLine);
  result.ok = true;
  return result;
}

}  // namespace kvelo
