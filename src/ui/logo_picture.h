#pragma once
// Turning the bytes of a logo picture into the square image a list row draws. The bytes come
// from outside (a provider's logo server, the user's logo folders), so decoding is bounded:
// pictures whose stated size exceeds kMaxLogoSourceSide on a side are refused before any
// pixel is read, the decoder may allocate at most kLogoAllocationLimitMb, and anything that
// is not a picture (an HTML error page, a truncated file) gives a null image.
//
// Thread-safe: QImage and QImageReader may be used on any thread (the logo loader decodes on
// its own thread).
#include <QByteArray>
#include <QImage>
#include <string>

namespace kvelo {

// Largest width or height of a picture we decode.
inline constexpr int kMaxLogoSourceSide = 4096;
// What the decoder may allocate for one picture (a 4096 x 4096 picture at 4 bytes a pixel).
inline constexpr int kLogoAllocationLimitMb = 64;
// Largest logo file we read or download.
inline constexpr qsizetype kMaxLogoFileBytes = 2 * 1024 * 1024;

// The picture scaled to fit a side x side square (aspect kept, centred on a transparent
// square); null when the bytes are not a picture of a supported format (PNG, JPEG, GIF, BMP,
// SVG, ...), are cut short, or state a size beyond the limits.
QImage DecodeLogo(const QByteArray& bytes, int side);

// DecodeLogo of a file's bytes; null when the file is missing or larger than
// kMaxLogoFileBytes.
QImage ReadLogoFile(const std::string& path, int side);

}  // namespace kvelo
