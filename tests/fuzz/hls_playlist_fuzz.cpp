// Fuzz target for the HLS playlist reader of the stream preprocessor: any playlist or page
// text reads without a crash and with consistent results, the live filter keeps a subset of
// what it is given, and the redirect and page look-ups take any text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "net/hls_playlist.h"
#include "net/stream_preprocessor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const std::string kBase = "http://example.test/live/channel/index.m3u8?token=1";

  kvelo::PlaylistScan scan = kvelo::ScanPlaylist(text, kBase);
  if (scan.sawHeader && static_cast<std::size_t>(scan.segCount) != scan.segments.size()) abort();
  if (!scan.sawHeader && scan.segments.size() > 1) abort();  // a page names one playlist
  if (!scan.chosenVariant.empty() && !scan.isMaster) abort();

  // The live filter keeps a tail of the list it was given.
  std::int64_t lastSeqEnd = static_cast<std::int64_t>(size % 7) - 1;
  std::vector<std::string> kept =
      kvelo::FilterNewSegments(scan.segments, scan.mediaSeq, lastSeqEnd);
  if (kept.size() > scan.segments.size()) abort();
  if (scan.mediaSeq >= 0 && lastSeqEnd < scan.mediaSeq) abort();  // no overflow
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (kept[kept.size() - 1 - i] != scan.segments[scan.segments.size() - 1 - i]) abort();

  const int wait = kvelo::ClampWait(scan.wait);
  if (wait < 2 || wait > 15 || kvelo::QuietCycleLimit(wait) < 0) abort();

  // The same text as a header block, a page and an address.
  const std::string_view head = text.substr(0, 4096);
  kvelo::RedirectTarget(head, kBase);
  kvelo::FindPlaylistUrlInPage(head, ".m3u8");
  kvelo::AttributeValue(head, "bandwidth");
  const std::string reference(text.substr(0, 512));
  kvelo::ResolveUrl(kBase, reference);
  kvelo::ResolveUrl(reference, "../seg-1.ts");
  kvelo::UrlHostPort(reference);
  kvelo::PreprocessorQualifies(reference);
  return 0;
}
