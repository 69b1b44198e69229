#include "ui/player_guide.h"

#include "app/app_log.h"
#include "app/user_interface.h"
#include "channels/channel.h"
#include "guide/guide_channel.h"
#include "util/date_time.h"

namespace kvelo {

PlayerGuide::PlayerGuide(ChannelList& channels, UserInterface& ui, std::string folder,
                         QObject* parent)
    : QObject(parent), channels_(channels), ui_(ui), store_(std::move(folder)) {
  refreshTimer_.setInterval(kGuideRefreshMs);
  connect(&refreshTimer_, &QTimer::timeout, this, &PlayerGuide::StartRefresh);
  GuideUpdateCallbacks callbacks;
  // Called on the update thread: the on-screen display takes messages from any thread.
  callbacks.message = [this](const std::string& text) {
    ui_.ShowOsd(kOsdMessage, text, kOsdTimerRestart);
  };
  callbacks.refresh = [this] { return RunRefresh(); };
  // The logo set is filled once at start-up (the guide folder is one of its folders) and only
  // read afterwards, so the pictures of a new store wait for the next start.
  updater_ = std::make_unique<GuideUpdater>(store_, refreshState_, DefaultGuideUpdateServices(),
                                            noModules_, std::move(callbacks));
}

PlayerGuide::~PlayerGuide() { Stop(); }

void PlayerGuide::Configure(const GuideSettings& settings) {
  settings_ = settings;
  commonShiftHours_ = settings.commonShiftHours;
  sensLimitPercent_ = settings.sensLimitPercent;
}

void PlayerGuide::SetAddressList(const std::string& addresses) {
  settings_.addressList = addresses;
}

void PlayerGuide::SetArchiveTemplate(const std::string& archiveTemplate) {
  settings_.archiveTemplate = archiveTemplate;
}

void PlayerGuide::ChannelsChanged() {
  std::vector<GuideChannel> copy = GuideChannelsOf(channels_);
  std::lock_guard lock(channelsLock_);
  channelsCopy_ = std::move(copy);
}

std::vector<GuideChannel> PlayerGuide::ChannelsCopy() const {
  std::lock_guard lock(channelsLock_);
  return channelsCopy_;
}

void PlayerGuide::RebuildNames() {
  store_.RebuildGuideNames(true);
  store_.ClearGuideCache();
}

bool PlayerGuide::HasGuideNames() const { return store_.GuideNameCount() > 0; }

// ---- the update ----------------------------------------------------------------------------

bool PlayerGuide::StartUpdate() {
  if (stopping_) return false;
  const GuideUpdateConfig config = MakeGuideUpdateConfig(settings_, std::string());
  const bool started = updater_->StartGuideUpdate(config, [this](const GuideUpdateResult& result) {
    // On the update thread. The fingerprint is also kept here, so that a close that stops the
    // update before the queued call below runs still finds it (Stop).
    if (result.imported && !result.newHash.empty()) {
      std::lock_guard lock(hashLock_);
      pendingHash_ = result.newHash;
    }
    QMetaObject::invokeMethod(
        this,
        [this, result] {
          for (const std::string& note : result.notes) AppLog::Write(note);
          if (!result.error.empty()) AppLog::Write("tvguide update refused: " + result.error);
          TakeNewHash();
          emit updateRunningChanged(false);
        },
        Qt::QueuedConnection);
  });
  if (started) emit updateRunningChanged(true);
  return started;
}

void PlayerGuide::TakeNewHash() {
  std::string hash;
  {
    std::lock_guard lock(hashLock_);
    hash.swap(pendingHash_);
  }
  if (hash.empty()) return;
  settings_.storedHash = hash;
  emit hashChanged(QString::fromStdString(hash));
}

bool PlayerGuide::UpdateRunning() const { return !updater_->CommandEnabled(); }

void PlayerGuide::WaitForUpdate() { updater_->Wait(); }

// ---- the refresh pass ----------------------------------------------------------------------

void PlayerGuide::StartRefresh() {
  if (stopping_ || refreshRunning_.exchange(true)) return;
  if (refreshThread_.joinable()) refreshThread_.join();
  refreshThread_ = std::thread([this] {
    RunRefresh();
    refreshRunning_ = false;
  });
}

void PlayerGuide::WaitForRefresh() {
  if (refreshThread_.joinable()) refreshThread_.join();
}

void PlayerGuide::StartRefreshTimer() { refreshTimer_.start(); }

RefreshOutcome PlayerGuide::RunRefresh() {
  const std::vector<GuideChannel> channels = ChannelsCopy();
  auto programmes = std::make_shared<std::vector<ChannelProgramme>>();
  programmes->reserve(channels.size());
  const RefreshOutcome outcome = RefreshChannelGuides(
      store_, refreshState_, channels, commonShiftHours_.load(), LocalNow(), true,
      sensLimitPercent_.load(), &stopping_,
      [&programmes](const GuideChannel& channel, const TProgNow& now, const std::string&) {
        programmes->push_back({channel.index, channel.name, now});
      });
  if (outcome.ran) {
    const bool autoUpdateDue = outcome.autoUpdateDue;
    QMetaObject::invokeMethod(
        this, [this, programmes, autoUpdateDue] { ApplyProgrammes(*programmes, autoUpdateDue); },
        Qt::QueuedConnection);
  }
  return outcome;
}

void PlayerGuide::ApplyProgrammes(const std::vector<ChannelProgramme>& programmes,
                                  bool autoUpdateDue) {
  // A load may have replaced the list since the copy was taken: only the channels that are
  // still where they were take their programme.
  for (const ChannelProgramme& programme : programmes) {
    Channel* channel = channels_.Find(programme.index);
    if (channel && programme.index >= 1 && channel->Name == programme.name)
      channel->NowPlaying = programme.now;
  }
  if (channels_.HighIndex >= 1) ui_.ChannelRowsChanged(channels_, 1, channels_.HighIndex);
  emit programmesRefreshed();
  if (autoUpdateDue && !UpdateRunning()) StartUpdate();
}

void PlayerGuide::Stop() {
  stopping_ = true;
  refreshTimer_.stop();
  updater_->Stop();
  WaitForRefresh();
  // An import that ended just now: its fingerprint is kept before the close writes it.
  TakeNewHash();
}

// ---- look-ups ------------------------------------------------------------------------------

ChannelGuide PlayerGuide::GuideOf(int index) {
  return store_.GuideForChannel(GuideChannelOf(channels_, index), settings_.commonShiftHours);
}

TProgNow PlayerGuide::CurrentProgramme(int index) {
  return CurrentProgrammeOfChannel(store_, channels_, index, settings_.commonShiftHours,
                                   LocalNow());
}

}  // namespace kvelo
