#pragma once
// The TV guide as the player uses it: the profile's guide store, the update that replaces it
// (menu command 57, a channel list that names a new guide address, the start-up), and the
// refresh pass that works out every channel's running programme, every 90 seconds, once at
// the end of the start-up, after every list load and after every import. The channel list
// rows, the channel menu and the on-screen display read the result from the channels'
// NowPlaying; the update's messages go to the on-screen display.
//
// Threads: the update runs on GuideUpdater's thread, the refresh pass on a thread of its own
// (one at a time; a pass that falls due while one runs is dropped). Both read only a copy of
// the channels' guide fields, taken on the user-interface thread after every list change, and
// the thread-safe store; their results come back as queued calls on this object, so nothing
// reaches it after it is gone. Stop (and the destructor) stops the update and joins both
// threads. Every public function is for the user-interface thread; the list and the user
// interface must outlive the object.
#include <QObject>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "guide/guide_settings.h"
#include "guide/guide_store.h"
#include "guide/guide_update.h"
#include "scripting/module_host.h"

namespace kvelo {

class ChannelList;
class UserInterface;

// How often the refresh pass runs by itself.
inline constexpr int kGuideRefreshMs = 90 * 1000;

class PlayerGuide : public QObject {
  Q_OBJECT

 public:
  // folder: the guide folder (the profile's "TVGuide"), without a trailing "/".
  PlayerGuide(ChannelList& channels, UserInterface& ui, std::string folder,
              QObject* parent = nullptr);
  ~PlayerGuide() override;

  GuideStore& store() { return store_; }
  // The guide settings of the run; the address list and the archive template may change
  // later (a channel list's header names them).
  void Configure(const GuideSettings& settings);
  const GuideSettings& settings() const { return settings_; }
  void SetAddressList(const std::string& addresses);
  void SetArchiveTemplate(const std::string& archiveTemplate);

  // The channel list was replaced: the threads' copy of the channels is taken anew.
  void ChannelsChanged();

  // Converts a loose guide file of the folder and rebuilds the guide names (start-up).
  void RebuildNames();
  bool HasGuideNames() const;

  // The guide update (menu command 57). False when one runs already or no address is set.
  bool StartUpdate();
  bool UpdateRunning() const;
  // Waits until a running update has ended by itself (tests).
  void WaitForUpdate();

  // One refresh pass on its thread; nothing when one runs.
  void StartRefresh();
  // Waits for a running refresh pass (tests); its results arrive as queued calls afterwards.
  void WaitForRefresh();
  void StartRefreshTimer();
  // The shutdown: the timer stops, a running update is stopped (the previous store stays)
  // and both threads are joined; the fingerprint of an import that ended meanwhile is handed
  // on (hashChanged) before it returns.
  void Stop();

  // The guide of channel `index` (-1: the current channel) and, from it, the programme that
  // runs now, kept as the channel's NowPlaying (what the on-screen display shows).
  ChannelGuide GuideOf(int index);
  TProgNow CurrentProgramme(int index);

 signals:
  void updateRunningChanged(bool running);
  // An update imported a guide: its fingerprint, kept as "url-tvg-hash".
  void hashChanged(const QString& hash);
  // A refresh pass wrote the channels' programmes (the rows have been told).
  void programmesRefreshed();

 private:
  struct ChannelProgramme {
    int index = 0;
    std::string name;
    TProgNow now;
  };
  // Runs one pass over the copy of the channels and hands its results to this thread.
  RefreshOutcome RunRefresh();
  void ApplyProgrammes(const std::vector<ChannelProgramme>& programmes, bool autoUpdateDue);
  std::vector<GuideChannel> ChannelsCopy() const;
  // Hands the fingerprint of a finished import on (hashChanged), once.
  void TakeNewHash();

  ChannelList& channels_;
  UserInterface& ui_;
  GuideSettings settings_;
  // What the threads read of the settings.
  std::atomic<int> commonShiftHours_{0};
  std::atomic<int> sensLimitPercent_{10};
  GuideStore store_;
  GuideRefreshState refreshState_;
  NoModules noModules_;  // the script module host is not built yet
  QTimer refreshTimer_;
  std::atomic<bool> stopping_{false};

  mutable std::mutex channelsLock_;
  std::vector<GuideChannel> channelsCopy_;  // guarded by channelsLock_

  std::mutex hashLock_;
  std::string pendingHash_;  // guarded by hashLock_

  std::thread refreshThread_;  // joined by the next pass, Stop and the destructor
  std::atomic<bool> refreshRunning_{false};
  // Declared last: destroyed (stopped and joined) before everything its thread uses.
  std::unique_ptr<GuideUpdater> updater_;
};

}  // namespace kvelo
