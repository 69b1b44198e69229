#include "channels/m3u_parser.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "channels/channel.h"
#include "channels/m3u_tokens.h"
#include "util/case_map.h"
#include "util/date_time.h"
#include "util/encoding.h"
#include "util/md5.h"
#include "util/numbers.h"
#include "util/text.h"

namespace kvelo {
namespace {

using namespace m3u;

// The lines of a text, one at a time, broken at CR LF, LF or a lone CR; a break at the very
// end gives no empty last line. The reader keeps only its position, so a text of millions of
// line breaks costs no memory beyond the text itself. It views the text: the text must
// outlive the reader.
class LineReader {
 public:
  // Where the reader stands; Seek returns to it (the search for an address hands the next
  // entry's line back to the loop).
  struct Mark {
    size_t start, nextCr, nextLf;
  };

  explicit LineReader(std::string_view text)
      : text_(text), mark_{0, text.find('\r'), text.find('\n')} {}

  // The next line into line; false at the end of the text.
  bool Next(std::string_view& line) {
    // The next CR and the next LF are each found by a (vectorised) byte search, rather than
    // testing every byte against both.
    auto& [start, nextCr, nextLf] = mark_;
    if (nextCr == std::string_view::npos && nextLf == std::string_view::npos) {
      if (start >= text_.size()) return false;
      line = text_.substr(start);
      start = text_.size();
      return true;
    }
    size_t i = std::min(nextCr, nextLf);
    line = text_.substr(start, i - start);
    if (i == nextCr && i + 1 < text_.size() && text_[i + 1] == '\n') ++i;
    start = i + 1;
    if (nextCr != std::string_view::npos && nextCr < start) nextCr = text_.find('\r', start);
    if (nextLf != std::string_view::npos && nextLf < start) nextLf = text_.find('\n', start);
    return true;
  }

  Mark Tell() const { return mark_; }
  void Seek(const Mark& mark) { mark_ = mark; }

 private:
  std::string_view text_;
  Mark mark_;
};

// The text made of name, "=", a double quote, value and a double quote.
std::string QuotedAttribute(std::string_view name, std::string_view value) {
  std::string text(name);
  text += "=\"";
  text += value;
  text += '"';
  return text;
}

// Text after the first ':' of the line (empty when there is none).
std::string_view AfterColon(std::string_view line) {
  const size_t colon = line.find(':');
  return colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
}

// pending = Trim(pending) + " " + piece, in place: a run of many tag lines before an entry
// would otherwise copy the growing text once per line.
void AppendPending(std::string& pending, std::string_view piece) {
  const std::string_view kept = TrimView(pending);
  const size_t lead = static_cast<size_t>(kept.data() - pending.data());
  pending.resize(lead + kept.size());
  pending.erase(0, lead);
  pending += ' ';
  pending += piece;
}

std::string_view From(std::string_view text, size_t position) {
  return position >= text.size() ? std::string_view{} : text.substr(position);
}

bool IsExtInetraLine(std::string_view line) {
  return StartsWithNoCase(line, "#EXT-INETRA-") && WildcardMatch(line, kExtInetraPattern);
}

// The line matches "#EXTINF*,*": it starts with the tag in any case (lower-casing never turns
// other characters into these ASCII letters) and a comma follows somewhere after it.
bool IsExtInfLine(std::string_view line) {
  return StartsWithNoCase(line, kExtInf) &&
         line.find(',', kExtInf.size()) != std::string_view::npos;
}

// A value put into a settings record must not hold the record's separator.
std::string RecordValue(std::string_view value) {
  if (value.find('|') == std::string_view::npos) return std::string(value);
  return ReplaceText(value, "|", "%7C");
}

// Attribute look-ups on one attribute text. An attribute can only be found where its probe
// " name=" occurs in the trimmed text framed by a blank, ignoring case, so names that do not
// occur skip the full look-up: entries carry long header texts (a 6 KB list of guide
// addresses is common) and are asked for about twenty names each. The probe is ASCII, and
// lower-casing never turns a multi-byte character into ASCII bytes, so lower-casing the ASCII
// letters alone (AsciiLowerCase) finds exactly the probes the full look-up finds.
//
// The look-up itself is TagAttribute's, on the text from the winning probe on: a double-quoted
// probe anywhere wins over a single-quoted one, which wins over a bare one, so when the first
// probe of the winning form is at q, no probe of a stronger form exists and TagAttribute of
// the text from q gives the same value (and only lower-cases that tail).
class AttributeLookup {
 public:
  explicit AttributeLookup(std::string_view attributes)
      : trimmed_(Trim(attributes)), lowered_(" " + AsciiLowerCase(trimmed_) + " ") {}
  std::string Get(std::string_view name) const {
    // " name=" and, one byte longer, the same with a quote (names are lower-case ASCII).
    std::string quoted(name.size() + 3, ' ');
    name.copy(quoted.data() + 1, name.size());
    quoted[name.size() + 1] = '=';
    quoted[name.size() + 2] = '"';
    const std::string_view probe = std::string_view(quoted).substr(0, name.size() + 2);
    size_t at = FindProbe(probe, 0);
    if (at == std::string::npos) return {};
    char quote = '"';
    size_t strongest = FindProbe(quoted, at);
    if (strongest == std::string::npos) {
      quote = '\'';
      quoted.back() = quote;
      strongest = FindProbe(quoted, at);
    }
    if (strongest != std::string::npos)
      at = strongest;
    else
      quote = '\0';
    // lowered_[at] is the blank before the name; the name is trimmed_[at], the value starts
    // after the probe (and its quote). Only the probe and the value are handed over when
    // that is sure to give the same answer: the value's end lies in TagAttribute's window of
    // 1024 bytes and the handed text does not end in a byte that trimming would remove.
    const std::string_view text(trimmed_);
    const size_t valueStart = at - 1 + probe.size() + (quote ? 1 : 0);
    size_t end = std::string_view::npos;
    if (valueStart <= text.size()) {
      const std::string_view window = text.substr(valueStart, 1024);
      const size_t cut = window.find(quote ? quote : ' ');
      if (cut != std::string_view::npos) {
        end = valueStart + cut + (quote ? 1 : 0);  // after the closing quote, or at the blank
        if (end == 0 || IsBlank(text[end - 1])) end = std::string_view::npos;
        // TagAttribute on that text finds the probe at its start (trimming removes nothing,
        // and a bare value holds no blank that a quoted probe could follow), so its answer is
        // the value up to the cut: taken directly, without folding and searching again.
        if (end != std::string_view::npos) return std::string(window.substr(0, cut));
      }
    }
    return TagAttribute(end == std::string_view::npos ? text.substr(at) : text.substr(at, end - at),
                        name);
  }

 private:
  // lowered_.find(probe, from) for a probe that starts with a blank: the search looks for the
  // rest and checks the blank before it, because a search led by a blank stops at every word.
  size_t FindProbe(std::string_view probe, size_t from) const {
    const std::string_view text(lowered_);
    const std::string_view rest = probe.substr(1);
    for (size_t pos = text.find(rest, from + 1); pos != std::string_view::npos;
         pos = text.find(rest, pos + 1))
      if (text[pos - 1] == ' ') return pos - 1;
    return std::string_view::npos;
  }

  std::string trimmed_;
  std::string lowered_;
};

std::string Attribute(std::string_view attributes, std::string_view name) {
  return AttributeLookup(attributes).Get(name);
}

std::string PlaylistSettingsFrom(const AttributeLookup& lookup);

}  // namespace

std::string M3uAttribute(std::string_view attributes, std::string_view name) {
  // The fast look-up takes names as the loop uses them: lower-case ASCII, no blanks.
  const bool simple = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
  return simple ? AttributeLookup(attributes).Get(name) : TagAttribute(attributes, name);
}

std::string ConvertTvgShift(std::string_view value) {
  std::string shift = value.find("TZ-") == std::string_view::npos
                          ? std::string(value)
                          : ReplaceText(value, "TZ-", "TZ=");
  if (shift.size() > 3 && StartsWith(shift, "TZ=")) {
    const int localHours = LocalUtcOffsetMinutes() / 60;
    return std::to_string(localHours - ParseLeadingInt(std::string_view(shift).substr(3, 3)));
  }
  return shift;
}

namespace {
std::string PlaylistSettingsFrom(const AttributeLookup& lookup) {
  std::string text = "|1|100|100|0|100|100|";
  std::string deinterlace = lookup.Get(kDeinterlace);
  text += deinterlace.empty() ? "1" : RecordValue(deinterlace);
  text += '|';
  std::string aspect = lookup.Get(kAspectRatio);
  text += aspect.empty() ? "None" : RecordValue(aspect);
  text += '|';

  // The cropping fields (9 to 14 of the record). "crop" is width x height + left + top;
  // "croppadd" is left x top.
  std::string cropping = "0|||||0";
  const std::string crop = lookup.Get(kCrop);
  if (!crop.empty() && WildcardMatch(crop, "*x*+*+*")) {
    std::string_view rest = std::string_view(crop).substr(crop.find('+') + 1);
    rest = rest.substr(0, 10);
    // Exactly two values, so that a longer or cut value cannot shift the record's fields.
    const size_t plus = rest.find('+');
    const std::string_view left = rest.substr(0, plus);
    const std::string_view top = plus == std::string_view::npos
                                     ? std::string_view{}
                                     : rest.substr(plus + 1, rest.find('+', plus + 1) - plus - 1);
    cropping = "1|||" + RecordValue(left) + "|" + RecordValue(top) + "|0";
  }
  const std::string cropPadd = lookup.Get(kCropPadd);
  if (!cropPadd.empty() && WildcardMatch(cropPadd, "*x*") &&
      std::count(cropPadd.begin(), cropPadd.end(), 'x') == 1 &&
      IsDigits(ReplaceChar(cropPadd, 'x', '0'))) {
    cropping = "1|||" + ReplaceChar(cropPadd, 'x', '|') + "|0";
  }
  text += cropping;
  text += '|';

  std::string guideId;
  for (std::string_view name : {kTvgId, kTvgName, kChannelId, kCnId}) {
    guideId = lookup.Get(name);
    if (!guideId.empty()) break;
  }
  text += RecordValue(guideId);
  text += '|';
  const std::string shift = lookup.Get(kTvgShift);
  text += shift.empty() ? "0" : RecordValue(ConvertTvgShift(shift));
  text += '|';
  const std::string audio = lookup.Get(kAudioTrack);
  text += audio.empty() ? "0" : RecordValue(audio);
  text += '|';
  const std::string mono = lookup.Get(kMono);
  text += mono.empty() ? "0" : RecordValue(mono);
  text += '|';
  text += RecordValue(lookup.Get(kTvgLogo));
  text += '|';
  return text;
}
}  // namespace

std::string PlaylistSettings(std::string_view attributes) {
  if (attributes.empty()) return {};
  return PlaylistSettingsFrom(AttributeLookup(attributes));
}

std::string CleanTitle(std::string_view rawTitle, std::string_view groupOrPrevious) {
  std::string title(rawTitle);
  if (StartsWith(title, "- ")) title.erase(0, 2);
  if (title.find(". ") != std::string::npos && WildcardMatch(title, "*. *")) {
    const size_t dot = title.find(". ");
    if (dot != std::string::npos && IsDigits(std::string_view(title).substr(0, dot)))
      title.erase(0, dot + 2);
  }
  if (!groupOrPrevious.empty()) {
    std::string framed = "(";
    framed += groupOrPrevious;
    framed += ')';
    if (title.find(framed) != std::string::npos) title = ReplaceText(title, framed, "");
  }
  std::string cleaned;
  cleaned.reserve(title.size());
  for (char c : title) {
    if (c == '|' || c == '"' || c == '\'') continue;
    if (c == ' ' && !cleaned.empty() && cleaned.back() == ' ') continue;
    cleaned += c;
  }
  return Trim(cleaned);
}

namespace {

// Every entry carries the header's attributes in its attribute text (and so in its hash).
// Real headers hold a few kilobytes; a hostile header of megabytes would be copied into and
// hashed for every entry, so entries carry only its first kEntryHeaderLimit bytes, cut at a
// blank. The list-wide attributes still come from the whole header.
constexpr std::size_t kEntryHeaderLimit = 65536;

std::string EntryPartOfHeader(const std::string& headerAttrs) {
  if (headerAttrs.size() <= kEntryHeaderLimit) return headerAttrs;
  std::size_t blank = headerAttrs.rfind(' ', kEntryHeaderLimit);
  return headerAttrs.substr(0, blank == std::string::npos ? 0 : blank);
}

// Where the attributes of an "#EXTINF" line end and its title begins: the first comma outside
// double quotes, so that a quoted value (a user agent, a logo address, a name) may hold
// commas. A line whose quotes leave no comma outside them takes its first comma, so that a
// stray quote does not cost the entry its title.
size_t TitleComma(std::string_view line) {
  bool quoted = false;
  for (size_t at = 0; at < line.size(); ++at) {
    if (line[at] == '"')
      quoted = !quoted;
    else if (line[at] == ',' && !quoted)
      return at;
  }
  return line.find(',');
}

// The lines after an "#EXTINF" line up to its address. Tag lines add to attrs, blank lines and
// other "#" lines are skipped. The search stops at the next "#EXTINF" line (in any case, with
// or without a comma): an entry whose address is missing or commented out must not take the
// next entry's address. True with the address (trimmed, converted) when one was found; false
// when the next "#EXTINF" line or the end of the text came first, the reader then standing
// before that line. attrs and address may be null (the entry is only counted).
bool ReadAddress(LineReader& reader, std::string* attrs, std::string* address) {
  std::string_view rawLine;
  for (LineReader::Mark mark = reader.Tell(); reader.Next(rawLine); mark = reader.Tell()) {
    const std::string_view line = TrimView(rawLine);
    if (line.empty()) continue;
    if (StartsWithNoCase(line, kExtInf)) {
      reader.Seek(mark);
      return false;
    }
    if (!StartsWith(line, "#")) {
      if (address) *address = Utf8ToAnsiOrKeep(line);
      return true;
    }
    if (!attrs) continue;
    // The tags are ASCII, which conversion keeps: the unconverted line is tested.
    if (StartsWith(line, kExtIptvOpt)) {
      *attrs += " " + Trim(From(Utf8ToAnsiOrKeep(line), 12));
    } else if (StartsWith(line, kXmlTvId)) {
      *attrs += " " + QuotedAttribute(kTvgId, Trim(From(Utf8ToAnsiOrKeep(line), kXmlTvId.size())));
    } else if (StartsWith(line, kExtGrp)) {
      *attrs +=
          " " + QuotedAttribute(kGroupTitle, Trim(From(Utf8ToAnsiOrKeep(line), kExtGrp.size())));
    }
  }
  return false;
}

}  // namespace

M3uParseResult ParseM3u(ChannelList& list, std::string_view text, const M3uParseOptions& options,
                        const M3uChannelAdded& onAdded) {
  M3uParseResult result;
  if (list.HighIndex < 0) list.HighIndex = 0;
  if (list.AttrHash.size() < static_cast<size_t>(ChannelList::kCapacity))
    list.AttrHash.resize(ChannelList::kCapacity);

  std::string headerAttrs;
  std::string entryHeaderAttrs;  // the part of headerAttrs every entry carries
  std::string pendingAttrs;
  std::string carriedGroup;
  std::string previousGroup;
  bool expectHeader = true;

  // Names and addresses of entries 1...HighIndex, for de-duplication.
  std::unordered_set<std::string> names;
  std::unordered_set<std::string> addresses;
  // Title -> the first number worth trying for its next repeat ("News (n)").
  std::unordered_map<std::string, int> nextNumber;
  // MD5 of names and addresses -> first index, built once a hash-like address shows up.
  std::unordered_map<std::string, int> digests;
  bool digestsBuilt = false;
  auto addDigests = [&digests](int index, const Channel& channel) {
    digests.emplace(Md5Hex(channel.Name), index);
    digests.emplace(Md5Hex(channel.Mrl), index);
  };
  for (int i = 1; i <= list.HighIndex; ++i) {
    names.insert(list[i].Name);
    addresses.insert(list[i].Mrl);
  }

  // An address already used by an entry >= 1 (the look-up by address of the list).
  auto isDuplicate = [&](const std::string& address) {
    if (address.size() == 32 && IsDigits(address, true)) {
      if (!digestsBuilt) {
        for (int i = 0; i <= list.HighIndex; ++i) addDigests(i, list[i]);
        digestsBuilt = true;
      }
      auto found = digests.find(address);
      if (found != digests.end()) return found->second >= 1;
    }
    if (address == list[0].Mrl) return false;  // the first match is entry 0
    return addresses.count(address) > 0;
  };

  // Lines are taken without their leading and trailing blanks: indented entries are common.
  LineReader reader(text);
  std::string_view rawLine;
  while (reader.Next(rawLine)) {
    const std::string_view line = TrimView(rawLine);
    if (list.HighIndex >= ChannelList::kMaxPlaylistChannels) {
      // The list is full: the entries that remain are only counted, so that the user can be
      // told how many were left out.
      if (IsExtInfLine(line) && ReadAddress(reader, nullptr, nullptr)) ++result.leftOutEntries;
      continue;
    }

    if (expectHeader || StartsWith(line, kExtM3u) || StartsWith(line, kExtXIptv)) {
      expectHeader = false;
      if (line.size() < 13 || line.find('=') == std::string_view::npos) continue;
      std::string header = ReplacePairs(
          line, {{kUtf8Bom, ""}, {kExtM3u, ""}, {kExtXIptv, ""}, {"\t", " "}, {"  ", " "}});
      headerAttrs = Utf8ToAnsiOrKeep(Trim(header));
      entryHeaderAttrs = EntryPartOfHeader(headerAttrs);
      result.allHeaderAttrs += ' ';
      result.allHeaderAttrs += headerAttrs;
      if (!Attribute(headerAttrs, kNoCache).empty()) {
        result.noCache = true;
        list.KeyByName = true;
      }
      const std::string nameAsKey = Attribute(headerAttrs, kNameAsKey);
      if (nameAsKey == "1" || EqualsNoCase(nameAsKey, "yes")) list.KeyByName = true;
      continue;
    }

    if (IsExtInetraLine(line)) {
      const std::string converted = Utf8ToAnsiOrKeep(line);
      AppendPending(pendingAttrs, Trim(AfterColon(converted)));
      continue;
    }
    if (StartsWith(line, kExtGrp)) {
      const std::string converted = Utf8ToAnsiOrKeep(line);
      AppendPending(pendingAttrs, QuotedAttribute(kGroupTitle, Trim(AfterColon(converted))));
      continue;
    }
    if (!IsExtInfLine(line)) continue;

    // An entry. Its address comes first, with the tag lines that stand before it: an entry
    // without one is left out (taking the tag lines meant for it along), before any work is
    // spent on it, and the loop goes on at the line that ended the search.
    std::string lateAttrs;
    std::string address;
    const bool hasAddress = ReadAddress(reader, &lateAttrs, &address);
    std::string pending = std::move(pendingAttrs);
    std::string carried = std::move(carriedGroup);
    pendingAttrs.clear();
    carriedGroup.clear();
    if (!hasAddress) continue;

    // The attribute text: the line's own, the header's, the tag lines before the entry, a
    // group carried from a dropped duplicate, then the tag lines after the line.
    const size_t comma = TitleComma(line);
    std::string attrs =
        Trim(ReplacePairs(line.substr(0, comma),
                          {{kExtInfZero, " "}, {kExtInfMinusOne, " "}, {"\t", " "}, {"  ", " "}}));
    attrs = Utf8ToAnsiOrKeep(attrs);
    if (!entryHeaderAttrs.empty()) attrs += " " + entryHeaderAttrs;
    if (attrs.find('=') == std::string::npos) attrs.clear();
    if (!pending.empty()) attrs = Trim(Trim(pending) + " " + attrs);
    if (!carried.empty()) attrs = Trim(attrs + " " + carried);

    // The title loses "(group)" for the group named up to the "#EXTINF" line, or the
    // previous entry's.
    std::optional<AttributeLookup> lookup(std::in_place, attrs);
    std::string group = lookup->Get(kGroupTitle);
    const std::string title = CleanTitle(Utf8ToAnsiOrKeep(Trim(line.substr(comma + 1))),
                                         group.empty() ? previousGroup : group);
    std::string name = title;
    if (names.count(name)) {
      // Numbers below the one a title last reached are taken for good (names only grow), so
      // a list of many equal titles does not try every number again for each of them.
      int& n = nextNumber.try_emplace(title, 2).first->second;
      for (;; ++n) {
        name = title + " (" + std::to_string(n) + ")";
        if (!names.count(name)) break;
      }
    }

    // Lines after "#EXTINF" may add attributes (a later group among them).
    if (!lateAttrs.empty()) {
      attrs += lateAttrs;
      lookup.emplace(attrs);
      group = lookup->Get(kGroupTitle);
    }
    const std::string fproto = lookup->Get(kFproto);
    if (!fproto.empty()) address = fproto + ":" + address;
    address = ReplacePairs(address, {{kUdpHost2, kUdpHost2Fixed}, {kIgmp, kIgmpFixed}});

    if (isDuplicate(address)) {
      if (!group.empty()) carriedGroup = QuotedAttribute(kGroupTitle, group);
      continue;
    }

    const int index = list.HighIndex + 1;
    list.HighIndex = index;
    Channel& channel = list[index];
    channel.Clear();
    channel.Mrl = std::move(address);
    channel.Name = std::move(name);
    channel.Title = title;
    list.AttrHash[index] = Md5Hex(attrs + channel.Name);
    if (!attrs.empty()) channel.PlaylistSettings = PlaylistSettingsFrom(*lookup);

    // Groups: every channel keeps its own; the run header is set on the first channel of
    // each run of one group. A group may come back in a later run, which starts with its
    // header again.
    channel.GroupTitle = group;
    if (!group.empty() && group != previousGroup)
      channel.Group = group;
    else if (index == 1)
      channel.Group = std::string(kTopGroup);
    previousGroup = group;
    if (options.useCollapseAttr && !channel.Group.empty() && lookup->Get(kGroupCollapse) == "1")
      result.collapsedGroups += channel.Group + "|";
    const std::string depth = lookup->Get(kTvrecDepth);
    if (!depth.empty()) channel.ArchiveDepth = ParseLeadingInt(depth);

    names.insert(channel.Name);
    addresses.insert(channel.Mrl);
    if (digestsBuilt) addDigests(index, channel);
    ++result.addedChannels;
    if (onAdded) onAdded(index, attrs);
  }
  return result;
}

}  // namespace kvelo
