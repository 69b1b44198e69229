#pragma once
// The channel list panel: an owner-drawn list over the channel model, one row per channel
// (row r shows channel r + 1; the model's File-or-stream entry is not shown), painted by
// ChannelRowPainter, with the list's context menu (ChannelListMenu).
//
// Mouse, as the panel has always behaved:
// - a right press selects the row under the pointer first, then the context menu opens for
//   it; a left press emits leftPressed (the owner brings its window to the front);
// - a left release on the selected row: in a header band, left of s(20) or anywhere on a
//   collapsed header, toggles the group; on row 0's "..." it opens the filter submenu; on
//   the heart it toggles the favourite mark; anywhere else it emits guideRequested (while
//   the guide panel is shown) or infoRequested;
// - a double click emits playRequested (the release that ends it does nothing more).
// Group, favourite and view changes go to the core's channel view operations, which tell the
// user interface what changed; the rows follow through the model's notifications.
//
// Menu commands: 0 emits playRequested; 15, 16, 18 and 19 change the view here; every other
// command is passed on as commandRequested(command, channel) for the owner (guide panel,
// channel settings, background recording, provider lists).
//
// User-interface thread only. The model, the list and the user interface must outlive the
// view.
#include <QListView>

#include "channels/channel_rows.h"
#include "ui/channel_row_painter.h"

namespace kvelo {

class ChannelList;
class ChannelListMenu;
class ChannelListModel;
class LogoLibrary;
class LogoLoader;
class UserInterface;

class ChannelListView : public QListView {
  Q_OBJECT

 public:
  // list: the list the model shows (the view changes its groups, marks and view through
  // the core's operations); ui: where those operations report.
  ChannelListView(ChannelListModel* model, ChannelList& list, UserInterface& ui,
                  QWidget* parent = nullptr);
  ~ChannelListView() override;

  ChannelRowPainter* rowPainter() const { return painter_; }
  ChannelListMenu* listMenu() const { return menu_; }

  // Where the rows' logos come from (either may be null; both must outlive the view). The
  // panel repaints when the loader reports new pictures.
  void SetLogoSources(const LogoLibrary* library, const LogoLoader* loader);
  // "playlist-scale" and "playlist-style"; rebuilds the rows.
  void SetLayoutOptions(const RowLayoutOptions& options);
  const RowLayoutOptions& layoutOptions() const { return painter_->options(); }
  // "playlist-scroll": the panel shows a scroll bar.
  void SetScrollBarShown(bool shown);
  // Whether a click on a row switches the guide panel to the channel instead of showing the
  // channel's information.
  void SetGuidePanelShown(bool shown);
  // The next left release is ignored (the list was just shown by a click in full screen).
  void IgnoreNextRelease() { ignoreRelease_ = true; }

  // Re-reads every row's layout, lays the rows out again and repaints (after a load, a view
  // change, or a change of scale or of the programme option).
  void RebuildRows();

  // Row r (channel r + 1) as laid out: its rectangle in the viewport (empty when hidden or
  // scrolled away is still reported), and the selected row (-1 when none).
  QRect RowRect(int row) const;
  int SelectedRow() const;
  void SelectRow(int row);

 signals:
  void playRequested(int channel);
  void infoRequested(int channel);
  void guideRequested(int channel);
  void commandRequested(int command, int channel);
  void leftPressed();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

 private:
  void RunListCommand(int command, int channel);
  void ClickRow(int row, const QPoint& pos, const QPoint& globalPos);
  void ModelReset();
  int RowAt(const QPoint& pos) const;

  ChannelListModel* model_;
  ChannelList& list_;
  UserInterface& ui_;
  ChannelRowPainter* painter_;  // owned (QObject child)
  ChannelListMenu* menu_;       // owned (QObject child)
  QMetaObject::Connection logoConnection_;
  bool guideShown_ = false;
  bool ignoreRelease_ = false;
};

}  // namespace kvelo
