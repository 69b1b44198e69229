/*
 * Turns playlist text, header blocks and web pages into the addresses a fetch loop needs next, and
 * works out which listed segments are new and how long to pause. A relative address is split into
 * parts, merged with its base and joined again, so segment lines, variants and redirects follow
 * the same rules. ScanPlaylist reads line by line and falls back to a search of the whole text
 * when no playlist header turns up. Its media sequence feeds FilterNewSegments, whose caller must
 * carry lastSeqEnd from one playlist to the next, starting below zero.
 */
#include "net/hls_playlist.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "net/stream_preprocessor.h"
#include "util/case_map.h"
#include "util/text.h"

namespace kvelo {
namespace {

bool IsAbsoluteHttp(std::string_view address) {
  return StartsWithNoCase(address, "http:") || StartsWithNoCase(address, "https:");
}

// The parts of an address: scheme ":" "//" authority path "?" query "#" fragment.
struct ReferenceParts {
  std::string scheme, authority, path, query, fragment;
  // The flags tell an empty part from an absent one, so "a?" keeps its "?" when joined again.
  bool hasScheme = false, hasAuthority = false, hasQuery = false, hasFragment = false;
};

ReferenceParts SplitReference(std::string_view url) {
  ReferenceParts parts;
  std::size_t colon = url.find(':');
  std::size_t stop = url.find_first_of("/?#");
  // A colon ends a scheme only before the first "/", "?" or "#" and after a leading letter:
  // "seg/a:b.ts" has no scheme. The test colon > 0 also makes url[0] valid.
  if (colon != std::string_view::npos && colon > 0 &&
      (stop == std::string_view::npos || colon < stop) &&
      std::isalpha(static_cast<unsigned char>(url[0]))) {
    parts.scheme = std::string(url.substr(0, colon));
    parts.hasScheme = true;
    url.remove_prefix(colon + 1);
  }
  if (url.starts_with("//")) {
    url.remove_prefix(2);
    std::size_t end = url.find_first_of("/?#");
    parts.authority = std::string(url.substr(0, end));
    parts.hasAuthority = true;
    url.remove_prefix(end == std::string_view::npos ? url.size() : end);
  }
  // The fragment is cut off before the query is looked for, because it may hold a "?" itself:
  // "p#a?b" has the fragment "a?b" and no query.
  std::size_t hash = url.find('#');
  if (hash != std::string_view::npos) {
    parts.fragment = std::string(url.substr(hash + 1));
    parts.hasFragment = true;
    url = url.substr(0, hash);
  }
  std::size_t question = url.find('?');
  if (question != std::string_view::npos) {
    parts.query = std::string(url.substr(question + 1));
    parts.hasQuery = true;
    url = url.substr(0, question);
  }
  parts.path = std::string(url);
  return parts;
}

// Moves the path piece by piece from input to output. For "/a/b/../c" the output grows to "/a/b",
// the ".." takes it back to "/a", and the result is "/a/c".
std::string RemoveDotSegments(std::string input) {
  std::string output;
  while (!input.empty()) {
    if (input.starts_with("../")) {
      input.erase(0, 3);
    } else if (input.starts_with("./")) {
      input.erase(0, 2);
    } else if (input.starts_with("/./")) {
      input.erase(0, 2);
    } else if (input == "/.") {
      input = "/";
    } else if (input.starts_with("/../") || input == "/..") {
      input = input == "/.." ? "/" : input.substr(3);
      // Drops the last piece written. With no slash left the output is emptied, so surplus ".."
      // stop at the root: "/../x" gives "/x".
      std::size_t last = output.rfind('/');
      output.erase(last == std::string::npos ? 0 : last);
    } else if (input == "." || input == "..") {
      input.clear();
    } else {
      // The search skips a leading slash; otherwise it would find that slash at 0, move nothing
      // and loop forever.
      std::size_t next = input.find('/', input[0] == '/' ? 1 : 0);
      output += input.substr(0, next);
      input.erase(0, next == std::string::npos ? input.size() : next);
    }
  }
  return output;
}

std::string JoinReference(const ReferenceParts& parts) {
  std::string url;
  if (parts.hasScheme) url += parts.scheme + ":";
  if (parts.hasAuthority) url += "//" + parts.authority;
  url += parts.path;
  if (parts.hasQuery) url += "?" + parts.query;
  if (parts.hasFragment) url += "#" + parts.fragment;
  return url;
}

constexpr std::string_view kHlsPrefix = "hls:";
constexpr std::size_t kLogDisplayLimit = 1022;

}  // namespace

bool IsRtmpAddress(std::string_view address) {
  // The colon is searched from index 4, just after "rtmp", so variants with more letters before it
  // match too.
  std::string lower = AsciiLowerCase(address);
  return lower.starts_with("rtmp") && lower.find(':', 4) != std::string::npos;
}

bool PreprocessorQualifies(std::string_view address) {
  std::string lower = AsciiLowerCase(address);
  if (lower.starts_with(kHlsPrefix) || IsRtmpAddress(lower)) return true;
  // Here the marker may stand anywhere in the address, the query included; a plain web address
  // without it does not qualify.
  if (lower.starts_with("http:") || lower.starts_with("https:"))
    return lower.find(".m3u8") != std::string::npos || lower.find("=m3u8") != std::string::npos;
  return false;
}

std::string PrependLogLine(std::string_view previous, std::string_view line) {
  std::string text(line);
  text += '\r';
  // The new line goes on top and the end is cut, so the oldest text is lost first. A line over the
  // limit is cut itself.
  text += previous.substr(0, kLogDisplayLimit);
  if (text.size() > kLogDisplayLimit) text.resize(kLogDisplayLimit);
  return text;
}

std::string ResolveUrl(const std::string& base, const std::string& reference) {
  ReferenceParts ref = SplitReference(reference);
  if (ref.hasScheme) {
    ref.path = RemoveDotSegments(ref.path);
    return JoinReference(ref);
  }
  ReferenceParts b = SplitReference(base);
  ReferenceParts target;
  target.scheme = b.scheme;
  target.hasScheme = b.hasScheme;
  if (ref.hasAuthority) {
    target.authority = ref.authority;
    target.hasAuthority = true;
    target.path = RemoveDotSegments(ref.path);
    target.query = ref.query;
    target.hasQuery = ref.hasQuery;
  } else {
    target.authority = b.authority;
    target.hasAuthority = b.hasAuthority;
    if (ref.path.empty()) {
      target.path = b.path;
      target.query = ref.hasQuery ? ref.query : b.query;
      target.hasQuery = ref.hasQuery || b.hasQuery;
    } else {
      if (ref.path.starts_with("/")) {
        target.path = RemoveDotSegments(ref.path);
      } else {
        std::string merged;
        if (b.hasAuthority && b.path.empty()) {
          merged = "/" + ref.path;
        } else {
          // The last piece of the base path is replaced: "/a/list.m3u8" and "s.ts" give "/a/s.ts".
          std::size_t slash = b.path.rfind('/');
          merged = (slash == std::string::npos ? "" : b.path.substr(0, slash + 1)) + ref.path;
        }
        target.path = RemoveDotSegments(merged);
      }
      target.query = ref.query;
      target.hasQuery = ref.hasQuery;
    }
  }
  target.fragment = ref.fragment;
  target.hasFragment = ref.hasFragment;
  return JoinReference(target);
}

std::string UrlHostPort(std::string_view url) {
  ReferenceParts parts = SplitReference(url);
  std::string authority = parts.authority;
  std::size_t at = authority.rfind('@');
  // User information before the last "@" is dropped: "u:p@h:80" gives "h:80".
  if (at != std::string::npos) authority.erase(0, at + 1);
  return authority;
}

std::string RedirectTarget(std::string_view headerBlock, const std::string& url) {
  std::string lower = AsciiLowerCase(headerBlock);
  // The line feed in the pattern ties the name to the start of a line, so longer header names
  // ending in "location" do not match.
  std::size_t at = lower.find("\nlocation:");
  if (at == std::string::npos) return {};
  std::size_t colon = headerBlock.find(':', at + 1);
  // Without a carriage return the value runs to the end of the block, as it does for a last header
  // whose line end the caller has cut off.
  std::size_t end = headerBlock.find('\r', colon);
  std::string location =
      TrimChars(headerBlock.substr(colon + 1, end == std::string_view::npos ? std::string_view::npos
                                                                            : end - colon - 1),
                kAsciiWhitespace);
  if (location.empty()) return {};
  return IsAbsoluteHttp(location) ? location : ResolveUrl(url, location);
}

std::string AttributeValue(std::string_view text, std::string_view key) {
  std::string lower = AsciiLowerCase(text);
  std::string wanted = AsciiLowerCase(key) + "=";
  for (std::size_t at = lower.find(wanted); at != std::string::npos;
       at = lower.find(wanted, at + 1)) {
    // Skips a hit inside a longer key: in "AVERAGE-BANDWIDTH=900 BANDWIDTH=1000" the key
    // "bandwidth" yields "1000".
    if (at > 0 && !IsAsciiWhitespace(lower[at - 1])) continue;
    std::size_t begin = at + wanted.size();
    std::string value;
    // A quoted value may contain blanks; without a closing quote it takes the rest of the text.
    if (begin < text.size() && text[begin] == '"') {
      std::size_t close = text.find('"', begin + 1);
      value = std::string(text.substr(
          begin + 1, close == std::string_view::npos ? std::string_view::npos : close - begin - 1));
    } else {
      std::size_t end = begin;
      while (end < text.size() && !IsAsciiWhitespace(text[end])) ++end;
      value = std::string(text.substr(begin, end - begin));
    }
    return value;
  }
  return {};
}

int WaitFromTargetDuration(double seconds) {
  // Rounding to nine decimals first removes binary noise, so that halves are exact before they go
  // to the even neighbour: 10 gives 8.5 and then 8, 30 gives 25.5 and then 26.
  return static_cast<int>(std::nearbyint(std::round(0.85 * seconds * 1e9) / 1e9));
}

int ClampWait(int wait) { return std::clamp(wait, 2, 15); }

// The lower bound of 1 prevents a division by zero. A wait of 2 allows 20 quiet cycles, 15 allows
// 3.
int QuietCycleLimit(int wait) { return static_cast<int>(std::nearbyint(40.0 / std::max(wait, 1))); }

PlaylistScan ScanPlaylist(std::string_view text, const std::string& baseUrl) {
  PlaylistScan scan;
  // The bandwidth of the latest variant tag and the highest so far. Both start at 0, so variants
  // without a bandwidth can still be chosen.
  std::int64_t bwCurrent = 0, bwMax = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view raw =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Advanced before the line is examined, so the continue below cannot repeat a line.
    start = end == std::string_view::npos ? text.size() : end + 1;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    std::string line(raw);
    const std::string upper = AsciiUpperCase(line);
    // Found anywhere in the line and in any case, so a byte order mark in front does not hide it.
    if (upper.find(kM3uHeader) != std::string::npos) scan.sawHeader = true;
    if ((upper.starts_with(kPlaylistTypeTag) &&
         upper.find("VOD", kPlaylistTypeTag.size()) != std::string::npos) ||
        line.starts_with(kEndListTag))
      scan.isVod = true;
    if (line.starts_with(kStreamInfTag)) {
      scan.isMaster = true;
      std::string attributes = line;
      // AttributeValue expects blanks between attributes. Left as it is, the first attribute would
      // follow the tag's colon and be missed.
      std::replace(attributes.begin(), attributes.end(), ':', ' ');
      std::replace(attributes.begin(), attributes.end(), ',', ' ');
      bwCurrent = std::strtoll(AttributeValue(attributes, "bandwidth").c_str(), nullptr, 10);
      if (bwCurrent >= bwMax) bwMax = bwCurrent;
    } else if (line.starts_with(kMediaSequenceTag)) {
      scan.mediaSeq = std::strtoll(line.c_str() + kMediaSequenceTag.size(), nullptr, 10);
    } else if (line.starts_with(kTargetDurationTag)) {
      scan.wait =
          WaitFromTargetDuration(std::strtod(line.c_str() + kTargetDurationTag.size(), nullptr));
    } else if (!line.empty() && line[0] != '#') {
      std::string address = TrimChars(line, kAsciiWhitespace);
      if (address.empty()) continue;
      if (!IsAbsoluteHttp(address)) address = ResolveUrl(baseUrl, address);
      scan.segments.push_back(address);
      // True when the tag before this address reached or tied the maximum. With bandwidths 100,
      // 300, 200 the second address stays chosen; on a tie the later one wins.
      if (scan.isMaster && bwMax == bwCurrent) scan.chosenVariant = address;
      ++scan.segCount;
    }
  }
  // An empty text from a failed fetch comes here too and ends with no segments. For a page, lines
  // collected above are discarded and the embedded address becomes the single entry.
  if (!scan.sawHeader) {
    scan.chosenVariant = FindPlaylistUrlInPage(text, ".m3u8");
    scan.isMaster = !scan.chosenVariant.empty();
    if (scan.isMaster) {
      scan.segments = {scan.chosenVariant};
    } else {
      scan.segments.clear();
    }
    scan.segCount = 0;
  }
  return scan;
}

std::vector<std::string> FilterNewSegments(std::vector<std::string> segments, std::int64_t mediaSeq,
                                           std::int64_t& lastSeqEnd) {
  std::int64_t count = static_cast<std::int64_t>(segments.size());
  // A sequence number near the top of the range (a server may send anything) must not
  // overflow: the end saturates, so a playlist that keeps such a number counts as unchanged.
  std::int64_t end = 0;
  if (mediaSeq >= 0 && __builtin_add_overflow(count, mediaSeq, &end))
    end = std::numeric_limits<std::int64_t>::max();
  // Positive means that many new segments at the end. With lastSeqEnd 105, sequence 102 and 5
  // segments, the end is 107 and the last 2 are kept. The -1 stands for no comparison possible.
  std::int64_t newCount = lastSeqEnd >= 0 && mediaSeq >= 0 ? end - lastSeqEnd : -1;
  // Stored after the difference is taken and before the early return; a playlist without a
  // sequence leaves the old end in place.
  if (mediaSeq >= 0) lastSeqEnd = end;
  if (newCount == 0) return {};
  // A negative difference (the sequence went back) or one larger than the list (some were missed)
  // keeps the whole list.
  if (newCount > 0 && count > newCount) segments.erase(segments.begin(), segments.end() - newCount);
  return segments;
}

std::string FindPlaylistUrlInPage(std::string_view page, std::string_view extension) {
  std::string lower = AsciiLowerCase(page);
  std::string ext = AsciiLowerCase(extension);
  std::size_t p = lower.find(ext);
  if (p == std::string::npos) return {};
  std::size_t q = lower.find(ext + "?");
  std::string query;
  // The query is taken only when the first hit itself is followed by "?", not when some later one
  // is.
  if (q != std::string::npos && p == q) {
    std::size_t from = p + ext.size();
    std::size_t to = page.find_first_of("\"' ", from);
    query = std::string(
        page.substr(from, to == std::string_view::npos ? std::string_view::npos : to - from));
    // Ampersands escaped for HTML or for script strings become plain ones.
    query = ReplaceEachOccurrence(ReplaceEachOccurrence(query, "&amp;", "&"), "\\u0026", "&");
  }
  std::string head(page.substr(0, p + ext.size()));
  std::string headLower = lower.substr(0, p + ext.size());
  std::size_t start = std::string::npos;
  // The marker nearest before the extension wins, so earlier addresses in the page are left out.
  for (const char* marker : {"http:", "https:", "//"}) {
    std::size_t at = headLower.rfind(marker);
    if (at != std::string::npos && (start == std::string::npos || at > start)) start = at;
  }
  if (start == std::string::npos) return {};
  // "https:\/\/" escapes put the last "//"-like marker inside the scheme: step back to it.
  for (const char* scheme : {"https:", "http:"}) {
    std::size_t at = headLower.rfind(scheme, start);
    if (at != std::string::npos && start > at &&
        start - at <= std::string_view(scheme).size() + 2 &&
        headLower.substr(at, start - at).find_first_not_of("htps:\\/") == std::string::npos)
      start = at;
  }
  std::string result = ReplaceEachOccurrence(head.substr(start), "\\/", "/") + query;
  if (start > 0 && page[start - 1] == '=' && result.find('&') != std::string::npos)
    result.resize(result.find('&'));
  if (result.starts_with("//")) result = "http:" + result;
  return result;
}

}  // namespace kvelo
