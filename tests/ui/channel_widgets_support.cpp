/*
 * Feeds widget tests with data built in memory and measures what they draw. Change notifications
 * are forwarded to a model if one is set, and pictures are encoded or compared pixel by pixel
 * without a reference file.
 */
#include "channel_widgets_support.h"

#include <QBuffer>
#include <cstdlib>

#include "channels/channel.h"
#include "channels/m3u_parser.h"
#include "ui/channel_list_model.h"
#include "ui_app.h"

namespace kvelo::test {

void ModelUi::ChannelListChanged(const ChannelList&) {
  if (model_) model_->ListChanged();
}

void ModelUi::ChannelRowsChanged(const ChannelList&, int first, int last) {
  // Counted even while no model is set.
  ++rowNotifications;
  if (model_) model_->RowsChanged(first, last);
}

void LoadM3u(ChannelList& list, const std::string& text) {
  ParseM3u(list, text, {});
  // Channels are numbered from 1, and HighIndex is itself a valid index.
  for (int i = 1; i <= list.HighIndex; ++i) list[i].Settings = list[i].PlaylistSettings;
}

ProgrammeList MakeProgrammes(const std::vector<TProg>& programmes) {
  auto list = std::make_shared<std::vector<TProg>>();
  list->push_back({0, "key"});
  for (const TProg& programme : programmes) list->push_back(programme);
  // Starts 8/24 after the last entry; with no programmes that entry is the header at 0, giving
  // 1/3.
  list->push_back({list->back().start + 8.0 / 24.0, "-"});
  return list;
}

QByteArray PngBytes(int width, int height, const QColor& colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // The format is named because a buffer has no file suffix to derive it from.
  image.save(&buffer, "PNG");
  return bytes;
}

int CountPixels(const QImage& image, const QRect& area, const QColor& colour, int tolerance) {
  // Clipping keeps pixelColor inside the image; an area wholly outside leaves an empty rectangle,
  // so the count is 0.
  const QRect rect = area.intersected(image.rect());
  int count = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      // Both limits count: red 220 with tolerance 24 accepts 196 to 244.
      if (std::abs(pixel.red() - colour.red()) <= tolerance &&
          std::abs(pixel.green() - colour.green()) <= tolerance &&
          std::abs(pixel.blue() - colour.blue()) <= tolerance)
        ++count;
    }
  }
  return count;
}

std::string SaveArtifact(const QImage& image, const std::string& name) {
  const std::string path = (ArtifactDir() / name).string();
  image.save(QString::fromStdString(path));
  return path;
}

}  // namespace kvelo::test
