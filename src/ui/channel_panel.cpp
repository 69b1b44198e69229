#include "ui/channel_panel.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QPixmap>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <filesystem>

#include "app/app_log.h"
#include "app/profile.h"
#include "app/video_layout.h"
#include "channels/channel.h"
#include "channels/channel_menu.h"
#include "channels/channel_rows.h"
#include "channels/channel_view.h"
#include "guide/guide_channel.h"
#include "ui/channel_list_menu.h"
#include "ui/logo_disk_cache.h"
#include "ui/logo_loader.h"
#include "ui/player_guide.h"
#include "ui/video_window.h"
#include "util/date_time.h"
#include "util/numbers.h"

namespace kvelo {
namespace {

// The side of the idle screen's logo.
constexpr int kScreenLogoSide = 160;

// The profile's "Logos cache" folder (in the cache folder of the profile); none (memory only)
// before the profile is known.
std::string LogoCacheFolder() {
  if (Profile().fileBase.empty()) return {};
  return FilePathNoCreate(AppFile::kLogoCache);
}

// A panel over the video: a native window of its own, so that it stays above the engine's
// picture window when a zoom makes that reach under it, without making its ancestors native
// (the video area's window must never change, see stay_on_top.h).
void MakeSidePanel(QWidget* panel) {
  panel->setAttribute(Qt::WA_DontCreateNativeAncestors);
  panel->setAttribute(Qt::WA_NativeWindow);
  // Keys go to the video window, whose input filter makes commands of them.
  panel->setFocusPolicy(Qt::NoFocus);
  panel->hide();
}

}  // namespace

ChannelPanel::ChannelPanel(VideoWindow* video, ChannelListModel* model, ChannelList& channels,
                           UserInterface& ui, PlayerGuide& guide, QObject* parent)
    : QObject(parent),
      video_(video),
      model_(model),
      channels_(channels),
      ui_(ui),
      guide_(guide),
      logoLoader_(std::make_unique<LogoLoader>(LogoCacheFolder())),
      screenLogoLoader_(std::make_unique<LogoLoader>(std::string())) {
  list_ = new ChannelListView(model_, channels_, ui_, video_);
  list_->setObjectName("lstPlaylist");
  list_->SetLogoSources(&logos_, logoLoader_.get());
  guideList_ = new GuideListPanel(video_);
  guideList_->setObjectName("lstTVGuide");
  for (QWidget* panel : {static_cast<QWidget*>(list_), static_cast<QWidget*>(guideList_)}) {
    MakeSidePanel(panel);
    panel->installEventFilter(this);
    static_cast<QAbstractScrollArea*>(panel)->viewport()->installEventFilter(this);
  }

  connect(list_, &ChannelListView::playRequested, this, &ChannelPanel::playRequested);
  connect(list_, &ChannelListView::infoRequested, this, &ChannelPanel::infoRequested);
  connect(list_, &ChannelListView::guideRequested, this, &ChannelPanel::ShowGuide);
  connect(list_, &ChannelListView::leftPressed, this, &ChannelPanel::frontRequested);
  connect(list_, &ChannelListView::commandRequested, this, &ChannelPanel::ListCommand);
  connect(guideList_, &GuideListPanel::archiveRequested, this,
          [this](int channel, const QString& playText) {
            HideGuide();
            emit archiveRequested(channel, playText);
          });
  connect(screenLogoLoader_.get(), &LogoLoader::finished, this, [this] {
    const QImage logo = screenLogoLoader_->Find(screenLogoAddress_);
    if (!logo.isNull() && video_) video_->setLogo(QPixmap::fromImage(logo));
  });
}

ChannelPanel::~ChannelPanel() {
  StopLogoLoading();
  // The rows' painter reads the logo names and the loader, which go with this object.
  delete list_;
  delete guideList_;
}

// ---- start-up, loads and shutdown ----------------------------------------------------------

void ChannelPanel::LoadLogos() {
  AppLog::Write("internal chlogos loaded count=" + std::to_string(logos_.size() - 1));
  for (const std::string& folder : ExternalLogoFolders()) logos_.AddFolder(folder);
  AppLog::Write("external chlogos loaded count=" + std::to_string(logos_.size() - 1));
  list_->rowPainter()->ForgetLogos();
  list_->viewport()->update();
}

void ChannelPanel::StartLogoLoading() {
  list_->rowPainter()->ForgetLogos();
  logoLoader_->Start(ChannelLogoAddresses(channels_), ScaledPixels(24, options_.scale));
}

void ChannelPanel::StopLogoLoading() {
  logoLoader_->Stop();
  screenLogoLoader_->Stop();
}

void ChannelPanel::ShowScreenLogo(const std::string& url) {
  screenLogoAddress_ = QString::fromStdString(url);
  screenLogoLoader_->Start({url}, kScreenLogoSide);
}

void ChannelPanel::SetHeaderCaptions(const QString& allChannels, const QString& favourites) {
  list_->rowPainter()->SetHeaderCaptions({allChannels, favourites});
  list_->RebuildRows();
}

void ChannelPanel::SetOptions(const ChannelPanelOptions& options) {
  const bool newLogoSide = options.scale != options_.scale;
  options_ = options;
  list_->SetScrollBarShown(options.scrollBar);
  guideList_->SetScrollBarShown(options.scrollBar);
  list_->SetLayoutOptions({options.scale, options.programmeInList});
  if (newLogoSide) StartLogoLoading();
}

// ---- placement -----------------------------------------------------------------------------

SidePanels ChannelPanel::Placement(int clientWidth) const {
  SidePanels side;
  side.onLeft = options_.onLeft;
  const int scrollBar =
      options_.scrollBar ? list_->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
  const int width = ListPanelWidth(clientWidth, options_.scale, scrollBar);
  if (listShown_) side.listWidth = width;
  if (guideShown_) {
    // Both panels together take at most the list's 80 % of the width.
    const int room = static_cast<int>(RoundHalfEven(0.8 * clientWidth)) - side.listWidth;
    side.guideWidth = std::clamp(room, 0, width);
  }
  return side;
}

void ChannelPanel::Place(int clientWidth, int clientHeight) {
  const SidePanels side = Placement(clientWidth);
  const int listLeft = side.onLeft ? 0 : clientWidth - side.listWidth;
  const int guideLeft = side.onLeft ? side.listWidth : listLeft - side.guideWidth;
  list_->setGeometry(listLeft, 0, side.listWidth, clientHeight);
  guideList_->setGeometry(guideLeft, 0, side.guideWidth, clientHeight);
  list_->setVisible(listShown_ && side.listWidth > 0);
  guideList_->setVisible(guideShown_ && side.guideWidth > 0);
  list_->raise();
  guideList_->raise();
}

// ---- the channel list ----------------------------------------------------------------------

void ChannelPanel::ShowList(bool shown) {
  if (shown == listShown_) return;
  listShown_ = shown;
  if (shown && list_->SelectedRow() < 0) FollowCurrent(channels_.CurrentIndex);
  emit shownChanged(listShown_, guideShown_);
}

int ChannelPanel::SelectedChannel() const {
  const int row = list_->SelectedRow();
  return row >= 0 ? row + 1 : 0;
}

void ChannelPanel::FollowCurrent(int channel) {
  if (channel >= 1 && channel <= channels_.HighIndex) list_->SelectRow(channel - 1);
}

void ChannelPanel::SelectEdge(bool last) {
  if (channels_.HighIndex < 1) return;
  const int row = last ? channels_.HighIndex - 1 : 0;
  list_->SelectRow(row);
  emit infoRequested(row + 1);
}

void ChannelPanel::MoveSelection(int step) {
  const int rows = channels_.HighIndex;
  if (rows < 1 || step == 0) return;
  int row = list_->SelectedRow();
  if (row < 0) row = std::clamp(channels_.CurrentIndex - 1, 0, rows - 1) - step;
  // Rows of collapsed groups are 0 pixels high (their header keeps its band): passed over.
  int next = row;
  for (int candidate = row + step; candidate >= 0 && candidate < rows; candidate += step) {
    if (list_->rowPainter()->RowHeight(candidate) > 0) {
      next = candidate;
      break;
    }
  }
  if (next < 0 || next >= rows) return;
  list_->SelectRow(next);
  emit infoRequested(next + 1);
}

void ChannelPanel::ToggleGroupOfSelection() {
  ShowFavouritesOnly(channels_, ui_, false);
  int channel = SelectedChannel();
  while (channel >= 1 && !StartsGroupRow(channels_, channel)) --channel;
  if (channel < 1) return;
  list_->SelectRow(channel - 1);
  ToggleGroup(channels_, ui_, channel, GroupToggle::kToggle);
}

void ChannelPanel::ActivateSelection() {
  const int channel = SelectedChannel();
  if (channel < 1) return;
  if (channels_.ShowAll && StartsGroupRow(channels_, channel) && !channels_[channel].Visible) {
    ToggleGroup(channels_, ui_, channel, GroupToggle::kExpand);
    return;
  }
  emit playRequested(channel);
  ShowList(false);
}

void ChannelPanel::ListCommand(int command, int channel) {
  switch (command) {
    case kListGuidePanel:
      if (guideShown_) {
        HideGuide();
      } else {
        ShowGuide(channel >= 1 ? channel : channels_.CurrentIndex);
      }
      break;
    case kListChannelSettings:
      emit channelSettingsRequested(channel);
      break;
    default:
      // The items of the features still to come (a separate player window, background
      // recording, provider lists) are disabled in the menu.
      break;
  }
}

// ---- the guide list ------------------------------------------------------------------------

void ChannelPanel::SetGuideShown(bool shown) {
  guideShown_ = shown;
  list_->SetGuidePanelShown(shown);
  emit shownChanged(listShown_, guideShown_);
}

void ChannelPanel::ShowGuide(int channel) {
  if (channel < 1 || channel > channels_.HighIndex) return;
  const ChannelGuide guide = guide_.GuideOf(channel);
  const bool wasShown = guideShown_;
  // Placed first: the rows are laid out, and the running programme scrolled to its place,
  // for the width the list has beside the video.
  if (!wasShown) SetGuideShown(true);
  // Built anew unless it shows this channel already.
  if (!wasShown || guideList_->channelIndex() != channel) {
    guideList_->Fill(GuideChannelOf(channels_, channel), guide.list, guide.shiftHours,
                     guide_.settings().archiveTemplate, LocalNow());
  }
}

void ChannelPanel::HideGuide() {
  if (!guideShown_) return;
  SetGuideShown(false);
  guideList_->hide();
}

void ChannelPanel::ToggleGuide() {
  if (guideShown_) {
    HideGuide();
    return;
  }
  const int selected = listShown_ ? SelectedChannel() : 0;
  ShowGuide(selected >= 1 ? selected : channels_.CurrentIndex);
}

void ChannelPanel::GuideSelectEdge(bool last) {
  const int rows = guideList_->model()->rowCount();
  if (rows < 1) return;
  guideList_->setCurrentIndex(guideList_->model()->index(last ? rows - 1 : 0, 0));
}

void ChannelPanel::GuideMoveSelection(int step) {
  const int rows = guideList_->model()->rowCount();
  if (rows < 1) return;
  const int row = std::clamp(guideList_->currentIndex().row() + step, 0, rows - 1);
  guideList_->setCurrentIndex(guideList_->model()->index(row, 0));
}

void ChannelPanel::GuideActivateSelection() { PlayArchiveRow(guideList_->currentIndex().row()); }

void ChannelPanel::PlayArchiveRow(int row) {
  const GuideListView& view = guideList_->guideRows();
  const int channel = guideList_->channelIndex();
  if (row < 0 || row >= static_cast<int>(view.rows.size()) || view.firstArchiveRow < 0 ||
      row < view.firstArchiveRow || row > view.lastArchiveRow || channel < 1) {
    return;
  }
  const int number = view.rows[static_cast<size_t>(row)].number;
  if (number <= 0) return;
  const ChannelGuide guide = guide_.GuideOf(channel);
  const std::optional<std::string> text =
      ArchivePlaybackText(guide_.settings().archiveTemplate, GuideChannelOf(channels_, channel),
                          guide.list, guide.shiftHours, number, LocalNow());
  if (!text) return;
  HideGuide();
  emit archiveRequested(channel, QString::fromStdString(*text));
}

// ---- input ---------------------------------------------------------------------------------

bool ChannelPanel::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
      // The command map decides what keys do, also while a panel has the focus.
      if (video_) QApplication::sendEvent(video_, event);
      return true;
    case QEvent::Wheel: {
      if (watched != list_->viewport()) break;
      auto* wheel = static_cast<QWheelEvent*>(event);
      // With Ctrl or the right button the wheel switches channels, as over the video.
      if ((wheel->modifiers() & Qt::ControlModifier) || (wheel->buttons() & Qt::RightButton)) {
        if (video_) QApplication::sendEvent(video_, event);
        return true;
      }
      // Over the list the wheel moves the selection, one row per notch.
      const int delta = wheel->angleDelta().y();
      if (delta == 120 || delta == -120) MoveSelection(delta > 0 ? -1 : 1);
      return true;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kvelo
