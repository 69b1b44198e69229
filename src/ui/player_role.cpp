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
#include "app/main_endpoint.h"
#include "app/menu_commands.h"
#include "app/message_table.h"
#include "app/process_roles.h"
#include "app/profile.h"
#include "app/relaunch.h"
#include "app/settings_keys.h"
#include "app/settings_state.h"
#include "app/settings_store.h"
#include "app/start_with_system.h"
#include "app/translation.h"
#include "app/window_class.h"
#include "channels/channel_list_file.h"
#include "channels/channel_settings_store.h"
#include "channels/playlist_loader.h"
#include "channels/provider_directory.h"
#include "channels/provider_fetch.h"
#include "channels/provider_profiles.h"
#include "guide/guide_settings.h"
#include "platform/ipc_endpoint.h"
#include "playback/player_core.h"
#include "playback/vlc_plugin.h"
#include "scripting/module_host.h"
#include "ui/channel_panel.h"
#include "ui/credentials_prompter.h"
#include "ui/list_download.h"
#include "ui/playback_controller.h"
#include "ui/player_guide.h"
#include "ui/player_ui.h"
#include "ui/provider_dialog.h"
#include "ui/provider_list_commands.h"
#include "ui/settings_host.h"
#include "ui/settings_window.h"
#include "ui/splash_window.h"
#include "ui/window_layout.h"
#include "util/files.h"
#include "util/ini_file.h"
#include "util/md5.h"

namespace kvelo {
namespace {

constexpr std::string_view kRunSeparator = "------------------------------------";  // 36
// The packages that hold the engine on this system.
constexpr std::string_view kEnginePackages = "libvlc5 vlc-plugin-base vlc-plugin-video-output";
// How long the shutdown waits for abandoned provider-directory downloads to notice their stop
// (they do within about a second; one stuck longer is left to the process's end).
constexpr auto kProviderFetchWait = std::chrono::seconds(3);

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

// Everything the running player keeps beside its windows.
struct PlayerSession {
  InstanceMutex mutex;
  SettingsStore store;
  SettingsState settings;  // keys whose controls are not built yet
  std::unique_ptr<PlayerUi> ui;
  std::unique_ptr<PlaylistLoader> loader;
  std::unique_ptr<ListDownload> listDownload;  // the loads of the list, downloads off this thread
  std::unique_ptr<SettingsHost> settingsHost;  // the settings window, until the shutdown
  EndpointServer endpoint;
  // Answers the HTTP client's sign-in requests (401/407) with the credentials dialog.
  std::unique_ptr<CredentialsPrompter> credentials;
  // The provider lists of the list menu (switch, add, delete, choose the provider).
  std::unique_ptr<ProviderListCommands> providerLists;
  bool closing = false;
  bool startPhase = true;
  bool firstRun = false;
  bool providerApplied = false;  // the provider dialog of the start-up applied a choice
  bool engineFallback = false;
  bool removeProfileAtShutdown = false;  // the current provider list was deleted
  std::string restartArgs;
  double startTime = 0;
  std::unique_ptr<SplashWindow> splash;  // while the start-up runs, unless "/nosplash"
};

PlayerSession* session = nullptr;  // the one session of the process, owned by RunPlayerRole

// The holders of the settings' values: the windows' state, the settings panel, the settings
// state and, where given, the list options and the values of the close.
SettingsHolders Holders(PlaylistOptions* playlist, const CloseValues* close = nullptr) {
  PlayerSession& s = *session;
  SettingsHolders holders;
  holders.windows = &s.ui->state();
  holders.playback = &s.ui->panel();
  holders.playlist = playlist;
  holders.state = &s.settings;
  holders.store = &s.store;
  holders.close = close;
  holders.channels = &s.ui->channels();
  return holders;
}

// The splash progress operation (positions 0…20).
void SplashProgress(int position) {
  if (session->splash && session->splash->isVisible()) session->splash->SetProgress(position);
}

// The progress of a list download: on the splash during the start-up (busy while the length
// is unknown), afterwards as an on-screen message.
void ShowListProgress(const ListFetchProgress& progress) {
  PlayerSession& s = *session;
  if (s.splash && s.splash->isVisible()) {
    if (progress.percent < 0)
      s.splash->SetBusy(true);
    else
      s.splash->SetProgress(progress.percent * 20 / 100);
  }
  if (!s.ui->FormCreated()) return;
  std::string text = s.loader->Texts().downloading + ": ";
  text += progress.percent >= 0 ? std::to_string(progress.percent) + "%"
                                : std::to_string(progress.bytes / 1024) + " Kb";
  s.ui->ShowOsd(kOsdMessage, text, kOsdTimerRestart);
}

// Waits, bounded, until no provider-directory download runs any more.
void WaitForProviderFetches() {
  const auto deadline = std::chrono::steady_clock::now() + kProviderFetchWait;
  while (RunningProviderFetches() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void CloseRequest(CloseSource source);

// A change of the provider list (switch, add, delete) takes effect through a restart: the
// restart arguments, the removal of the deleted profile at shutdown, then the main window
// closes (after the menu command has returned).
void ActOnProfileChange(const ProfileChange& change) {
  PlayerSession& s = *session;
  s.restartArgs = change.restartArgs;
  if (change.removeProfileAtShutdown) s.removeProfileAtShutdown = true;
  QMetaObject::invokeMethod(
      s.ui.get(), [] { CloseRequest(CloseSource::kMain); }, Qt::QueuedConnection);
}

// "Выбрать провайдера" while the player runs: the provider dialog, and when it applied a
// choice the channel list is loaded anew from the address it wrote (the guide address was
// erased with it).
void ChooseProviderNow() {
  PlayerSession& s = *session;
  if (!s.ui->FormCreated() || s.closing || s.listDownload->Busy()) return;
  const int result =
      RunProviderDialog(ProfileProviderDialogInputs(s.store, false), s.ui->mainWindow());
  if (result != kProviderDialogApplied || s.closing) return;
  PlaylistOptions& options = s.loader->Options();
  options.playlistAddress = s.store.ReadTextPrefixed(kPlaylistAddressKey, "");
  options.guideAddress.clear();
  s.listDownload->Start(true, {});
}

// The provider lists hang in the main menu, before "Настройки", until the channel list
// panel's menu carries them.
void AttachProviderLists() {
  PlayerSession& s = *session;
  PlayerUi& ui = *s.ui;
  ProviderListCommands::Host host;
  host.act = &ActOnProfileChange;
  // The dialog runs its own event loop; it starts once the menu's command has returned.
  host.chooseProvider = [] {
    QMetaObject::invokeMethod(session->ui.get(), &ChooseProviderNow, Qt::QueuedConnection);
  };
  s.providerLists = std::make_unique<ProviderListCommands>(
      s.store, ui.mainWindow(), QString::fromStdString(AppTitle()), std::move(host));
  s.providerLists->Attach(AddProviderListsSubmenu(ui.mainMenu(), ui.menuAction(kCmdSettings)));
}

// The start-up's provider step: the provider dialog when "/preconf" asks for it, or on a
// first run started without arguments (or with "/pd" first). Returns whether it applied a
// choice (the list is then loaded with a refresh).
bool RunStartupProviderDialog(bool firstRun) {
  if (!ProviderDialogWanted(CommandLineArgs(), firstRun)) return false;
  const int result =
      RunProviderDialog(ProfileProviderDialogInputs(session->store, CommandLineArgs().empty()));
  return result == kProviderDialogApplied;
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
      if (s.settingsHost && s.settingsHost->HideIfVisible()) return;
      CloseRequest(CloseSource::kMain);
      return;
    case CloseSource::kMain:
      break;
  }
  if (s.closing) return;
  PlayerUi& ui = *s.ui;
  PanelState& state = ui.state();

  // Stop the watchdog, the timers and a list download first, so that nothing starts while we
  // close.
  s.closing = true;
  AppLog::Write("begin close");
  const double started = SteadySeconds();
  StopWatchdog();
  ui.StopTimers();
  // A download waiting for the user's credentials gives up first, so that it can be joined.
  if (s.credentials) s.credentials->Shutdown();
  if (s.listDownload) s.listDownload->Stop();  // a list download in progress is given up
  // The guide update and refresh and the logo loaders end here (the previous guide store
  // stays when an update is cut short).
  ui.guide().Stop();
  ui.channelPanel().StopLogoLoading();
  AppLog::Write("timers stopped");

  // The channel to start with next time is the one playing (after "/shclose" also the one
  // chosen while nothing played); then playback stops.
  std::string lastChannel = "?";
  ChannelList& list = ui.channels();
  if (list.CurrentIndex >= 1 && list.Find(list.CurrentIndex)) {
    lastChannel = Md5Hex(list[list.CurrentIndex].Name);
  }
  if (ui.playback().Playing()) {
    ui.playback().StopPlayback();
    AppLog::Write("player_stop done");
  } else if (!CommandLineHasSwitch("/shclose")) {
    lastChannel = "?";
  }

  // Leave full screen so that the window sizes written below are the normal ones, remember
  // that it was on, and hide every window.
  const bool wasFullScreen = ui.layout().fullScreen();
  if (wasFullScreen) ui.commands().ToggleFullScreen();
  ui.layout().CaptureLayout();
  state.videoFs = wasFullScreen;
  const bool panelBorderNow = ui.layout().PanelBorderToSave();
  ui.HideAll();
  s.settingsHost->window().hide();

  // The settings, in the table's close order, each from where the program keeps it, in one
  // rewrite of the file.
  const CloseValues closing{lastChannel, panelBorderNow};
  const IniValues values =
      CloseSettingsBatch(SettingsKeys(), Holders(&s.loader->Options(), &closing));
  // A failed write must not be logged as saved.
  AppLog::Write(s.store.WriteMany(values) ? "settings saved" : "settings not saved: write failed");

  // The per-channel settings the user changed during the run (script modules, which would
  // quit here, are not built yet).
  ui.HideAll();
  ChannelSettingsStore channelSettings;
  channelSettings.WriteBack(list, false);
  AppLog::Write("mrl-settings saved");

  // No background thread of the windows runs at this point; provider-directory downloads a
  // closed dialog abandoned get a moment to end (they write beside the provider lists file).
  WaitForProviderFetches();
  AppLog::Write("bgthreads ended");
  if (s.restartArgs.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(FilePathNoCreate(AppFile::kGuideFolder) + ".tmp", ignored);
    RemoveDirectoryTree(TempFolder(false, ".tmp").path);
  }
  // A deleted provider list takes its files with it: cache, guide folders, channel settings
  // and keys of the profile this run used.
  if (!RemoveDeletedProfile(s.removeProfileAtShutdown, Profile().profileName)) {
    AppLog::Write("profile not removed: settings write failed");
  }
  AppLog::Write("forms and tray hidden, temp cleaned");
  // The settings window goes with its guide-matching worker (joined); its values are written.
  s.settingsHost.reset();
  AppLog::Write("frmvideo and frmcfg closed");

  // Release the main window's endpoint and the instance mutex before a relaunch, so that the
  // new player can take both (with the endpoint still held, the new player would be
  // unreachable for other processes: no hand-over, no close request). A close request that
  // started this shutdown has been answered already (its handler waits only for the start).
  // (The remote-control server, which would stop here too, is not built yet.)
  s.endpoint.Stop();
  s.mutex.handle = InstanceLock();
  AppLog::Write("mutex closed");

  // Start the player again, or the agent, or close the agent, as the settings ask.
  CarryOutRelaunch(
      DecideRelaunch(s.restartArgs, false, StartWithSystemEnabled(), s.store.ReadBool("rcserv")));
  AppLog::Write("restart or agent");

  // The engine goes last: the core joins its play threads first. Then the process ends.
  AppLog::Write("beging destoying vlc");
  ui.playback().DestroyEngine();
  AppLog::Write("vlc destoyed");
  AppLog::Write("stat commited if needed");
  AppLog::Write("form closed in " + Seconds(SteadySeconds() - started) + " sec");
  AppLog::Write(kRunSeparator);
  Terminate();
}

// What a list load starts beside the list itself (PlayerUi::ConnectListLoader), and where an
// imported guide's fingerprint goes: it is written at close ("url-tvg-hash").
void ConnectLoaderHooks() {
  PlayerSession& s = *session;
  s.ui->ConnectListLoader(*s.loader);
  QObject::connect(&s.ui->guide(), &PlayerGuide::hashChanged, s.ui.get(), [](const QString& hash) {
    session->settings.Set("url-tvg-hash", hash.toStdString());
  });
}

// The main endpoint: what other processes of the program send to the main window. Each
// action runs on the user-interface thread; the handler never waits for it without a
// time-out (app/main_endpoint.h).
EndpointServer::Handler MainWindowEndpointHandler() {
  PlayerUi& ui = *session->ui;
  MainWindowActions actions;
  actions.menuCommand = [&ui](int command) { ui.commands().ExecuteMenuCommand(command); };
  actions.close = [] { CloseRequest(CloseSource::kMain); };
  actions.keyDown = [&ui](int key, int modifiers) { ui.commandMap().VideoKeyDown(key, modifiers); };
  actions.applicationCommand = [&ui](int code) { ui.commandMap().ApplicationCommand(code); };
  actions.restore = [&ui] { ui.layout().RestoreRequested(); };
  return MainEndpointHandler(ui, std::move(actions));
}

// The settings window over the holders of the run; its restart controls close the player in
// order and start it again with their arguments.
void CreateSettingsWindow() {
  PlayerSession& s = *session;
  SettingsHost::Parts parts{*s.ui,
                            s.loader->Options(),
                            s.settings,
                            s.store,
                            [](const std::string& args) {
                              session->restartArgs = args;
                              QMetaObject::invokeMethod(
                                  session->ui.get(), [] { CloseRequest(CloseSource::kMain); },
                                  Qt::QueuedConnection);
                            },
                            [](bool overwriteAll) {
                              session->loader->overwriteAllRequested = overwriteAll;
                              session->listDownload->Start(true, {});
                            }};
  s.settingsHost = std::make_unique<SettingsHost>(std::move(parts));
  SettingsHost* host = s.settingsHost.get();
  s.ui->commands().SetSettingsCommands([host](int command) { host->RunMenuCommand(command); });
  s.ui->SetPanelChangedHandler([host] { host->PanelChanged(); });
}

std::string MakeUid() {
  std::mt19937_64 random(
      static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  return Md5Hex(std::to_string(now) + std::to_string(unit(random)) + std::to_string(unit(random)));
}

// Loads the engine; when it is missing the user may go on without playback.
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
  TVLCPlugin& engine = *s.ui->playback().engine();
  AppLog::Write("vlc loaded path=\"" + engine.EngineDirectory() + "\" version=\"" +
                engine.VersionText() + "\" br=" + std::to_string(EngineGeneration()) + " in " +
                Seconds(SteadySeconds() - started) + " sec");
  AppLog::Write("video container configured");
  if (PlayerCore* core = s.ui->playback().core())
    core->ApplyEngineVariables(s.store.Read("setvlcvars"));
  AppLog::Write("vars imported");
}

// The second settings pass (logged as "ini step2"): the windows' state and the settings panel
// take their keys from the table, with what the computed defaults (video size, fit to width)
// need to know of the screen.
void ReadWindowSettings() {
  PlayerSession& s = *session;
  PanelState& state = s.ui->state();
  SettingDefaultContext context;
  context.mainWindowWidth = s.ui->mainWindow()->width();
  context.playlistShown = false;
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    context.screenWidth = screen->geometry().width();
    context.screenHeight = screen->geometry().height();
  }
  SettingsHolders holders = Holders(nullptr);
  RestoreSettings(SettingsKeys(), holders, &context);
  state.panelHeight = std::max(MainWindow::kMinimumHeight, state.panelHeight);
  if (state.videoWidth == context.screenWidth && state.videoHeight == context.screenHeight) {
    state.videoWidth = 720;
    state.videoHeight = 576;
  }
}

// A channel list of the user's own, given as the first argument (or opened from the file
// manager, which passes the file the same way) or chosen with the open-file command: it
// becomes the profile's list ("url-m3u", written at the close) and its first channel plays.
// A media file or an HLS playlist is no channel list and plays as before.
std::string ChannelListArgument(const std::string& first) {
  if (first.empty() || first.find("://") != std::string::npos) return {};
  return ClassifyOpenedFile(first) == OpenedFileKind::kChannelList ? first : std::string();
}

// Loads the list file as the profile's list, refreshing from the file. True when the file
// gave a list; otherwise the previous address is kept (the loader has shown why and kept the
// previous list).
bool LoadOwnChannelList(const std::string& file, const std::string& previousAddress) {
  PlaylistLoader& loader = *session->loader;
  const PlaylistLoadReport& report = loader.LastReport();
  if (report.ran && report.failure.empty()) {
    AppLog::Write("own channel list loaded: " + file);
    return true;
  }
  loader.Options().playlistAddress = previousAddress;
  return false;
}

// The open-file command's list: loaded off this thread like any reload, then channel 1 plays.
void OpenOwnChannelList(const std::string& file) {
  PlayerSession& s = *session;
  if (s.listDownload->Busy()) return;
  const std::string previous = s.loader->Options().playlistAddress;
  s.loader->Options().playlistAddress = file;
  s.listDownload->Start(true, [file, previous] {
    if (LoadOwnChannelList(file, previous) && session->ui->channels().HighIndex >= 1)
      session->ui->SwitchToChannel(1, true);
  });
}

// The late part of the start-up, once the windows exist: splash, translation, keys, engine,
// settings, the channel list, the layout and the first channel.
void FormCreate() {
  PlayerSession& s = *session;
  PlayerUi& ui = *s.ui;
  AppLog::Write("begin formcreate");
  const double started = SteadySeconds();

  // The splash shows the progress of the start-up unless "/nosplash" asks for none.
  if (!CommandLineHasSwitch("/nosplash")) {
    const std::string image = FirstExistingFile(
        "Loading.png",
        {Profile().profileDirectory + "/Images", Profile().programFolder + "Images"});
    s.splash = std::make_unique<SplashWindow>(QString::fromStdString(image));
    s.splash->show();
    SplashProgress(0);
  }

  // The compact panel is chosen before anything is laid out.
  ui.state().panelMini = s.store.ReadBool("panel-mini");
  ui.mainWindow()->setCompact(ui.state().panelMini);
  AppLog::Write("setting defaults, ui-reset done");

  // Translated texts replace the windows' own when a translation file exists.
  if (TranslationFileExists()) {
    ui.TranslateWindows(FilePathNoCreate(AppFile::kTranslation));
    s.settingsHost->TranslateTexts(FilePathNoCreate(AppFile::kTranslation));
    AppLog::Write("translate done");
  }

  // The hot keys: the built-in table with the user's "Keys" section over it.
  HotKeyTable hotKeys;
  const std::string userFile = s.store.UserFile();
  hotKeys.ApplyOverrides(
      [&userFile](const std::string& key) { return IniReadText(userFile, "Keys", key, ""); });
  ui.ApplyHotKeys(hotKeys);
  AppLog::Write("set hotkeys done");

  // The guide store's names, and the logo names: the generic entries and the external
  // logo folders.
  ui.guide().Configure(ReadGuideSettings(s.store));
  ui.guide().RebuildNames();
  ui.channelPanel().LoadLogos();

  // The logo shown in the idle video window.
  const std::string logoFile = FirstExistingFile(
      "Logo.png", {Profile().profileDirectory + "/Images", Profile().programFolder + "Images"});
  QPixmap logo;
  if (!logoFile.empty()) logo.load(QString::fromStdString(logoFile));
  if (logo.isNull()) logo = ui.mainWindow()->style()->standardPixmap(QStyle::SP_MediaPlay);
  ui.videoWindow()->setLogo(logo.scaled(160, 160, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  AppLog::Write("png-logo loaded");
  AppLog::Write("frmVideo created");
  AppLog::Write("lstPlaylist created");

  // The engine; its loading can take a while, so the splash shows that it is busy.
  if (s.splash) s.splash->SetBusy(true);
  LoadEngineOrAsk();
  s.settingsHost->EngineReady();
  if (s.splash) s.splash->SetBusy(false);
  SplashProgress(12);
  SplashProgress(13);
  AppLog::Write("osd controls created");
  SplashProgress(14);
  AppLog::Write("tooltips created");
  SplashProgress(15);
  SplashProgress(16);

  // The first settings pass: only what the first list load needs.
  AppLog::Write("begin loading ini step1");
  // The list options the first load reads ("url-m3u", "m3uautoload", "url-tvg", "cache", the
  // collapsed groups, favourites and filter); only they are restored here.
  PlaylistOptions& options = s.loader->Options();
  SettingsHolders listHolders;
  listHolders.playlist = &options;
  listHolders.store = &s.store;
  RestoreSettings(SettingsKeys(), listHolders);
  // A list's header names the archive template only when the settings name none.
  options.archiveTemplate = ui.guide().settings().archiveTemplate;
  // Without expert mode the settings window shows only the everyday controls.
  if (!s.store.ReadBool("expertmode")) s.settingsHost->ApplyCompactLayout();
  AppLog::Write("end loading ini step1");

  // The channel list. A download runs on a worker thread while this thread keeps the
  // splash, the endpoints and a close request served.
  const std::string listArgument = ChannelListArgument(CommandLineArg(1));
  const std::string storedAddress = options.playlistAddress;
  if (!listArgument.empty()) options.playlistAddress = listArgument;
  s.listDownload->RunAndWait(!listArgument.empty() || s.providerApplied ||
                             (options.autoLoad && !CommandLineHasSwitch("/nosplash")));
  const bool ownListLoaded =
      !listArgument.empty() && LoadOwnChannelList(listArgument, storedAddress);
  if (s.splash) s.splash->SetBusy(false);
  SplashProgress(17);

  // The second settings pass: everything the windows keep.
  AppLog::Write("begin loading ini step2");
  ReadWindowSettings();

  // The start channel: "/ch N", else a channel whose address is the first argument, else the
  // one stored at the last close.
  ChannelList& list = ui.channels();
  std::string startMrl = s.store.Read("mrl");
  const std::string first = CommandLineArg(1);
  const int firstIndex = first.empty() ? -1 : list.FindByMrl(first);
  if (firstIndex >= 1) startMrl = list[firstIndex].Mrl;
  if (ownListLoaded && list.HighIndex >= 1) startMrl = list[1].Mrl;
  if (CommandLineHasSwitch("/ch") && list.HighIndex >= 1) {
    const int n =
        static_cast<int>(ClampedSwitchNumber(CommandLineSwitchValue("/ch"), 1, list.HighIndex));
    startMrl = list[n].Mrl;
  }
  if (startMrl.empty()) startMrl = "?";
  const int startIndex = std::max(0, list.FindByMrl(startMrl));

  // Docking and full screen.
  AppLog::Write("now will dock");
  // "panel-border", "docked", "video-fs" and "panel-fs" came with the second settings pass.
  const bool wantFullScreen = ui.state().videoFs || CommandLineHasSwitch("/fs");
  const bool panelMaximized = ui.state().panelMaximized;
  ui.RestoreLayout();
  // The settings window shows the restored values; after the docking, because its box
  // "Отделить панель управления" follows the windows as they are.
  s.settingsHost->LoadSettings();
  AppLog::Write("end loading ini step2");
  const SettingKey* panelLeft = FindSettingKey("panel-left");
  const bool positionStored = panelLeft && s.store.IsStored(*panelLeft);

  // The last channel is forgotten until an orderly close writes it again.
  s.store.WriteTextPrefixed("mrl", "?");
  AppLog::Write("mrl in cfg erased");
  SplashProgress(18);
  ui.layout().ApplyColors();
  SplashProgress(19);

  // The main window's place on the monitors there are now.
  ui.layout().PlaceOnScreens(s.store.ReadBool("video-fixpos"), positionStored);

  // Start-up is over: the channel-menu refresh timer starts and the refresh runs once now.
  ui.SetFormCreated(true);
  s.loader->started = true;
  ui.guide().StartRefreshTimer();
  ui.guide().StartRefresh();
  AppLog::Write("chnmnuupd manual start");
  SplashProgress(20);

  // The splash goes before playback starts.
  if (s.splash) {
    QThread::msleep(20);
    s.splash->close();
    s.splash.reset();
  }

  // Playback: a file or address given as the first argument (and not a channel of the list)
  // plays as the file-or-stream entry; otherwise the start channel is selected, and played
  // unless the player starts in the tray.
  const size_t scheme = first.find("://");
  const bool firstIsAddress = firstIndex < 1 && !first.empty() && listArgument.empty() &&
                              (QFileInfo::exists(QString::fromStdString(first)) ||
                               (scheme != std::string::npos && scheme >= 3));
  if (firstIsAddress) {
    list[0].Mrl = first;
    ui.SwitchToChannel(0, true);
  } else {
    ui.SwitchToChannel(startIndex, !CommandLineHasSwitch("/tray"));
  }
  s.startPhase = false;
  ui.playback().WatchFirstPicture(s.startTime);

  // Focus, then full screen (on the monitor "/fs N" names) or the maximized panel.
  if (ui.layout().docked()) ui.mainWindow()->setFocus();
  if (wantFullScreen) {
    ui.commands().ExecuteMenuCommand(kCmdFullScreen);
    const std::string monitor = CommandLineSwitchValue("/fs");
    if (monitor.size() == 1 && monitor[0] >= '1' && monitor[0] <= '9') {
      ui.layout().FullScreenOnMonitor(monitor[0] - '1');
    }
  } else if (panelMaximized) {
    ui.mainWindow()->showMaximized();
  }

  // The guide is updated when an address is set and the folder offers no guide yet.
  if (!ui.guide().HasGuideNames()) ui.guide().StartUpdate();

  // The network-interface monitor and the watchdog, when the settings ask for them.
  if (s.store.ReadInt("iffmon") == 1) ui.StartInterfaceMonitor(s.store.Read("miff"));
  if (s.store.ReadInt("watchdog") == 1) watchdogPid = StartWatchdog(getpid());

  // The report addresses, less those the user opted out of.
  s.settingsHost->ApplyReportAddresses();

  // What the first tick of the main timer does, once the windows are shown.
  ui.SetFirstTickAction([&ui] {
    if (CommandLineHasSwitch("/pufail")) {
      session->store.WriteInt("update-silent", 0);
      ui.ShowMessage(MessageBoxText(32), MessageIcon::kInformation, MessageButtons::kOk);
    }
    if (CommandLineHasSwitch("/tray")) ui.commands().ExecuteMenuCommand(kCmdToTray);
    if (CommandLineHasSwitch("/cells")) ui.commands().ExecuteMenuCommand(kCmdSurfing);
    if (CommandLineHasSwitch("/cfg")) {
      ui.commands().ExecuteMenuCommand(kCmdSettings);
    } else if (ui.mainWindow()->isVisible() && ui.layout().docked()) {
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

  // The early part of the start-up, before the windows exist.
  AppLog::Write(kRunSeparator);
  AppLog::Write("appstart: Kvelo Player " + FourPartVersion());
  s.ui = std::make_unique<PlayerUi>();
  s.ui->SetCloseHandler(&CloseRequest);
  AppLog::Write("beforecreate done");

  std::error_code fileError;
  s.firstRun = !std::filesystem::exists(s.store.UserFile(), fileError) ||
               (s.store.ReadTextPrefixed("url-m3u", "\x01") == "\x01" &&
                !std::filesystem::exists(FilePathNoCreate(AppFile::kPlaylistCache), fileError));
  std::string uid = s.store.Read("uid");
  if (uid.size() != 32) s.store.WriteText("uid", MakeUid());

  // Other processes reach the main window through its endpoint, already while the provider
  // dialog waits: a close request then ends the process without saving anything.
  std::string error;
  if (!s.endpoint.Listen(EndpointName(kWindowMain), MainWindowEndpointHandler(), &error)) {
    AppLog::Write("main endpoint not available: " + error);
  }
  WatchTerminationSignals(s.ui.get());

  s.providerApplied = RunStartupProviderDialog(s.firstRun);

  static NoModules noModules;
  s.loader = std::make_unique<PlaylistLoader>(s.ui->channels(), *s.ui, noModules);
  ConnectLoaderHooks();
  s.listDownload = std::make_unique<ListDownload>(*s.loader);
  s.listDownload->SetProgressHandler(&ShowListProgress);
  CreateSettingsWindow();
  s.ui->commands().SetChannelListOpener(&OpenOwnChannelList);
  AppLog::Write("loading dll-modules done");
  AppLog::Write("loading js-modules done");
  AppLog::Write("modules init done");

  // Sign-in answers of list downloads ask the user over the main window.
  s.credentials = std::make_unique<CredentialsPrompter>(
      s.ui->mainWindow(),
      CredentialsPrompter::Texts{QString::fromStdString(AppTitle()), QApplication::windowIcon(),
                                 FilePathNoCreate(AppFile::kTranslation)});
  s.credentials->Install();
  AttachProviderLists();

  FormCreate();
  return application.exec();
}

}  // namespace kvelo
