/*
 * Shows the channel model as a clickable panel and turns mouse, keyboard and menu input into
 * either list changes or signals for the owner. Panel row r is model row r + 1 and channel r + 1,
 * and the helpers RowRect, SelectedRow, SelectRow and RowAt do that conversion. A click runs from
 * press (selection) to release, where ClickRow asks which zone was hit. Changes to groups, marks
 * or the view are made on the list, and the model's notifications then lead back to RebuildRows,
 * which refreshes painter, menu and layout together.
 */
#include "ui/channel_list_view.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include "channels/channel.h"
#include "channels/channel_view.h"
#include "ui/channel_list_menu.h"
#include "ui/channel_list_model.h"
#include "ui/logo_loader.h"

namespace kvelo {

ChannelListView::ChannelListView(ChannelListModel* model, ChannelList& list, UserInterface& ui,
                                 QWidget* parent)
    : QListView(parent),
      model_(model),
      list_(list),
      ui_(ui),
      painter_(new ChannelRowPainter(model, this)),
      menu_(new ChannelListMenu(this)) {
  setItemDelegate(painter_);
  setModel(model_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(false);
  // Row heights differ, down to 0 for rows of collapsed groups, so Qt must not take one row's
  // height for all.
  setUniformItemSizes(false);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, painter_->colors().background);
  setPalette(colours);
  // The list's own reactions (connected by setModel) run first; the layout is redone here.
  connect(model_, &QAbstractItemModel::modelReset, this, &ChannelListView::ModelReset);
  connect(model_, &QAbstractItemModel::dataChanged, this, &ChannelListView::RebuildRows);
  connect(menu_, &ChannelListMenu::commandRequested, this, &ChannelListView::RunListCommand);
  // The model may have been filled before the connections above existed, so the first layout is
  // made by hand.
  ModelReset();
}

ChannelListView::~ChannelListView() = default;

void ChannelListView::SetLogoSources(const LogoLibrary* library, const LogoLoader* loader) {
  painter_->SetLogoSources(library, loader);
  // Drops the link to the previous loader; otherwise a replaced loader would go on triggering
  // repaints.
  disconnect(logoConnection_);
  if (loader) {
    // Emitted on the loader's thread: queued to this thread by the automatic connection.
    logoConnection_ =
        connect(loader, &LogoLoader::picturesArrived, viewport(), [this] { viewport()->update(); });
  }
  viewport()->update();
}

void ChannelListView::SetLayoutOptions(const RowLayoutOptions& options) {
  painter_->SetOptions(options);
  RebuildRows();
}

void ChannelListView::SetScrollBarShown(bool shown) {
  setVerticalScrollBarPolicy(shown ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void ChannelListView::SetGuidePanelShown(bool shown) {
  guideShown_ = shown;
  menu_->SetGuideShown(shown);
}

void ChannelListView::ModelReset() {
  // QListView forgets its hidden rows on a reset, so this is repeated after each one.
  setRowHidden(0, true);  // the File-or-stream entry has no row
  RebuildRows();
}

void ChannelListView::RebuildRows() {
  // The rows are re-set with painting suspended: the heights are asked again in one pass.
  setUpdatesEnabled(false);
  // Must come before doItemsLayout, which asks the painter, as item delegate, for the row sizes;
  // the other way round the layout would use the old heights.
  painter_->RebuildRows();
  menu_->SetShowAll(list_.ShowAll);
  doItemsLayout();
  setUpdatesEnabled(true);
  viewport()->update();
}

QRect ChannelListView::RowRect(int row) const { return visualRect(model_->index(row + 1)); }

int ChannelListView::SelectedRow() const {
  const QModelIndex current = currentIndex();
  // Qt can keep a current index that is not selected, so both are checked before the model row is
  // turned into a panel row.
  return current.isValid() && selectionModel()->isSelected(current) ? current.row() - 1 : -1;
}

void ChannelListView::SelectRow(int row) {
  const QModelIndex index = model_->index(row + 1);
  // Row -1 would map to model row 0, a valid index but the hidden File-or-stream entry, hence the
  // separate test for negative rows.
  if (!index.isValid() || row < 0) return;
  setCurrentIndex(index);
  scrollTo(index);
}

int ChannelListView::RowAt(const QPoint& pos) const {
  const QModelIndex index = indexAt(pos);
  return index.isValid() ? index.row() - 1 : -1;
}

void ChannelListView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    // The context menu acts on the row under the pointer: select it as a left press would.
    if (const int row = RowAt(event->position().toPoint()); row >= 0) SelectRow(row);
    // The base class is not called for a right press, so a press on empty space leaves the
    // selection alone and the menu then opens for the row still selected.
    event->accept();
    return;
  }
  QListView::mousePressEvent(event);
  // Emitted after the base class has handled the press, so receivers already see the new
  // selection.
  if (event->button() == Qt::LeftButton) emit leftPressed();
}

void ChannelListView::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  // The flag swallows exactly one left release; releases of other buttons return above and leave
  // it set.
  if (ignoreRelease_) {
    ignoreRelease_ = false;
    return;
  }
  const QPoint pos = event->position().toPoint();
  const int row = RowAt(pos);
  if (row < 0 || row != SelectedRow()) return;
  ClickRow(row, pos, event->globalPosition().toPoint());
}

void ChannelListView::ClickRow(int row, const QPoint& pos, const QPoint& globalPos) {
  const QRect rect = RowRect(row);
  const int channel = row + 1;
  // The hit test works in coordinates relative to the row: with the row's top at 48, a release at
  // y 60 is passed as 12. It gets the painter's own options so that the zones match what is drawn.
  switch (HitRowZone(list_, row, pos.x() - rect.left(), pos.y() - rect.top(), rect.width(),
                     painter_->options())) {
    case RowZone::kGroupToggle:
      ToggleGroup(list_, ui_, channel, GroupToggle::kToggle);
      break;
    case RowZone::kFilterButton:
      menu_->PopupFilter(globalPos, channel);
      break;
    case RowZone::kHeart:
      ToggleFavourite(list_, ui_, channel);
      break;
    case RowZone::kChannel:
      if (guideShown_)
        emit guideRequested(channel);
      else
        emit infoRequested(channel);
      break;
    case RowZone::kNone:
      break;
  }
}

void ChannelListView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QListView::mouseDoubleClickEvent(event);
  const int row = RowAt(event->position().toPoint());
  // The release that ends a double click is not a click of its own.
  ignoreRelease_ = true;
  // Qt delivers press, release, double click, release. The first release has already acted as a
  // normal click, so only the second is suppressed, and that also when the double click hit no
  // row.
  event->accept();
  if (row >= 0) emit playRequested(row + 1);
}

void ChannelListView::contextMenuEvent(QContextMenuEvent* event) {
  const int row = SelectedRow();
  menu_->SetShowAll(list_.ShowAll);
  // The channel comes from the selection, not the pointer, so a menu opened from the keyboard
  // works too. Channel 0 stands for no selection.
  menu_->Popup(event->globalPos(), row >= 0 ? row + 1 : 0);
  event->accept();
}

QModelIndex ChannelListView::moveCursor(CursorAction cursorAction,
                                        Qt::KeyboardModifiers modifiers) {
  // Rows of collapsed groups are 0 pixels high: the cursor passes over them.
  QModelIndex start = currentIndex();
  QModelIndex next = QListView::moveCursor(cursorAction, modifiers);
  if (cursorAction != MoveUp && cursorAction != MoveDown) return next;
  const int step = cursorAction == MoveDown ? 1 : -1;
  // Continues from the base class's answer in the same direction until a row has height. If Down
  // gives model row 5 and rows 5...7 are collapsed, the result is 8. Stopping at 1 keeps the
  // cursor off the hidden entry; if no row qualifies, the cursor stays where it was.
  for (int row = next.row(); next.isValid() && row >= 1 && row < model_->rowCount(); row += step) {
    if (painter_->RowHeight(row - 1) > 0) return model_->index(row);
  }
  return start;
}

void ChannelListView::RunListCommand(int command, int channel) {
  switch (command) {
    case kListPlay:
      // The menu can be opened with no row selected; its channel is then 0 and there is nothing to
      // play.
      if (channel > 0) emit playRequested(channel);
      break;
    case kListAllChannels:
    case kListFavouritesOnly:
      ShowFavouritesOnly(list_, ui_, command == kListFavouritesOnly);
      // The check marks are set from the list's resulting state rather than from the command
      // chosen.
      menu_->SetShowAll(list_.ShowAll);
      break;
    case kListCollapseAll:
    case kListExpandAll:
      SetAllGroupsExpanded(list_, ui_, command == kListExpandAll);
      break;
    default:
      emit commandRequested(command, channel);
      break;
  }
}

}  // namespace kvelo
