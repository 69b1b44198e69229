/*
 * Converts XMLTV text held in memory into per-channel programme listings and the index lines that
 * point to them. One scan records the byte offsets of tags under their lower-cased names; the
 * rules then work only on those offset lists, cutting text out of the input when needed.
 * Programmes are handled first because they create the channels, and display names are then
 * attached to channels that already exist. The index text is built from the finished conversion.
 */
#include "xmltv_reference.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "util/case_map.h"
#include "util/encoding.h"
#include "util/md5.h"
#include "util/text.h"

namespace kvelo::test {

namespace {

// Byte offsets for one tag name: openStart is at '<', openEnd one past '>', closeStart at the '<'
// of the closing tag. Entry k of each list is taken as one element, so pairing goes by order of
// appearance, not by nesting.
struct TagLists {
  std::vector<long long> openStart, openEnd, closeStart;
};

bool Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

std::string NameOf(std::string_view inner) {
  std::size_t a = 0, b = inner.size();
  while (a < b && Blank(inner[a])) ++a;
  while (b > a && Blank(inner[b - 1])) --b;
  std::size_t cut = a;
  while (cut < b && !Blank(inner[cut])) ++cut;
  return LowerCase(inner.substr(a, cut - a));
}

// Drops leading zeros from all-digit ids, so "007" becomes "7" and "000" becomes "0". Programme
// and channel ids both pass through here, so the two spellings meet in the index.
std::string Id(std::string id) {
  if (!id.empty() && IsDigits(id)) {
    std::size_t first = id.find_first_not_of('0');
    id = first == std::string::npos ? "0" : id.substr(first);
  }
  return id;
}

std::string Collapse(std::string_view s) {
  return Trim(ReplacePairs(s, {"\r", " ", "\n", " ", "  ", " "}));
}

}  // namespace

ReferenceConversion ConvertXmltvByMap(const std::string& bytes) {
  std::map<std::string, TagLists> map;
  // Segments: a segment ends just before '<' and just after '>'.
  std::size_t segStart = 0;
  auto handle = [&](std::size_t from, std::size_t to) {  // [from, to)
    std::string_view seg(bytes.data() + from, to - from);
    if (seg.size() <= 2 || seg.front() != '<' || seg.back() != '>') return;
    if (seg[1] == '/') {
      map[NameOf(seg.substr(2, seg.size() - 3))].closeStart.push_back(from);
    } else if (seg[seg.size() - 2] == '/') {
      TagLists& l = map[NameOf(seg.substr(1, seg.size() - 3))];
      l.openStart.push_back(from);
      l.openEnd.push_back(to);
      // A self-closing tag closes where it ends, which keeps the lists equally long and makes its
      // text empty.
      l.closeStart.push_back(to);
    } else if (seg[1] != '!' && seg[1] != '?') {
      TagLists& l = map[NameOf(seg.substr(1, seg.size() - 2))];
      l.openStart.push_back(from);
      l.openEnd.push_back(to);
    }
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '<') {
      if (i > segStart) handle(segStart, i);
      segStart = i;
    } else if (bytes[i] == '>') {
      handle(segStart, i + 1);
      segStart = i + 1;
    }
  }
  if (segStart < bytes.size()) handle(segStart, bytes.size());

  ReferenceConversion out;
  // Unequal counts only clear the flag; the conversion goes on with the pairs that count() allows.
  for (auto& [name, l] : map) {
    if (l.openStart.size() != l.closeStart.size()) out.mapValid = false;
  }
  auto count = [](const TagLists& l) { return std::min(l.openStart.size(), l.closeStart.size()); };
  auto text = [&](const TagLists& l, std::size_t k) -> std::string {
    // Also covers a close paired with a later open, where the length would be negative.
    if (l.closeStart[k] <= l.openEnd[k]) return {};
    return bytes.substr(l.openEnd[k], l.closeStart[k] - l.openEnd[k]);
  };
  TagLists& prog = map["programme"];
  TagLists& title = map["title"];
  TagLists& desc = map["desc"];
  TagLists& chan = map["channel"];
  TagLists& dn = map["display-name"];
  const std::size_t nProg = count(prog), nTitle = count(title), nDesc = count(desc);
  std::map<std::string, std::size_t> index;
  if (nProg > 0 && nTitle > 0) {
    std::size_t j = 0, d = 0;
    for (std::size_t p = 0; p < nProg; ++p) {
      std::string tagText;
      // For "<a b>" at offset 0, openEnd is 5 and the length 5 - 2 - 0 = 3 gives "a b".
      if (prog.openEnd[p] - 1 > prog.openStart[p] + 1)
        tagText = bytes.substr(prog.openStart[p] + 1, prog.openEnd[p] - 2 - prog.openStart[p]);
      const std::string channel = Id(TagAttribute(tagText, "channel"));
      const std::string start = TagAttribute(tagText, "start");
      std::string t;
      while (j < nTitle) {
        const bool inside =
            title.openStart[j] >= prog.openEnd[p] && title.closeStart[j] <= prog.closeStart[p];
        if (inside) {
          std::string s = text(title, j);
          if (!s.empty()) t = s;
        }
        // j stays on this title, since it may belong to the next programme; the cursor never moves
        // back.
        if (title.closeStart[j] > prog.closeStart[p]) break;
        ++j;
      }
      // Without a title the descriptions are not consumed here; the next titled programme steps
      // over them as not inside.
      if (!t.empty() && nDesc > 0) {
        while (d < nDesc) {
          const bool inside =
              desc.openStart[d] >= prog.openEnd[p] && desc.closeStart[d] <= prog.closeStart[p];
          if (inside) {
            std::string s = text(desc, d);
            // Descriptions holding markup are left out; the others are joined on, as in "News.
            // Local".
            if (!s.empty() && s.find('<') == std::string::npos) t += ". " + s;
          }
          if (desc.closeStart[d] > prog.closeStart[p]) break;
          ++d;
        }
      }
      if (channel.empty() || start.empty() || t.empty()) continue;
      const std::string clean = Collapse(DecodeXmlEntities(t));
      auto it = index.find(channel);
      if (it == index.end()) {
        it = index.emplace(channel, out.channels.size()).first;
        // The index stores positions, not pointers, because this vector may reallocate as it
        // grows.
        out.channels.push_back({channel, {}, {channel}});
      }
      out.channels[it->second].content += start + " " + clean + "\r\n";
      ++out.programmes;
    }
  }
  const std::size_t nChan = count(chan), nDn = count(dn);
  std::size_t j = 0;
  for (std::size_t c = 0; c < nChan; ++c) {
    std::string tagText;
    if (chan.openEnd[c] - 1 > chan.openStart[c] + 1)
      tagText = bytes.substr(chan.openStart[c] + 1, chan.openEnd[c] - 2 - chan.openStart[c]);
    const std::string id = Id(TagAttribute(tagText, "id"));
    while (j < nDn) {
      const bool inside =
          dn.openStart[j] >= chan.openEnd[c] && dn.closeStart[j] <= chan.closeStart[c];
      if (inside) {
        const std::string name = Collapse(text(dn, j));
        auto it = index.find(id);
        // Channels without a usable programme are not in the index, so their names are dropped.
        if (!name.empty() && name != id && it != index.end())
          out.channels[it->second].names.push_back(name);
      }
      if (dn.closeStart[j] > chan.closeStart[c]) break;
      ++j;
    }
  }
  return out;
}

std::string ReferenceIndexText(const ReferenceConversion& conversion, const std::string& stamp) {
  std::string lines;
  for (const ReferenceChannel& c : conversion.channels) {
    // All names of a channel share one file name, derived from its id and the stamp.
    const std::string file = Md5Hex(c.id + stamp) + ".pdt";
    for (const std::string& n : c.names)
      lines += Utf8ToAnsiOrKeep(DecodeXmlEntities(n)) + "=" + file + "\r\n";
  }
  return lines;
}

}  // namespace kvelo::test
