/*
 * Draws the rows of a channel list and tells which part of a row a click hits, with the measures
 * of both scaled in the same way. RebuildRows copies the height, band, kind and background parity
 * of the rows from the model's list into a cache; height queries and painting read that cache, so
 * it has to be rebuilt after the list or the options change. PaintRow splits a row into its header
 * band and the channel part below it and hands each to its own method. Logos are looked up on
 * first use and remembered until a rebuild or ForgetLogos. The click test uses no cache and reads
 * the list directly.
 */
#include "ui/channel_row_painter.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>
#include <algorithm>

#include "channels/channel.h"
#include "channels/logo_lookup.h"
#include "ui/channel_list_model.h"
#include "ui/logo_library.h"
#include "ui/logo_loader.h"

namespace kvelo {
namespace {

// Unscaled measures of the row layout (pixels at scale 100).
constexpr int kLogoLeft = 3;
constexpr int kLogoTop = 4;
constexpr int kLogoSide = 24;
constexpr int kLogoColumn = 28;      // the name starts this far right of the logo's left
constexpr int kCompactNameLeft = 4;  // compact rows have no logo column
constexpr int kNameTop = 1;
constexpr int kNameHeight = 16;
constexpr int kNameDropWithoutProgramme = 12;  // a rich row without programme centres its name
constexpr int kHeartColumn = 20;               // kept at the right of the name line
constexpr int kBandToggleWidth = 20;           // the arrow part of a header band
constexpr int kFilterButtonWidth = 20;         // the "..." of row 0's band
constexpr int kHeaderTextLeft = 22;
constexpr int kFilterTextGap = 14;  // row 0's header text ends this much earlier
// The two horizontal limits are distances back from the right edge, so the larger number is the
// left side of the zone.
constexpr int kHeartZoneLeft = 22;  // from the right edge
constexpr int kHeartZoneRight = 6;
constexpr int kHeartZoneTop = 1;  // below the band
constexpr int kHeartZoneBottom = 15;
// The heights from here on count from the top of the channel part, below any band. At scale 100
// the programme line fills 17 to 30, the bar 36 to 39 and the times 32 to 43, which centres the
// times on the bar.
constexpr int kProgrammeTop = 17;
constexpr int kProgrammeHeight = 14;
constexpr int kBarLeft = 28;
constexpr int kBarRightGap = 59;
constexpr int kBarTop = 36;
constexpr int kBarBottom = 40;
constexpr int kTimesTop = 32;
constexpr int kTimesHeight = 12;
constexpr int kArchiveRight = 20;
constexpr int kArchiveTop = 20;

QString Text(const QModelIndex& index, int role) { return index.data(role).toString(); }

// A triangle pointing down (expanded group) or right (collapsed) in the box.
QPainterPath ArrowPath(const QRectF& box, bool down) {
  QPainterPath path;
  if (down) {
    // The flat edge lies at a quarter of the box and the tip at four fifths: in a box 10 high, at
    // 2.5 and 8. This keeps the triangle near the middle of the box whichever way it points.
    path.moveTo(box.left(), box.top() + box.height() * 0.25);
    path.lineTo(box.right(), box.top() + box.height() * 0.25);
    path.lineTo(box.center().x(), box.top() + box.height() * 0.8);
  } else {
    path.moveTo(box.left() + box.width() * 0.25, box.top());
    path.lineTo(box.left() + box.width() * 0.8, box.center().y());
    path.lineTo(box.left() + box.width() * 0.25, box.bottom());
  }
  path.closeSubpath();
  return path;
}

// A heart filling the box: two lobes at the top meeting in a point at the bottom.
QPainterPath HeartPath(const QRectF& box) {
  const qreal x = box.left(), y = box.top(), w = box.width(), h = box.height();
  QPainterPath path;
  // The outline starts at the bottom point, goes up the left side to the dip between the lobes and
  // returns down the right side as a mirror image. Some control points lie 2 % outside the box,
  // but the curve itself stays inside.
  path.moveTo(x + w * 0.5, y + h * 0.98);
  path.cubicTo(x + w * 0.15, y + h * 0.70, x - w * 0.02, y + h * 0.45, x + w * 0.02, y + h * 0.25);
  path.cubicTo(x + w * 0.08, y - h * 0.02, x + w * 0.42, y - h * 0.02, x + w * 0.5, y + h * 0.22);
  path.cubicTo(x + w * 0.58, y - h * 0.02, x + w * 0.92, y - h * 0.02, x + w * 0.98, y + h * 0.25);
  path.cubicTo(x + w * 1.02, y + h * 0.45, x + w * 0.85, y + h * 0.70, x + w * 0.5, y + h * 0.98);
  path.closeSubpath();
  return path;
}

// Shortens the text with the font set on the painter, so the caller must set the font first. A box
// narrower than nothing, as in a very narrow panel, counts as width 0 for the shortening.
void DrawElided(QPainter* painter, const QRect& box, int flags, const QString& text) {
  const QString shown =
      painter->fontMetrics().elidedText(text, Qt::ElideRight, std::max(box.width(), 0));
  painter->drawText(box, flags | Qt::TextSingleLine, shown);
}

}  // namespace

RowZone HitRowZone(const ChannelList& list, int row, int x, int y, int width,
                   const RowLayoutOptions& options) {
  // Only the top, left and right edges are tested here. A y below the row's end would still give a
  // zone, so the caller must pass a point that lies within the row's height.
  if (!RowExists(list, row) || x < 0 || y < 0 || x >= width) return RowZone::kNone;
  auto s = [&options](int pixels) { return ScaledPixels(pixels, options.scale); };
  const int band = RowHasGroupBand(list, row) ? s(kGroupBandHeight) : 0;
  if (y < band) {
    // Tested before the toggle, so the filter button still works when row 0's group is collapsed.
    // In a row 260 wide at scale 100 it takes x from 241 to 259.
    if (row == 0 && x > width - s(kFilterButtonWidth)) return RowZone::kFilterButton;
    if (x < s(kBandToggleWidth) || !list[row + 1].Visible) return RowZone::kGroupToggle;
    return RowZone::kChannel;
  }
  // Without a band, band is 0 and the zone starts near the row's top. Its limits are inclusive: at
  // width 260 and scale 100, x runs from 238 to 254. The favourites view has no heart zone, so a
  // click there counts as one on the channel.
  if (list.ShowAll && y >= band + s(kHeartZoneTop) && y <= band + s(kHeartZoneBottom) &&
      x >= width - s(kHeartZoneLeft) && x <= width - s(kHeartZoneRight)) {
    return RowZone::kHeart;
  }
  return RowZone::kChannel;
}

ChannelRowPainter::ChannelRowPainter(const ChannelListModel* model, QObject* parent)
    : QAbstractItemDelegate(parent), model_(model) {
  UpdateFonts();
}

// Refreshes the fonts at once, but the cached heights and row kinds still follow the old options
// until RebuildRows runs.
void ChannelRowPainter::SetOptions(const RowLayoutOptions& options) {
  options_ = options;
  UpdateFonts();
}

// The remembered picture numbers index the previous library, so they are dropped together with it.
void ChannelRowPainter::SetLogoSources(const LogoLibrary* library, const LogoLoader* loader) {
  library_ = library;
  loader_ = loader;
  ForgetLogos();
}

void ChannelRowPainter::UpdateFonts() {
  nameFont_ = QFont();
  nameFont_.setPixelSize(S(12));
  nameFont_.setBold(true);
  smallFont_ = QFont();
  // Sizes must be set in this order: the time and mark fonts start as copies of the small font,
  // and the dots font inherits the header font's bold.
  smallFont_.setPixelSize(S(10));
  // The start time has the room left of the bar, under the logo: a size smaller.
  timeFont_ = smallFont_;
  timeFont_.setPixelSize(S(9));
  markFont_ = smallFont_;
  markFont_.setPixelSize(S(8));
  markFont_.setBold(true);
  headerFont_ = QFont();
  headerFont_.setPixelSize(S(13));
  headerFont_.setBold(true);
  dotsFont_ = headerFont_;
  dotsFont_.setPixelSize(S(18));
}

bool ChannelRowPainter::RebuildRows() {
  const ChannelList& list = model_->list();
  // The model's row 0 is not a channel, hence the minus one. With 11 model rows and a HighIndex of
  // 8 the count is 8; an empty model gives 0 instead of -1.
  const int count = std::clamp(std::min(model_->rowCount() - 1, list.HighIndex), 0,
                               ChannelList::kMaxPlaylistChannels);
  // Compared before the resize, because afterwards the old count is gone. A changed count is
  // reported as a height change even if the remaining rows keep their heights.
  bool heightsChanged = count != RowCount();
  rows_.resize(static_cast<size_t>(count));
  int visibleSoFar = 0;
  for (int row = 0; row < count; ++row) {
    RowInfo& info = rows_[static_cast<size_t>(row)];
    const int height = ChannelRowHeight(list, row, options_);
    heightsChanged = heightsChanged || height != info.height;
    info.height = height;
    info.band = RowHasGroupBand(list, row);
    info.rich = IsRichRow(list, row, options_);
    // Hidden rows do not advance the count, so the stripes keep alternating across collapsed
    // groups. The first visible channel counts 1 and gets the plain background, the second counts
    // 2 and gets the alternate one. Compact rows count too, though they are never striped.
    if (list[row + 1].Visible) ++visibleSoFar;
    info.alternate = visibleSoFar % 2 == 0;
    info.logoResolved = false;
  }
  return heightsChanged;
}

void ChannelRowPainter::ForgetLogos() {
  for (RowInfo& info : rows_) info.logoResolved = false;
}

int ChannelRowPainter::RowHeight(int row) const {
  return row >= 0 && row < RowCount() ? rows_[static_cast<size_t>(row)].height : 0;
}

QSize ChannelRowPainter::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  // The list makes every row as wide as its viewport.
  return QSize(1, RowHeight(index.row() - 1));
}

void ChannelRowPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  PaintRow(painter, index.row() - 1, option.rect, option.state.testFlag(QStyle::State_Selected));
}

void ChannelRowPainter::PaintRow(QPainter* painter, int row, const QRect& rect,
                                 bool selected) const {
  if (row < 0 || row >= RowCount() || rect.isEmpty()) return;
  const RowInfo& info = rows_[static_cast<size_t>(row)];
  // A sliver this low has no room for text, so it gets plain background. The return comes before
  // save(), which keeps save and restore paired.
  if (rect.height() < 5) {
    painter->fillRect(rect, colors_.background);
    return;
  }
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QColor background =
      selected ? colors_.selection
               : (info.rich && info.alternate ? colors_.alternate : colors_.background);
  painter->fillRect(rect, background);
  QRect part = rect;
  if (info.band) {
    // The band is cut to the row's height. QRect's bottom() is the last pixel inside, so a band 20
    // high starting at 100 ends at 119 and the channel part starts at 120. When the band fills the
    // whole row, that part has height 0 and is not painted.
    const QRect band(rect.left(), rect.top(), rect.width(),
                     std::min(S(kGroupBandHeight), rect.height()));
    PaintBand(painter, row, band);
    part.setTop(band.bottom() + 1);
  }
  if (part.height() > 0 && model_->list()[row + 1].Visible)
    PaintChannel(painter, row, part, selected);
  painter->restore();
}

void ChannelRowPainter::PaintBand(QPainter* painter, int row, const QRect& band) const {
  const ChannelList& list = model_->list();
  const QModelIndex index = model_->index(row + 1);
  QLinearGradient shade(band.topLeft(), band.bottomLeft());
  shade.setColorAt(0, colors_.header.lighter(112));
  shade.setColorAt(1, colors_.header.darker(108));
  painter->fillRect(band, shade);

  // The arrow points right only for a collapsed group in the all-channels view; in the favourites
  // view it points down for any band.
  const bool down = list[row + 1].Visible || !list.ShowAll;
  const int side = S(10);
  const QRectF arrowBox(band.left() + S(5), band.top() + (band.height() - side) / 2.0, side, side);
  painter->setPen(Qt::NoPen);
  painter->setBrush(colors_.headerShadow);
  // The shadow is drawn first, one pixel down and right at any scale, so that the arrow covers
  // most of it. The header text and the dots below are layered the same way.
  painter->drawPath(ArrowPath(arrowBox.translated(1, 1), down));
  painter->setBrush(colors_.headerText);
  painter->drawPath(ArrowPath(arrowBox, down));

  QString text = Text(index, ChannelListModel::kGroupRole);
  if (text == QLatin1String("$top") || !list.ShowAll)
    text = list.ShowAll ? captions_.allChannels : captions_.favourites;
  int right = band.right() - S(4);
  // Leaves room for the dots. In a band 260 wide at scale 100, the text box covers x from 22 to
  // 240 in row 0 and up to 254 in the others.
  if (row == 0) right -= S(kFilterTextGap);
  const QRect textBox(band.left() + S(kHeaderTextLeft), band.top(),
                      right - band.left() - S(kHeaderTextLeft), band.height());
  painter->setFont(headerFont_);
  painter->setPen(colors_.headerShadow);
  DrawElided(painter, textBox.translated(1, 1), Qt::AlignLeft | Qt::AlignVCenter, text);
  painter->setPen(colors_.headerText);
  DrawElided(painter, textBox, Qt::AlignLeft | Qt::AlignVCenter, text);

  if (row == 0) {
    // The dots sit on the text's baseline: lifted to the band's middle.
    const QRect dots(band.right() - S(kFilterButtonWidth), band.top() - S(3), S(kFilterButtonWidth),
                     band.height());
    painter->setFont(dotsFont_);
    painter->setPen(colors_.headerShadow);
    painter->drawText(dots.translated(1, 1), Qt::AlignCenter, QStringLiteral("..."));
    painter->setPen(colors_.headerText);
    painter->drawText(dots, Qt::AlignCenter, QStringLiteral("..."));
  }
}

void ChannelRowPainter::PaintChannel(QPainter* painter, int row, const QRect& part,
                                     bool selected) const {
  const RowInfo& info = rows_[static_cast<size_t>(row)];
  const ChannelList& list = model_->list();
  const QModelIndex index = model_->index(row + 1);
  const int left = part.left();
  // One past the last pixel, so widths and distances from the right edge come out without a
  // correction.
  const int right = part.right() + 1;
  // Compact rows get an empty map without asking the model, and the tests for an empty programme
  // below then keep the programme line and the bar away from them.
  const QVariantMap programme =
      info.rich ? index.data(ChannelListModel::kProgrammeRole).toMap() : QVariantMap();

  int nameLeft = left + S(kCompactNameLeft);
  if (info.rich) {
    const QRect logoBox(left + S(kLogoLeft), part.top() + S(kLogoTop), S(kLogoSide), S(kLogoSide));
    const QImage logo = RowLogo(row);
    if (!logo.isNull()) painter->drawImage(logoBox, logo);
    painter->setPen(colors_.logoFrame);
    painter->setBrush(Qt::NoBrush);
    // The frame is drawn even without a logo. Moving it out by half a pixel puts the one-pixel
    // antialiased line on the pixels just around the picture, sharp and without covering its edge.
    painter->drawRect(QRectF(logoBox).adjusted(-0.5, -0.5, 0.5, 0.5));
    nameLeft = left + S(kLogoLeft) + S(kLogoColumn);
  }

  const QString title = Text(index, ChannelListModel::kTitleRole);
  int nameTop = part.top() + S(kNameTop);
  if (info.rich && programme.isEmpty()) nameTop += S(kNameDropWithoutProgramme);
  const QRect nameBox(nameLeft, nameTop, right - S(kHeartColumn) - nameLeft, S(kNameHeight));
  painter->setFont(nameFont_);
  painter->setPen(title.startsWith(QLatin1Char('$')) ? colors_.specialText : colors_.text);
  DrawElided(painter, nameBox, Qt::AlignLeft | Qt::AlignVCenter,
             QString::number(row + 1) + QStringLiteral(". ") + title);

  const bool favourite = list[row + 1].Favourite;
  // A favourite shows a filled heart; the selected row shows an outline when it is not one,
  // marking where a click would add it. nameTop places the heart, so it moves down with a centred
  // name.
  if (list.ShowAll && (favourite || selected)) {
    const QRect heart(right - S(18), nameTop + S(3), S(12), S(11));
    PaintHeart(painter, heart, favourite);
  }
  if (!programme.isEmpty()) PaintProgramme(painter, programme, part, nameLeft);
  if (info.rich && index.data(ChannelListModel::kArchiveDepthRole).toInt() > 0) {
    const QRect mark(right - S(kArchiveRight), part.top() + S(kArchiveTop), S(kArchiveRight),
                     S(10));
    painter->setFont(markFont_);
    painter->setPen(selected ? colors_.archiveSelected : colors_.archive);
    painter->drawText(mark, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("REC"));
  }
}

void ChannelRowPainter::PaintProgramme(QPainter* painter, const QVariantMap& programme,
                                       const QRect& part, int textLeft) const {
  const int left = part.left();
  const int right = part.right() + 1;
  // Progress is in thousandths. A missing or unreadable value reads as 0, and the limits keep the
  // filled part within the bar.
  const int progress = std::clamp(programme.value("progress").toInt(), 0, 1000);
  painter->setFont(smallFont_);
  painter->setPen(colors_.programmeText);
  const QRect line(textLeft, part.top() + S(kProgrammeTop),
                   right - S(kArchiveRight) - S(2) - textLeft, S(kProgrammeHeight));
  const QString percent = QString::number(qRound(progress / 10.0));
  DrawElided(
      painter, line, Qt::AlignLeft | Qt::AlignVCenter,
      QStringLiteral(" ") + percent + QStringLiteral("% ") + programme.value("title").toString());

  const int barLeft = left + S(kBarLeft);
  const int barRight = right - S(kBarRightGap);
  // In a row too narrow for a bar, 87 pixels or less at scale 100, the bar is left out.
  if (barRight > barLeft) {
    // The height is the difference of two scaled positions, so the bar's lower edge stays exactly
    // at the scaled kBarBottom whatever the rounding.
    const QRect bar(barLeft, part.top() + S(kBarTop), barRight - barLeft,
                    S(kBarBottom) - S(kBarTop));
    painter->fillRect(bar, colors_.barBackground);
    // Multiplied in 64 bits before dividing, which avoids overflow and rounds down. In a row 260
    // wide at scale 100 the bar is 173 wide, so a progress of 437 fills 75 pixels, while the text
    // above reads 44 %.
    const int filled = static_cast<int>(static_cast<long long>(bar.width()) * progress / 1000);
    painter->fillRect(QRect(bar.left(), bar.top(), filled, bar.height()), colors_.barFill);
  }
  const int timesTop = part.top() + S(kTimesTop);
  painter->setFont(timeFont_);
  // Right-aligned, ending one scaled pixel before the bar. The pen is still the programme text's,
  // since fillRect leaves it alone.
  painter->drawText(QRect(left + 1, timesTop, barLeft - left - 1 - S(1), S(kTimesHeight)),
                    Qt::AlignRight | Qt::AlignVCenter, programme.value("start").toString());
  painter->drawText(QRect(barRight + S(2), timesTop, right - barRight - S(2), S(kTimesHeight)),
                    Qt::AlignLeft | Qt::AlignVCenter, programme.value("end").toString());
}

void ChannelRowPainter::PaintHeart(QPainter* painter, const QRect& box, bool filled) const {
  const QPainterPath heart = HeartPath(QRectF(box));
  if (filled) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(colors_.heart);
  } else {
    // The line grows with the scale, 1.2 pixels at scale 100, but never gets thinner than one
    // pixel.
    painter->setPen(QPen(colors_.heart, std::max(1.0, S(12) / 10.0)));
    painter->setBrush(Qt::NoBrush);
  }
  painter->drawPath(heart);
}

void ChannelRowPainter::ResolveLogo(int row) const {
  const RowInfo& info = rows_[static_cast<size_t>(row)];
  // Set even if nothing is found, so a row without a logo is not looked up again at every paint.
  // The fields are mutable because this runs from const painting code.
  info.logoResolved = true;
  info.picture = -1;
  info.address.clear();
  const QModelIndex index = model_->index(row + 1);
  info.address = Text(index, ChannelListModel::kLogoAddressRole);
  if (library_) {
    info.picture = ResolveLogoPicture(
        library_->names(), Text(index, ChannelListModel::kLogoKeyRole).toStdString(),
        Text(index, ChannelListModel::kTitleRole).toStdString(), info.rich);
  }
}

QImage ChannelRowPainter::RowLogo(int row) const {
  if (row < 0 || row >= RowCount()) return {};
  const RowInfo& info = rows_[static_cast<size_t>(row)];
  if (!info.logoResolved) ResolveLogo(row);
  // The loader is asked on each call and its picture is not remembered, so a download that
  // finishes later shows at the next paint. Until then the library's picture stands in.
  if (loader_ && !info.address.isEmpty()) {
    if (QImage picture = loader_->Find(info.address); !picture.isNull()) return picture;
  }
  return library_ ? library_->Picture(info.picture, S(kLogoSide)) : QImage();
}

}  // namespace kvelo
