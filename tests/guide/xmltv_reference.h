#pragma once
// The XMLTV conversion done the straightforward way, for comparison in tests: the whole file is
// read into memory, a position map of every tag name is built first, and the matching rules
// run over the complete position lists afterwards. Its output (file contents per channel id,
// index lines) must equal what ConvertXmltv writes. Not for production use: memory grows
// with the input.
#include <string>
#include <vector>

namespace kvelo::test {

struct ReferenceChannel {
  std::string id;
  std::string content;             // the ".pdt" bytes
  std::vector<std::string> names;  // id first, then display names (raw, as the map gives them)
};

struct ReferenceConversion {
  bool mapValid = true;
  long long programmes = 0;
  std::vector<ReferenceChannel> channels;  // in order of creation
};

ReferenceConversion ConvertXmltvByMap(const std::string& bytes);

// The index text the reference gives for a stamp (lines "name=hash.pdt" CR LF).
std::string ReferenceIndexText(const ReferenceConversion& conversion, const std::string& stamp);

}  // namespace kvelo::test
