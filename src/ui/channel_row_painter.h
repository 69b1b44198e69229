#pragma once
// How one row of the channel list panel looks and where its click zones lie: the painter
// (the item delegate of ChannelListView) draws a row of the channel model as a compact row
// (number and name) or a rich row (logo, name, the running programme with its progress bar,
// the archive mark), below a group header band with its arrow when the row starts a group,
// with the favourite heart at the right. Row r shows channel r + 1 (model row r + 1); the
// model's row 0, the File-or-stream entry, has no row of its own.
//
// Every pixel measure is s(x) = ScaledPixels(x, "playlist-scale"). The painter keeps a cache
// of the layout of every row (height, band, rich, alternating background), rebuilt by
// RebuildRows whenever the list, a row or the options change, so that the list asks for
// heights and paints in constant time per row.
//
// User-interface thread only. The model, and the logo sources when given, must outlive the
// painter.
#include <QAbstractItemDelegate>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <QVariantMap>
#include <vector>

#include "channels/channel_rows.h"

namespace kvelo {

class ChannelList;
class ChannelListModel;
class LogoLibrary;
class LogoLoader;

struct ChannelListColors {
  QColor background{236, 236, 236};
  QColor alternate{224, 227, 231};  // every second rich row
  QColor selection{194, 215, 235};
  QColor header{115, 164, 193};
  QColor headerText{255, 255, 255};
  QColor headerShadow{52, 86, 110};
  QColor text{40, 40, 40};
  QColor specialText{200, 30, 30};  // rows whose title starts with "$"
  QColor heart{214, 40, 72};
  QColor programmeText{80, 80, 80};
  QColor barBackground{200, 200, 200};
  QColor barFill{73, 128, 168};
  QColor archive{120, 120, 120};
  QColor archiveSelected{200, 30, 30};
  QColor logoFrame{170, 170, 170};
};

// The header texts that replace a group name: "$top", and every header of the favourites
// view, read the caption of the main menu's "Каналы" item in the all-channels view and the
// list menu's favourites item in the favourites view (translated captions come from there).
struct ChannelHeaderCaptions {
  QString allChannels = QStringLiteral("Каналы");
  QString favourites = QStringLiteral("Любимые каналы");
};

// What a click at a point of a row does.
enum class RowZone {
  kNone,          // not in a row
  kGroupToggle,   // the header band left of s(20), or a collapsed header: toggle the group
  kFilterButton,  // the "..." of row 0's band: the filter submenu
  kHeart,         // the favourite mark: toggle Favourite
  kChannel,       // elsewhere: the channel's information, or its guide
};

// The zone of a point (x, y relative to the row's top-left corner) of row `row`, `width`
// pixels wide.
RowZone HitRowZone(const ChannelList& list, int row, int x, int y, int width,
                   const RowLayoutOptions& options);

class ChannelRowPainter : public QAbstractItemDelegate {
  Q_OBJECT

 public:
  explicit ChannelRowPainter(const ChannelListModel* model, QObject* parent = nullptr);

  // Scale and programme option; the caller rebuilds the rows (the view's RebuildRows).
  void SetOptions(const RowLayoutOptions& options);
  const RowLayoutOptions& options() const { return options_; }
  void SetColors(const ChannelListColors& colors) { colors_ = colors; }
  const ChannelListColors& colors() const { return colors_; }
  void SetHeaderCaptions(const ChannelHeaderCaptions& captions) { captions_ = captions; }
  // Where logos come from; either may be null (then rows show no logo of that kind).
  void SetLogoSources(const LogoLibrary* library, const LogoLoader* loader);

  // Re-reads the layout of every row from the list. Returns true when a height changed.
  bool RebuildRows();
  // Forgets the logos the rows resolved (new pictures arrived, or the names changed).
  void ForgetLogos();

  // Number of rows (channels 1...HighIndex at the last rebuild).
  int RowCount() const { return static_cast<int>(rows_.size()); }
  // The height of row r at the last rebuild (ChannelRowHeight); 0 outside the list.
  int RowHeight(int row) const;
  // Draws row r into the rectangle.
  void PaintRow(QPainter* painter, int row, const QRect& rect, bool selected) const;

  // The row's logo at s(24): a downloaded picture, else the picture found by name; null
  // when there is none.
  QImage RowLogo(int row) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  struct RowInfo {
    int height = 0;
    bool band = false;
    bool rich = false;
    bool alternate = false;  // rich rows: the parity of the visible channels up to here
    // The logo, resolved on first paint after a rebuild.
    mutable bool logoResolved = false;
    mutable int picture = -1;  // in the library; -1 none
    mutable QString address;   // a downloaded picture's address; empty none
  };

  int S(int pixels) const { return ScaledPixels(pixels, options_.scale); }
  void UpdateFonts();
  void PaintBand(QPainter* painter, int row, const QRect& band) const;
  void PaintChannel(QPainter* painter, int row, const QRect& part, bool selected) const;
  void PaintProgramme(QPainter* painter, const QVariantMap& programme, const QRect& part,
                      int textLeft) const;
  void PaintHeart(QPainter* painter, const QRect& box, bool filled) const;
  void ResolveLogo(int row) const;

  const ChannelListModel* model_;
  const LogoLibrary* library_ = nullptr;
  const LogoLoader* loader_ = nullptr;
  RowLayoutOptions options_;
  ChannelListColors colors_;
  ChannelHeaderCaptions captions_;
  QFont nameFont_, smallFont_, timeFont_, headerFont_, dotsFont_, markFont_;
  std::vector<RowInfo> rows_;  // row r at index r
};

}  // namespace kvelo
