#include "ui/logo_picture.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace kvelo {

QImage DecodeLogo(const QByteArray& bytes, int side) {
  if (bytes.isEmpty() || side <= 0 || bytes.size() > kMaxLogoFileBytes) return {};
  QByteArray data = bytes;  // QBuffer needs a non-const array; this shares, never copies
  QBuffer buffer(&data);
  if (!buffer.open(QIODevice::ReadOnly)) return {};
  QImageReader reader(&buffer);
  reader.setAllocationLimit(kLogoAllocationLimitMb);
  reader.setAutoTransform(true);
  if (!reader.canRead()) return {};
  // The header's size, read before any pixel: a picture that would need a huge buffer is
  // refused here, whatever the decoder would make of it.
  const QSize source = reader.size();
  if (!source.isValid() || source.isEmpty() || source.width() > kMaxLogoSourceSide ||
      source.height() > kMaxLogoSourceSide) {
    return {};
  }
  const QSize fitted = source.scaled(side, side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
  // Formats that can scale while decoding (JPEG, SVG) do so; the others are scaled below.
  reader.setScaledSize(fitted);
  QImage image = reader.read();
  if (image.isNull()) return {};
  if (image.size() != fitted)
    image = image.scaled(fitted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
  square.fill(Qt::transparent);
  QPainter painter(&square);
  painter.drawImage(QPoint((side - image.width()) / 2, (side - image.height()) / 2), image);
  painter.end();
  return square;
}

QImage ReadLogoFile(const std::string& path, int side) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxLogoFileBytes) return {};
  return DecodeLogo(file.read(kMaxLogoFileBytes + 1), side);
}

}  // namespace kvelo
