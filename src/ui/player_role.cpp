#include "ui/player_role.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyle>
#include <QThread>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <thread>

#include "app/app_log.h"
#include "app/command_line.h"
#include "app/hot_keys.h"
#include "app/menu_commands.h"
#include "app/message_table.h"
#include "app/process_roles.h"
#include "app/profile.h"
#include "app/relaunch.h"
#include "app/settings_keys.h"
#include "app/settings_store.h"
#include "app/start_with_system.h"
#include "app/translation.h"
#include "app/window_class.h"
#include "channels/channel_settings_store.h"
#include "channels/playlist_loader.h"
#include "platform/ipc_endpoint.h"
#include "playback/player_core.h"
#include "playback/vlc_plugin.h"
#include "scripting/module_host.h"
#include "ui/player_ui.h"
#include "ui/splash_window.h"
#include "util/files.h"
#include "util/ini_file.h"
#include "util/md5.h"

namespace kvelo {
namespace {

constexpr std::string_view kRunSeparator = "------------------------------------";  // 36
// The packages that hold the engine on this system.
constexpr std::string_view kEnginePackages = "libvlc5 vlc-plugin-base vlc-plugin-video-output";

double SteadySeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

std::string FourPartVersion() {
  std::string version = KVELO_VERSION;
  int dots = 0;
  for (char c : version) dots += c == '.';
  for (; dots < 3; ++dots) version += ".0";
  return version;
}

// The watchdog process, terminated whenever the player ends (so that an orderly close never
// looks like a hang). Written on the user-interface thread only.
pid_t watchdogPid = -1;

void StopWatchdog() {
  if (watchdogPid > 0) kill(watchdogPid, SIGKILL);
  watchdogPid = -1;
}

// Ends the process at once with status 0; nothing else runs (destructors neither). This is
// the terminate operation every shutdown ends in, and a close before the start-up is over: it
// must not wait for anything, such as the endpoint's worker (which may be waiting on this
// thread) or the engine library's own teardown. It does not hide faults of the windows'
// teardown: PlayerUi's destructor is sound in every layout and is tested on its own.
[[noreturn]] void Terminate() {
  StopWatchdog();
  _exit(0);
}

// The keys the shutdown writes, in the order it writes them.
constexpr std::string_view kCloseKeys[] = {"panel-left",
                                           "panel-top",
                                           "panel-height",
                                           "panel-ontop",
                                           "panel-border",
                                           "panel-fs",
                                           "panel",
                                           "video-left",
                                           "video-top",
                                           "video-width",
                                           "video-height",
                                           "video-ontop",
                                           "video-fs-ontop",
                                           "video-fs",
                                           "docked",
                                           "cmn-deinterlace-on",
                                           "cmn-deinterlace",
                                           "cmn-ratio-on",
                                           "cmn-ratio",
                                           "cmn-cropping-on",
                                           "cmn-cropping",
                                           "cmn-cropping-x",
                                           "cmn-cropping-y",
                                           "cmn-tvgshift",
                                           "playlist",
                                           "playlist-collapse",
                                           "playlist-favs",
                                           "playlist-filter",
                                           "playlist-side",
                                           "playlist-style",
                                           "playlist-scroll",
                                           "playlist-scale",
                                           "menu-style",
                                           "panel-mini",
                                           "mrl",
                                           "volume",
                                           "volume-mute",
                                           "zoom",
                                           "miff",
                                           "aulang",
                                           "mux",
                                           "rec-dir",
                                           "colors",
                                           "usercolors",
                                           "intaskbar",
                                           "no-dx",
                                           "video-height-overflow",
                                           "url-m3u",
                                           "audio-card",
                                           "url-tvg",
                                           "url-tvg-hash",
                                           "autoswitch",
                                           "cache",
                                           "m3uautoload",
                                           "inactivetime",
                                           "rcserv",
                                           "rcserv-port",
                                           "useffmpeghw",
                                           "expertmode",
                                           "rec-delay",
                                           "osdtime",
                                           "cfgpage"};

// Everything the running player keeps beside its windows.
struct PlayerSession {
  InstanceMutex mutex;
  SettingsStore store;
  std::unique_ptr<PlayerUi> ui;
  std::unique_ptr<PlaylistLoader> loader;
  EndpointServer endpoint;
  bool closing = false;
  bool startPhase = true;
  bool firstRun = false;
  bool engineFallback = false;
  std::string restartArgs;
  double startTime = 0;
  std::unique_ptr<SplashWindow> splash;  // while the start-up runs, unless "/nosplash"
};

PlayerSession* session = nullptr;  // the one session of the process, owned by RunPlayerRole

// The splash progress operation (positions 0…20).
void SplashProgress(int position) {
  if (session->splash && session->splash->isVisible()) session->splash->SetProgress(position);
}

// A close request from one of the windows (the handler they all share).
void CloseRequest(CloseSource source) {
  PlayerSession& s = *session;
  if (!s.ui->FormCreated()) Terminate();
  switch (source) {
    case CloseSource::kParent:
      AppLog::Write("begin close from frmPar");
      QMetaObject::invokeMethod(
          s.ui.get(), [] { CloseRequest(CloseSource::kMain); }, Qt::QueuedConnection);
      return;
    case CloseSource::kVideo:
      AppLog::Write("begin close from frmVideo");
      CloseRequest(CloseSource::kMain);
      return;
    case CloseSource::kSettings:
      AppLog::Write("begin close from frmCfg");
      CloseRequest(CloseSource::kMain);
      return;
    case CloseSource::kMain:
      break;
  }
  if (s.closing) return;
  PlayerUi& ui = *s.ui;
  PanelState& state = ui.state();

  // 1-6: stop the timers and channel switching.
  s.closing = true;
  AppLog::Write("begin close");
  const double started = SteadySeconds();
  StopWatchdog();
  ui.StopTimers();
  AppLog::Write("timers stopped");

  // 7: the last channel, then stop playback.
  std::string lastChannel = "?";
  ChannelList& list = ui.channels();
  if (list.CurrentIndex >= 1 && list.Find(list.CurrentIndex)) {
    lastChannel = Md5Hex(list[list.CurrentIndex].Name);
  }
  if (ui.Playing()) {
    ui.StopPlayback();
    AppLog::Write("player_stop done");
  } else if (!CommandLineHasSwitch("/shclose")) {
    lastChannel = "?";
  }

  // 8-9: remember and leave full screen, hide everything.
  const bool wasFullScreen = ui.fullScreen();
  if (wasFullScreen) ui.ToggleFullScreen();
  ui.CaptureLayout();
  state.videoFs = wasFullScreen;
  const bool panelBorderNow = ui.PanelBorderToSave();
  ui.HideAll();

  // 10: the settings, in their fixed order.
  IniValues values;
  auto put = [&](std::string_view key, std::string value) {
    const SettingKey* row = FindSettingKey(key);
    std::string stored = row && row->prefixed ? s.store.PrefixedKey(key) : std::string(key);
    values.emplace_back(std::move(stored), std::move(value));
  };
  auto flag = [](bool value) { return std::string(value ? "1" : "0"); };
  const PlaylistOptions& playlist = s.loader->Options();
  const PlaybackPanel& panel = ui.panel();
  for (std::string_view key : kCloseKeys) {
    std::string value;
    if (key == "panel-left")
      value = std::to_string(state.panelLeft);
    else if (key == "panel-top")
      value = std::to_string(state.panelTop);
    else if (key == "panel-height")
      value = std::to_string(state.panelHeight);
    else if (key == "panel-ontop")
      value = flag(state.panelOnTop);
    else if (key == "panel-border")
      value = flag(panelBorderNow);
    else if (key == "panel-fs")
      value = flag(state.panelMaximized);
    else if (key == "panel")
      value = flag(state.panelVisible);
    else if (key == "video-left")
      value = std::to_string(state.videoLeft);
    else if (key == "video-top")
      value = std::to_string(state.videoTop);
    else if (key == "video-width")
      value = std::to_string(state.videoWidth);
    else if (key == "video-height")
      value = std::to_string(state.videoHeight);
    else if (key == "video-ontop")
      value = flag(state.videoOnTop);
    else if (key == "video-fs-ontop")
      value = flag(state.videoFsOnTop);
    else if (key == "video-fs")
      value = flag(state.videoFs);
    else if (key == "docked")
      value = flag(state.docked);
    else if (key == "panel-mini")
      value = flag(state.panelMini);
    else if (key == "mrl")
      value = lastChannel;
    else if (key == "volume")
      value = std::to_string(state.volume);
    else if (key == "volume-mute")
      value = flag(state.muted);
    else if (key == "zoom")
      value = std::to_string(state.zoom);
    else if (key == "intaskbar")
      value = flag(state.intaskbar);
    else if (key == "video-height-overflow")
      value = std::to_string(state.fitToWidth);
    else if (key == "osdtime")
      value = std::to_string(state.osdTime);
    else if (key == "inactivetime")
      value = state.inactiveHours;
    else if (key == "cmn-deinterlace-on")
      value = flag(panel.commonDeinterlaceOn);
    else if (key == "cmn-deinterlace")
      value = std::to_string(panel.commonDeinterlace);
    else if (key == "cmn-ratio-on")
      value = flag(panel.commonRatioOn);
    else if (key == "cmn-ratio")
      value = panel.commonRatio;
    else if (key == "cmn-cropping-on")
      value = flag(panel.commonCroppingOn);
    else if (key == "cmn-cropping")
      value = flag(panel.commonCropping);
    else if (key == "cmn-cropping-x")
      value = panel.commonCroppingX;
    else if (key == "cmn-cropping-y")
      value = panel.commonCroppingY;
    else if (key == "miff")
      value = panel.multicastInterface;
    else if (key == "aulang")
      value = panel.audioLanguage;
    else if (key == "audio-card")
      value = panel.audioDevice;
    else if (key == "mux")
      value = std::to_string(panel.container);
    else if (key == "rec-dir")
      value = panel.recordingFolder;
    else if (key == "no-dx")
      value = flag(panel.openGl);
    else if (key == "useffmpeghw")
      value = flag(panel.hwDecoding);
    else if (key == "rec-delay")
      value = flag(panel.rewindMode);
    else if (key == "colors")
      value = state.colors;
    else if (key == "usercolors")
      value = flag(state.userColors);
    else if (key == "url-m3u")
      value = playlist.playlistAddress;
    else if (key == "url-tvg")
      value = playlist.guideAddress;
    else if (key == "cache")
      value = panel.cache;
    else if (key == "m3uautoload")
      value = flag(playlist.autoLoad);
    // Keys whose controls arrive later (the settings window) keep their stored value.
    else
      value = s.store.Read(key);
    put(key, std::move(value));
  }
  // A failed write must not be logged as saved.
  AppLog::Write(s.store.WriteMany(values) ? "settings saved" : "settings not saved: write failed");

  // 11-13: modules quit (none yet), channel settings.
  ui.HideAll();
  ChannelSettingsStore channelSettings;
  channelSettings.WriteBack(list, false, false);
  AppLog::Write("mrl-settings saved");

  // 14-19: background threads (none run yet), the temporary folder.
  AppLog::Write("bgthreads ended");
  if (s.restartArgs.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(FilePathNoCreate(AppFile::kGuideFolder) + ".tmp", ignored);
    RemoveDirectoryTree(TempFolder(false, ".tmp").path);
  }
  AppLog::Write("forms and tray hidden, temp cleaned");
  AppLog::Write("frmvideo and frmcfg closed");

  // 21-22: the remote-control server (not started yet), the mutex.
  s.mutex.handle = InstanceLock();
  AppLog::Write("mutex closed");

  // 24: relaunch.
  CarryOutRelaunch(
      DecideRelaunch(s.restartArgs, false, StartWithSystemEnabled(), s.store.ReadBool("rcserv")));
  AppLog::Write("restart or agent");

  // 25-27: the engine, the statistics senders (none yet), the end.
  AppLog::Write("beging destoying vlc");
  ui.DestroyEngine();
  AppLog::Write("vlc destoyed");
  AppLog::Write("stat commited if needed");
  AppLog::Write("form closed in " + Seconds(SteadySeconds() - started) + " sec");
  AppLog::Write(kRunSeparator);
  Terminate();
}

// The main endpoint: what other processes of the program send to the main window.
std::optional<IpcReply> HandleEndpointMessage(const IpcMessage& message) {
  PlayerUi& ui = *session->ui;
  IpcReply reply;
  reply.result = 1;
  switch (message.kind) {
    case IpcMessageKind::kPing:
      // Answered by the user-interface thread, so that a hung window does not answer.
      ui.PostAndWait([] {});
      return reply;
    case IpcMessageKind::kCommand: {
      const int command = static_cast<int>(message.param);
      ui.Post([&ui, command] { ui.ExecuteMenuCommand(command); });
      return reply;
    }
    case IpcMessageKind::kClose:
      ui.Post([] { CloseRequest(CloseSource::kMain); });
      return reply;
    case IpcMessageKind::kKeyDown: {
      const int key = static_cast<int>(message.param);
      const int modifiers = static_cast<int>(message.param2);
      ui.Post([&ui, key, modifiers] { ui.commandMap().VideoKeyDown(key, modifiers); });
      return reply;
    }
    case IpcMessageKind::kKeyUp:
      return reply;
    case IpcMessageKind::kAppCommand: {
      const int code = static_cast<int>(message.param);
      ui.Post([&ui, code] { ui.commandMap().ApplicationCommand(code); });
      return reply;
    }
    case IpcMessageKind::kRestore:
      ui.Post([&ui] { ui.RestoreRequested(); });
      return reply;
    case IpcMessageKind::kReadStatus:
      return reply;
  }
  return std::nullopt;
}

std::string MakeUid() {
  std::mt19937_64 random(
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  return Md5Hex(std::to_string(now) + std::to_string(unit(random)) + std::to_string(unit(random)));
}

// C.11: loads the engine; when it is missing the user may go on without playback.
void LoadEngineOrAsk() {
  PlayerSession& s = *session;
  AppLog::Write("begin loading vlc");
  const double started = SteadySeconds();
  std::string error;
  const std::string args = s.store.Read("setvlcargv");
  if (!s.ui->CreateEngine(args, error)) {
    const std::string text = "Модули VLC не запускаются!\n\n" + error +
                             "\n\nУстановите пакеты: " + std::string(kEnginePackages) +
                             "\n\nПродолжить без воспроизведения?";
    if (s.ui->ShowMessage(text, MessageIcon::kQuestion, MessageButtons::kYesNo) !=
        MessageAnswer::kYes) {
      AppLog::Write("halt now - novlc");
      AppLog::Write(kRunSeparator);
      Terminate();
    }
    s.engineFallback = true;
    AppLog::Write("continuing without vlc");
    return;
  }
  TVLCPlugin& engine = *s.ui->engine();
  AppLog::Write("vlc loaded path=\"" + engine.EngineDirectory() + "\" version=\"" +
                engine.VersionText() + "\" br=" + std::to_string(EngineGeneration()) + " in " +
                Seconds(SteadySeconds() - started) + " sec");
  AppLog::Write("video container configured");
  if (PlayerCore* core = s.ui->core()) core->ApplyEngineVariables(s.store.Read("setvlcvars"));
  AppLog::Write("vars imported");
}

void ReadStep2Settings() {
  PlayerSession& s = *session;
  PanelState& state = s.ui->state();
  const SettingsStore& store = s.store;
  state.panelLeft = store.ReadInt("panel-left");
  state.panelTop = store.ReadInt("panel-top");
  state.panelHeight = std::max(MainWindow::kMinimumHeight, store.ReadInt("panel-height"));
  state.videoLeft = store.ReadInt("video-left");
  state.videoTop = store.ReadInt("video-top");
  SettingDefaultContext context;
  context.mainWindowWidth = s.ui->mainWindow()->width();
  context.playlistShown = false;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    context.screenWidth = screen->geometry().width();
    context.screenHeight = screen->geometry().height();
  }
  state.videoWidth = std::atoi(store.Read("video-width", &context).c_str());
  state.videoHeight = std::atoi(store.Read("video-height", &context).c_str());
  if (state.videoWidth == context.screenWidth && state.videoHeight == context.screenHeight) {
    state.videoWidth = 720;
    state.videoHeight = 576;
  }
  state.panelOnTop = store.ReadBool("panel-ontop");
  state.panelVisible = store.ReadBool("panel");
  state.volume = store.ReadInt("volume");
  state.muted = store.ReadBool("volume-mute");
  state.zoom = store.ReadInt("zoom");
  state.videoOnTop = store.ReadBool("video-ontop");
  state.videoFsOnTop = store.ReadBool("video-fs-ontop");
  state.fitToWidth = std::atoi(store.Read("video-height-overflow", &context).c_str());
  state.intaskbar = store.ReadBool("intaskbar");
  state.osdTime = store.ReadInt("osdtime");
  // The settings panel's global and common values (option building reads them).
  PlaybackPanel& panel = s.ui->panel();
  panel.cache = store.Read("cache");
  panel.multicastInterface = store.Read("miff");
  panel.audioLanguage = store.Read("aulang");
  panel.audioDevice = store.Read("audio-card");
  panel.container = store.ReadInt("mux");
  panel.recordingFolder = store.Read("rec-dir");
  panel.openGl = store.ReadBool("no-dx");
  panel.hwDecoding = store.ReadBool("useffmpeghw");
  panel.engineArguments = store.Read("setvlcargv");
  panel.preprocessor = store.ReadBool("hlsget");
  panel.preprocessorShowLog = store.ReadBool("hlsget-showlog");
  panel.rewindMode = store.ReadBool("rec-delay");
  panel.commonDeinterlaceOn = store.ReadBool("cmn-deinterlace-on");
  panel.commonDeinterlace = store.ReadInt("cmn-deinterlace");
  panel.commonRatioOn = store.ReadBool("cmn-ratio-on");
  panel.commonRatio = store.Read("cmn-ratio");
  panel.commonCroppingOn = store.ReadBool("cmn-cropping-on");
  panel.commonCropping = store.ReadBool("cmn-cropping");
  panel.commonCroppingX = store.Read("cmn-cropping-x");
  panel.commonCroppingY = store.Read("cmn-cropping-y");
  state.inactiveHours = store.Read("inactivetime");
  state.colors = store.Read("colors");
  state.userColors = store.ReadBool("usercolors");
}

// C: the late part of the start-up, once the windows exist.
void FormCreate() {
  PlayerSession& s = *session;
  PlayerUi& ui = *s.ui;
  AppLog::Write("begin formcreate");
  const double started = SteadySeconds();

  // 2: the splash.
  if (!CommandLineHasSwitch("/nosplash")) {
    const std::string image = FirstExistingFile(
        "Loading.png",
        {Profile().profileDirectory + "/Images", Profile().programFolder + "Images"});
    s.splash = std::make_unique<SplashWindow>(QString::fromStdString(image));
    s.splash->show();
    SplashProgress(0);
  }

  // 3-4: the panel layout and defaults.
  ui.state().panelMini = s.store.ReadBool("panel-mini");
  ui.mainWindow()->setCompact(ui.state().panelMini);
  AppLog::Write("setting defaults, ui-reset done");

  // 5: translation.
  if (TranslationFileExists()) {
    ui.TranslateWindows(FilePathNoCreate(AppFile::kTranslation));
    AppLog::Write("translate done");
  }

  // 6: hot keys with the user's "Keys" section.
  HotKeyTable hotKeys;
  const std::string userFile = s.store.UserFile();
  hotKeys.ApplyOverrides(
      [&userFile](const std::string& key) { return IniReadText(userFile, "Keys", key, ""); });
  ui.ApplyHotKeys(hotKeys);
  AppLog::Write("set hotkeys done");

  // 9: the background logo.
  const std::string logoFile = FirstExistingFile(
      "Logo.png", {Profile().profileDirectory + "/Images", Profile().programFolder + "Images"});
  QPixmap logo;
  if (!logoFile.empty()) logo.load(QString::fromStdString(logoFile));
  if (logo.isNull()) logo = ui.mainWindow()->style()->standardPixmap(QStyle::SP_MediaPlay);
  ui.videoWindow()->setLogo(logo.scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  AppLog::Write("png-logo loaded");
  AppLog::Write("frmVideo created");
  AppLog::Write("lstPlaylist created");

  // 11: the engine.
  if (s.splash) s.splash->SetBusy(true);
  LoadEngineOrAsk();
  if (s.splash) s.splash->SetBusy(false);
  SplashProgress(12);
  SplashProgress(13);
  AppLog::Write("osd controls created");
  SplashProgress(14);
  AppLog::Write("tooltips created");
  SplashProgress(15);
  SplashProgress(16);

  // 14: settings, step 1.
  AppLog::Write("begin loading ini step1");
  PlaylistOptions& options = s.loader->Options();
  options.playlistAddress = s.store.Read("url-m3u");
  options.autoLoad = s.store.ReadBool("m3uautoload");
  options.guideAddress = s.store.Read("url-tvg");
  options.networkCache = s.store.Read("cache");
  options.storedCollapsedGroups = s.store.Read("playlist-collapse");
  options.storedFavourites = s.store.Read("playlist-favs");
  options.storedFilter = s.store.ReadInt("playlist-filter");
  AppLog::Write("end loading ini step1");

  // 15: the channel list.
  s.loader->LoadPlaylist(options.autoLoad && !CommandLineHasSwitch("/nosplash"));
  SplashProgress(17);

  // 16: settings, step 2.
  AppLog::Write("begin loading ini step2");
  ReadStep2Settings();

  // 17: the start channel.
  ChannelList& list = ui.channels();
  std::string startMrl = s.store.Read("mrl");
  const std::string first = CommandLineArg(1);
  const int firstIndex = first.empty() ? -1 : list.FindByMrl(first);
  if (firstIndex >= 1) startMrl = list[firstIndex].Mrl;
  if (CommandLineHasSwitch("/ch") && list.HighIndex >= 1) {
    const int n = std::clamp(static_cast<int>(std::atoi(CommandLineSwitchValue("/ch").c_str())), 1,
                             list.HighIndex);
    startMrl = list[n].Mrl;
  }
  if (startMrl.empty()) startMrl = "?";
  const int startIndex = std::max(0, list.FindByMrl(startMrl));

  // 19: docking and full screen.
  AppLog::Write("now will dock");
  ui.state().panelBorder = s.store.ReadBool("panel-border");
  ui.state().docked = s.store.ReadBool("docked");
  const bool wantFullScreen = s.store.ReadBool("video-fs") || CommandLineHasSwitch("/fs");
  const bool panelMaximized = s.store.ReadBool("panel-fs");
  ui.RestoreLayout();
  AppLog::Write("end loading ini step2");
  const SettingKey* panelLeft = FindSettingKey("panel-left");
  const bool positionStored = panelLeft && s.store.IsStored(*panelLeft);

  // 20: the last channel is forgotten until an orderly close writes it again.
  s.store.WriteTextPrefixed("mrl", "?");
  AppLog::Write("mrl in cfg erased");
  SplashProgress(18);
  ui.ApplyInterfaceColors();
  SplashProgress(19);

  // 21: the main window's place.
  ui.PlaceOnScreens(s.store.ReadBool("video-fixpos"), positionStored);

  // 22: start-up is over; the menu refresh would run now.
  ui.SetFormCreated(true);
  AppLog::Write("chnmnuupd manual start");
  SplashProgress(20);

  // 23: the splash goes.
  if (s.splash) {
    QThread::msleep(20);
    s.splash->close();
    s.splash.reset();
  }

  // 24: playback.
  const size_t scheme = first.find("://");
  const bool firstIsAddress = firstIndex < 1 && !first.empty() &&
                              (QFileInfo::exists(QString::fromStdString(first)) ||
                               (scheme != std::string::npos && scheme >= 3));
  if (firstIsAddress) {
    list[0].Mrl = first;
    ui.SwitchToChannel(0, true);
  } else {
    ui.SwitchToChannel(startIndex, !CommandLineHasSwitch("/tray"));
  }
  s.startPhase = false;
  ui.WatchFirstPicture(s.startTime);

  // 25: focus, full screen or maximized.
  if (ui.docked()) ui.mainWindow()->setFocus();
  if (wantFullScreen) {
    ui.ExecuteMenuCommand(kCmdFullScreen);
    const std::string monitor = CommandLineSwitchValue("/fs");
    if (monitor.size() == 1 && monitor[0] >= '1' && monitor[0] <= '9') {
      ui.FullScreenOnMonitor(monitor[0] - '1');
    }
  } else if (panelMaximized) {
    ui.mainWindow()->showMaximized();
  }

  // 27: the network-interface monitor and the watchdog.
  if (s.store.ReadInt("iffmon") == 1) ui.StartInterfaceMonitor(s.store.Read("miff"));
  if (s.store.ReadInt("watchdog") == 1) watchdogPid = StartWatchdog(getpid());

  // D: the first tick of the main timer.
  ui.SetFirstTickAction([&ui] {
    if (CommandLineHasSwitch("/pufail")) {
      session->store.WriteInt("update-silent", 0);
      ui.ShowMessage(MessageBoxText(32), MessageIcon::kInformation, MessageButtons::kOk);
    }
    if (CommandLineHasSwitch("/tray")) ui.ExecuteMenuCommand(kCmdToTray);
    if (CommandLineHasSwitch("/cells")) ui.ExecuteMenuCommand(kCmdSurfing);
    if (CommandLineHasSwitch("/cfg")) {
      ui.ExecuteMenuCommand(kCmdSettings);
    } else if (ui.mainWindow()->isVisible() && ui.docked()) {
      ui.mainWindow()->raise();
      ui.mainWindow()->activateWindow();
    }
  });
  ui.StartTimers();
  AppLog::Write("form created in " + Seconds(SteadySeconds() - started) + " sec");
}

// The system's end of the session (SIGTERM, and SIGINT/SIGHUP from a terminal) closes the
// player in order, like its own close command: the handler only writes to a pipe that the
// user-interface thread watches.
int signalPipe[2] = {-1, -1};

void OnTerminationSignal(int) {
  const char byte = 1;
  [[maybe_unused]] ssize_t written = write(signalPipe[1], &byte, 1);
}

void WatchTerminationSignals(QObject* owner) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, owner);
  QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
    char byte;
    [[maybe_unused]] ssize_t got = read(signalPipe[0], &byte, 1);
    AppLog::Write("system shutdown or termination signal");
    CloseRequest(CloseSource::kMain);
  });
  struct sigaction action = {};
  action.sa_handler = &OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

}  // namespace

int RunPlayerRole(InstanceMutex playerMutex) {
  static int argc = 1;
  static char name[] = "kvelo-player";
  static char* argv[] = {name, nullptr};
  QApplication application(argc, argv);
  // Qt takes the user's locale for everything; numbers written for the engine, the guide store
  // and the settings must keep the full stop whatever the language.
  std::setlocale(LC_NUMERIC, "C");
  application.setQuitOnLastWindowClosed(false);

  auto owned = std::make_unique<PlayerSession>();
  session = owned.get();
  PlayerSession& s = *session;
  s.mutex = std::move(playerMutex);
  s.startTime = SteadySeconds();

  // A: the early part of the build.
  AppLog::Write(kRunSeparator);
  AppLog::Write("appstart: Kvelo Player " + FourPartVersion());
  s.ui = std::make_unique<PlayerUi>();
  s.ui->SetCloseHandler(&CloseRequest);
  AppLog::Write("beforecreate done");

  s.firstRun = !std::filesystem::exists(s.store.UserFile()) ||
               (s.store.ReadTextPrefixed("url-m3u", "\x01") == "\x01" &&
                !std::filesystem::exists(FilePathNoCreate(AppFile::kPlaylistCache)));
  std::string uid = s.store.Read("uid");
  if (uid.size() != 32) s.store.WriteText("uid", MakeUid());

  static NoModules noModules;
  s.loader = std::make_unique<PlaylistLoader>(s.ui->channels(), *s.ui, noModules);
  AppLog::Write("loading dll-modules done");
  AppLog::Write("loading js-modules done");
  AppLog::Write("modules init done");

  // Other processes reach the main window through its endpoint.
  std::string error;
  if (!s.endpoint.Listen(EndpointName(kWindowMain), &HandleEndpointMessage, &error)) {
    AppLog::Write("main endpoint not available: " + error);
  }

  WatchTerminationSignals(s.ui.get());
  FormCreate();
  return application.exec();
}

}  // namespace kvelo
