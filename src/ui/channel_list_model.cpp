/*
 * Answers Qt's queries by reading the channel list on the spot; apart from the caption switch, the
 * only state kept between calls is the row count. ListChanged takes that count from the list
 * inside a model reset, and rowCount, data and RowsChanged all stay within it, so the count moves
 * only when the views are told. Before the first ListChanged the model is therefore empty,
 * whatever the list holds.
 */
#include "ui/channel_list_model.h"

#include <QVariantMap>
#include <algorithm>

#include "channels/channel.h"
#include "channels/channel_menu.h"
#include "channels/channel_view.h"
#include "guide/guide_channel.h"
#include "ui/player_ui_detail.h"

namespace kvelo {
namespace {

using player_ui_detail::Q;

QVariant Programme(const TProgNow& now) {
  if (now.status != kGuideRunning) return QVariantMap();
  return QVariantMap{{"title", Q(now.title)},
                     {"start", Q(now.start)},
                     {"end", Q(now.end)},
                     {"progress", now.progress}};
}

}  // namespace

ChannelListModel::ChannelListModel(const ChannelList& list, QObject* parent)
    : QAbstractListModel(parent), list_(list) {}

int ChannelListModel::rowCount(const QModelIndex& parent) const {
  // A valid parent means a row is being asked for its children; the list is flat, so it has none.
  return parent.isValid() ? 0 : rows_;
}

QVariant ChannelListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rows_ ||
      index.row() >= ChannelList::kCapacity) {
    return {};
  }
  const int row = index.row();
  const Channel& channel = list_[row];
  switch (role) {
    case Qt::DisplayRole:
      return Q(channel.Name);
    case kTitleRole:
      return Q(channel.Title);
    case kNumberRole:
      return row;
    case kGroupRole:
      return Q(channel.Group);
    case kGroupStartRole:
      return StartsGroupRow(list_, row);
    case kLogoKeyRole:
      return Q(ChannelLogoKey(channel));
    case kFavouriteRole:
      return channel.Favourite;
    case kVisibleRole:
      return channel.Visible;
    case kProgrammeRole:
      return Programme(channel.NowPlaying);
    case kMenuCaptionRole:
      // Row 0, the File-or-stream entry, keeps its plain caption whatever its programme state.
      if (programmeInMenu_ && row >= 1 && channel.NowPlaying.status == kGuideRunning)
        return Q(ChannelRowText(GuideChannelOf(list_, row), channel.NowPlaying, true));
      return Q(ChannelMenuCaption(list_, row));
    case kArchiveDepthRole:
      return static_cast<int>(channel.ArchiveDepth);
    case kLogoAddressRole:
      return Q(ChannelLogoAddress(list_, row));
    default:
      return {};
  }
}

QHash<int, QByteArray> ChannelListModel::roleNames() const {
  QHash<int, QByteArray> names = QAbstractListModel::roleNames();
  names[Qt::DisplayRole] = "name";
  names[kTitleRole] = "title";
  names[kNumberRole] = "number";
  names[kGroupRole] = "group";
  names[kGroupStartRole] = "groupStart";
  names[kLogoKeyRole] = "logo";
  names[kFavouriteRole] = "favourite";
  names[kVisibleRole] = "visible";
  names[kProgrammeRole] = "programme";
  names[kMenuCaptionRole] = "menuCaption";
  names[kArchiveDepthRole] = "archiveDepth";
  names[kLogoAddressRole] = "logoAddress";
  return names;
}

void ChannelListModel::ListChanged() {
  beginResetModel();
  // HighIndex is the last entry in use, so 11 gives 12 rows and -1 gives none. The count changes
  // between begin and end because views must drop their old indexes first.
  rows_ = std::clamp(list_.HighIndex + 1, 0, ChannelList::kCapacity);
  endResetModel();
}

void ChannelListModel::RowsChanged(int first, int last) {
  first = std::max(first, 0);
  // With 5 rows, a report of 3...9 is cut to 3...4, while 7...9 becomes 7...4 and is dropped. An
  // empty model makes last -1, so nothing is emitted.
  last = std::min(last, rows_ - 1);
  if (first > last) return;
  emit dataChanged(index(first), index(last));
}

void ChannelListModel::SetProgrammeInMenu(bool shown) {
  if (shown == programmeInMenu_) return;
  programmeInMenu_ = shown;
  // Naming the role tells views that nothing but the caption changed. Without rows there is no
  // valid index to report.
  if (rows_ > 0) emit dataChanged(index(0), index(rows_ - 1), {kMenuCaptionRole});
}

}  // namespace kvelo
