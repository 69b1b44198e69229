#pragma once
// The channel list as a Qt item model: row i is entry i of the ChannelList (row 0 the
// File-or-stream entry), read from the list itself. Every view of the list reads this one
// model: the channel selector (its display text is the channel's Name), the channel menu
// (GroupedChannelMenuView, from kMenuCaptionRole), and the list panel and the remote control to come
// (roleNames gives the roles their names). The core's change notifications
// (UserInterface::ChannelListChanged / ChannelRowsChanged) arrive as ListChanged / RowsChanged,
// which reset the model or report the changed rows.
//
// The row count the views see is the one of the last ListChanged: a load empties and refills
// the list before it notifies, and a view that paints meanwhile must not be shown rows that
// are not there. Rows are read from the list (its fixed array keeps every index valid).
// User-interface thread only.
#include <QAbstractListModel>

namespace kvelo {

class ChannelList;

class ChannelListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role {
    kTitleRole = Qt::UserRole + 1,  // Title (QString)
    kNumberRole,                    // the channel number, i.e. the row (int)
    kGroupRole,                     // group name on the first channel of a group, else empty
    kGroupStartRole,                // the row carries a group header (bool)
    kLogoKeyRole,                   // what the logo is looked up by; empty: the title
    kFavouriteRole,                 // bool
    kVisibleRole,                   // bool: shown (group expanded, filter passes)
    kProgrammeRole,     // the current programme: QVariantMap title, start, end, progress (per
                        // mille); empty while none is running
    kMenuCaptionRole,   // "12. Title" as the channel menu shows it (with the programme, see
                        // SetProgrammeInMenu)
    kArchiveDepthRole,  // hours of the provider's archive ("tvrec-depth"), 0 for none (int)
    kLogoAddressRole,   // the picture address of the logo (ChannelLogoAddress); empty: none
  };

  // The list must outlive the model.
  explicit ChannelListModel(const ChannelList& list, QObject* parent = nullptr);

  const ChannelList& list() const { return list_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The whole list was replaced: the views read it anew.
  void ListChanged();
  // Entries first...last changed (clamped to the rows the views know).
  void RowsChanged(int first, int last);
  // "menu-style" = 0: the menu caption of a channel with a running programme carries it after
  // a tab ("12. Name\tHH:mm-HH:mm, 40% Title"; menus show that part at the right).
  void SetProgrammeInMenu(bool shown);

 private:
  const ChannelList& list_;
  int rows_ = 0;  // entries 0...HighIndex at the last ListChanged; none before the first
  bool programmeInMenu_ = false;
};

}  // namespace kvelo
