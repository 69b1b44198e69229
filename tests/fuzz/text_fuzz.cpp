// Fuzz target for the text helpers that read outside input (list lines, guide tags, addresses,
// encoded fields). The input is split at 0x01 bytes into a text and up to three parameters.
// Besides crashes it checks a few invariants that must hold for any input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "util/case_map.h"
#include "util/encoding.h"
#include "util/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t sep = input.find('\x01', start);
    parts.emplace_back(input.substr(start, sep == std::string_view::npos ? sep : sep - start));
    if (sep == std::string_view::npos || parts.size() == 4) break;
    start = sep + 1;
  }
  parts.resize(4);
  const std::string& text = parts[0];
  const std::string& a = parts[1];
  const std::string& b = parts[2];
  const std::string& c = parts[3];

  (void)kvelo::WildcardMatch(text, a);
  (void)kvelo::TextBetween(text, a, b);
  (void)kvelo::TextBetween(text, a, b, c);
  (void)kvelo::TextBetween(text, a, b, kvelo::kKeepInside);
  (void)kvelo::TagAttribute(text, a);
  (void)kvelo::GetField(text, a.empty() ? '|' : a[0], static_cast<int>(b.size()));
  (void)kvelo::HostFromUrl(text, !a.empty());
  (void)kvelo::DecodeXmlEntities(text);
  (void)kvelo::FindNoCase(text, a);
  (void)kvelo::CapitalizeFirst(text);
  if (text.size() < 2000 && a.size() < 2000) (void)kvelo::TextSimilarity(text, a);

  // The replacement rule: no occurrence is left unless the rule stops early by design.
  const std::string replaced = kvelo::ReplaceText(text, a, b);
  if (!a.empty() && b.size() < a.size() && b.find(a) == std::string::npos &&
      replaced.find(a) != std::string::npos) {
    std::abort();
  }
  // Round trips.
  if (kvelo::UrlDecode(kvelo::UrlEncode(text)) != text) std::abort();
  if (kvelo::Base64Decode(kvelo::Base64Encode(text, !a.empty())) != text) std::abort();
  (void)kvelo::Base64Decode(text);
  (void)kvelo::UrlDecode(text);
  // Conversions always give valid UTF-8 and keep its length for case mapping.
  const std::string utf8 = kvelo::Utf8ToAnsiOrKeep(text);
  if (!kvelo::IsValidUtf8(utf8)) std::abort();
  if (kvelo::LowerCase(text).size() != text.size()) std::abort();
  const std::string shortened = kvelo::ShortenText(utf8, a.size());
  if (!kvelo::IsValidUtf8(shortened)) std::abort();
  (void)kvelo::DecodeUtf16Text(text);
  (void)kvelo::Utf8ToWideOrKeep(text);
  return 0;
}
