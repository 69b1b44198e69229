#pragma once
// The channel list panel and the TV-guide list beside the video, with what feeds them: the
// list view (ChannelListView over the channel model), the guide list (GuideListPanel), the
// logo names (LogoLibrary with the external logo folders) and the logo loaders (the rows'
// downloaded logos, and the idle screen's logo that a channel list may name). It places the
// two panels at the side of the video window that "playlist-side" names, the guide list
// between the channel list and the video, and says what the keyboard, the wheel and the
// commands do on them (the list and guide parts of the command map's target).
//
// What leaves the panel goes out as signals: a channel to play, a channel's information to
// show, an archive programme to play, the window to bring forward, and a change of what is
// shown (the window layout then lays the video area out anew). Keys and wheel turns with Ctrl
// or the right button that reach the panels go on to the video window, whose input filter
// turns them into commands.
//
// Ownership and threads: the panels are children of the video window (deleted with it, or by
// this object's destructor when it goes first); the loaders' threads are stopped and joined
// by StopLogoLoading and the destructor. The video window, the model, the list, the user
// interface and the guide must outlive the panel. User-interface thread only.
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <string>

#include "ui/channel_list_view.h"
#include "ui/guide_list_panel.h"
#include "ui/logo_library.h"

class QEvent;

namespace kvelo {

class ChannelList;
class ChannelListModel;
class LogoLoader;
class PlayerGuide;
class UserInterface;
class VideoWindow;

// The settings the panel shows by.
struct ChannelPanelOptions {
  int scale = 100;              // "playlist-scale"
  bool programmeInList = true;  // "playlist-style" = 0
  bool scrollBar = false;       // "playlist-scroll"
  bool onLeft = false;          // "playlist-side"
};

// How wide the panels are beside the video (0 for a hidden one) and on which side.
struct SidePanels {
  int listWidth = 0;
  int guideWidth = 0;
  bool onLeft = false;
  int total() const { return listWidth + guideWidth; }
};

class ChannelPanel : public QObject {
  Q_OBJECT

 public:
  ChannelPanel(VideoWindow* video, ChannelListModel* model, ChannelList& channels,
               UserInterface& ui, PlayerGuide& guide, QObject* parent = nullptr);
  ~ChannelPanel() override;

  ChannelListView* listView() const { return list_; }
  GuideListPanel* guideList() const { return guideList_; }
  const LogoLibrary& logoLibrary() const { return logos_; }
  LogoLoader& logoLoader() const { return *logoLoader_; }

  // --- start-up, loads and shutdown -----------------------------------------------------
  // Adds the pictures of the external logo folders to the logo names (once, at start-up) and
  // logs what the names hold.
  void LoadLogos();
  // After every list load: the rows' picture addresses are fetched anew.
  void StartLogoLoading();
  // Stops both loaders and waits for their threads (shutdown).
  void StopLogoLoading();
  // The idle screen's logo from a picture address ("url-scrlogo"); on failure the old one stays.
  void ShowScreenLogo(const std::string& url);
  // The header texts that replace "$top" and the favourites view's group names (the
  // translated captions of main-menu item 66 and list-menu item 16).
  void SetHeaderCaptions(const QString& allChannels, const QString& favourites);
  void SetOptions(const ChannelPanelOptions& options);
  const ChannelPanelOptions& options() const { return options_; }

  // --- placement ------------------------------------------------------------------------
  // The panels' widths for a video window clientWidth pixels wide: the list
  // min(scroll bar + s(260), 80 % of the width); the guide as wide, within what the list
  // leaves of those 80 %.
  SidePanels Placement(int clientWidth) const;
  // Puts the panels where Placement says, over the whole height.
  void Place(int clientWidth, int clientHeight);

  // --- the channel list -----------------------------------------------------------------
  bool ListShown() const { return listShown_; }
  void ShowList(bool shown);
  // The channel of the selected row; 0 when no row is selected.
  int SelectedChannel() const;
  // The list selects the row of the channel that became current.
  void FollowCurrent(int channel);
  // The first or last row, and its channel's information.
  void SelectEdge(bool last);
  // By step rows, passing over hidden rows, and the selected channel's information.
  void MoveSelection(int step);
  // All channels shown; the group of the selection (its nearest group start at or above it)
  // collapses or expands.
  void ToggleGroupOfSelection();
  // Enter: a collapsed group expands, otherwise the selected channel plays and the list goes.
  void ActivateSelection();

  // --- the guide list -------------------------------------------------------------------
  bool GuideShown() const { return guideShown_; }
  // Shows the guide of a channel (1 … HighIndex); nothing for another index.
  void ShowGuide(int channel);
  void HideGuide();
  // Menu command 49: hides the guide when shown, else shows it for the channel selected in
  // the shown list, or the current channel.
  void ToggleGuide();
  void GuideSelectEdge(bool last);
  void GuideMoveSelection(int step);
  // Enter on the guide: the selected programme plays from the archive when it can.
  void GuideActivateSelection();

 signals:
  void playRequested(int channel);
  void infoRequested(int channel);
  // An archive programme: the channel and its playback text ("address\tname shown").
  void archiveRequested(int channel, const QString& playText);
  // A left press on the list: its window comes to the front.
  void frontRequested();
  // List command 13: the settings window's channel page, previewing this channel.
  void channelSettingsRequested(int channel);
  // The list or the guide was shown or hidden: the video area is laid out anew.
  void shownChanged(bool listShown, bool guideShown);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ListCommand(int command, int channel);
  void PlayArchiveRow(int row);
  void SetGuideShown(bool shown);

  VideoWindow* video_;
  ChannelListModel* model_;
  ChannelList& channels_;
  UserInterface& ui_;
  PlayerGuide& guide_;
  ChannelPanelOptions options_;
  LogoLibrary logos_;
  std::unique_ptr<LogoLoader> logoLoader_;        // the rows' pictures
  std::unique_ptr<LogoLoader> screenLogoLoader_;  // the idle screen's picture
  QString screenLogoAddress_;
  // Children of the video window; QPointer because the window may be deleted first.
  QPointer<ChannelListView> list_;
  QPointer<GuideListPanel> guideList_;
  bool listShown_ = false;
  bool guideShown_ = false;
};

}  // namespace kvelo
