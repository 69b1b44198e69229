#pragma once
// The settings window: a tool window with the pages "Общие", "Дополнительно", "Канал" and
// "О программе", the box "Все настройки" and the button "Закрыть". There is no OK/Cancel: its
// controls show the settings the program runs with and a change takes effect at once through
// the signals below (or, for the eight restart controls, through a restart of the player).
//
// The window keeps no values of its own. Keyed controls (app/settings_pages.h) read and write
// the settings holders (SettingsBinder): the windows' state, the settings panel of the
// playback core (playback/playback_panel.h, also the channel page's values), the channel-list
// options and the settings state, so that the shutdown's batch (CloseSettingsBatch) writes
// what the window shows, and keyboard adjustments, channel switching and the window stay one
// state (RefreshControls shows the holders again).
//
// The owner wires the signals with direct connections (the default on one thread): the
// automatic guide matching relies on a channel switch having filled the panel when
// autoMatchChannel returns.
//
// User-interface thread only, except that AutoMatchGuides runs its worker thread, which
// reaches the window only through queued calls; the destructor stops and joins it.
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app/settings_keys.h"
#include "app/settings_pages.h"
#include "app/user_interface.h"
#include "playback/player_core.h"

class QCheckBox;
class QIcon;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace kvelo {

class ChannelList;
class SettingsAboutPage;
class SettingsAdvancedPage;
class SettingsBinder;
class SettingsChannelPage;
class SettingsGeneralPage;

// What the window reads from the rest of the program. Every function may be empty (the
// window then assumes the neutral answer given); objects are not owned and outlive it.
struct SettingsWindowInputs {
  std::span<const SettingKey> table = SettingsKeys();
  // windows, playback (the core's PlaybackPanel), playlist, state, store; playback and state
  // are required.
  SettingsHolders holders;
  const ChannelList* channels = nullptr;  // CurrentIndex, HighIndex, titles (none: 0)

  // "Auto" followed by the engine's audio output devices (PlayerCore::FillAudioDevices).
  std::function<std::vector<std::string>()> audioDevices;
  // The machine's IPv4 addresses without loopback (empty: LocalIpAddresses).
  std::function<std::vector<std::string>()> interfaceAddresses;
  // A foreground recording runs (restart controls flip back; the list menu stays closed).
  std::function<bool()> foregroundRecording;
  // Restart: RestartArgs = args, then a close request to the main window (the shutdown
  // writes the settings and starts the player with args).
  std::function<void(const std::string& args)> restart;
  // HideSettings, after the window is hidden: the return from a settings preview (the
  // channel or address played before, when PreviewReturnIndex ≥ 0 and PlayOnSwitch is clear;
  // then PreviewReturnIndex = −1, the menu refresh, PlayOnSwitch = 1).
  std::function<void()> previewReturn;
  // HideSettings, first: the main window's key-receiving control gets the focus (when the
  // main window is visible).
  std::function<void()> focusMainWindow;
  // The guide holds programme data for the current channel as the panel now names it
  // (its guide id, else its name).
  std::function<bool()> channelHasGuide;
  std::function<bool()> remoteServerRunning;  // empty: not running
  std::function<bool()> fullScreen;
  std::function<bool()> docked;  // empty: the windows' state says
  // The window ShowSettings centres on: the main window when it is the foreground window or
  // the video window is docked, else the video window. Null or empty: the primary screen.
  std::function<QWidget*()> referenceWindow;
  // The logo names (built-in and external, Part of the channel list) and their pictures.
  std::function<std::vector<std::string>()> logoNames;
  std::function<QIcon(const std::string& name)> logoIcon;
  // The seven built-in interface colours (0x00BBGGRR), replaced by the fields of "colors".
  std::vector<unsigned> builtInColors;
  std::string providerFile;    // empty: holders.store's provider preset file
  std::string executablePath;  // for the update plug-in test; empty: the profile's

  // Dialogs, replaceable for tests: a message box with the window's caption, and one colour
  // dialog of the colour sequence (index 0…6, the seven colours as custom colours; nullopt
  // for Cancel).
  std::function<MessageAnswer(std::string_view text, MessageIcon icon, MessageButtons buttons)>
      showMessage;
  std::function<std::optional<unsigned>(int index, const std::vector<unsigned>& colors)> pickColor;
};

// The caption of a main-menu item, translated, without its key name.
QString MenuCaption(int command);

class SettingsWindow : public QWidget {
  Q_OBJECT

 public:
  explicit SettingsWindow(SettingsWindowInputs inputs, QWidget* parent = nullptr);
  ~SettingsWindow() override;

  SettingsWindowInputs& inputs() { return inputs_; }
  SettingsBinder& binder() { return *binder_; }
  // The control of a key (tests, the owner's painting of the port field); null when none.
  QWidget* ControlFor(std::string_view key) const;
  QTabWidget* pages() const { return pages_; }
  SettingsGeneralPage* generalPage() const { return general_; }
  SettingsAdvancedPage* advancedPage() const { return advanced_; }
  SettingsChannelPage* channelPage() const { return channel_; }
  SettingsAboutPage* aboutPage() const { return about_; }
  QPushButton* closeButton() const { return close_; }
  bool compact() const { return compact_; }

  // --- start-up -------------------------------------------------------------------------
  // The loaded engine: its generation decides which controls are offered; versionText
  // (empty: none) goes into the about page.
  void EngineReady(int generation, const std::string& versionText);
  // Shows every setting as the holders now have it (after the start-up restored them): the
  // multicast interface gets its start-up choice ("lansubnet"), the start-with-the-system
  // box the autostart entry, the page "cfgpage" (at most 2), and the keys written only while
  // their control is offered are marked.
  void LoadSettings();
  // The layout without "Все настройки" (run once at start-up when "expertmode" is off).
  void CompactSettingsLayout();

  // --- showing and hiding ---------------------------------------------------------------
  // Centred on the reference window and kept on the virtual screen; page ≥ 0 opens that page.
  void ShowSettings(int page = -1);
  void HideSettings();
  // The top-left corner that centres a window of size on reference (halves rounded towards
  // zero) moved as far as needed to lie within screen.
  static QPoint CentredPosition(const QRect& reference, const QSize& size, const QRect& screen);

  // --- actions --------------------------------------------------------------------------
  void RestartForSetting(RestartControl control);
  void StatisticsOptOut(bool ask);
  // "Поиск": the guide name (and, while logos are matched, the logo) proposed for the current
  // channel; ends with the shift's change handler (ApplySettings with the shift as sender).
  void ProposeGuideName();
  // Main-menu command 53: matches every channel on a worker thread; false when a run is
  // already going.
  bool AutoMatchGuides();
  bool AutoMatchRunning() const { return matcherRunning_.load(); }
  // Waits (processing events) until a matching run ended; false after timeoutMs.
  bool WaitForAutoMatch(int timeoutMs);

  // --- what the rest of the program tells the window ---------------------------------
  // The holders changed (a channel switch filled the panel, a key adjusted a value): the
  // controls of the keys the holders keep, and the channel page, show them again. Also runs
  // every 100 ms while the window is visible.
  void RefreshControls();
  // Visibility of the controls that follow the state (provider link, hints, common boxes);
  // every 100 ms while the window is visible.
  void UpdateSettingsVisibility();
  void SetGuideNames(const std::vector<std::string>& names);
  // The guide update ended: its button is enabled again.
  void GuideUpdateFinished();
  // The progress bar inside the guide update button (range 0–20, hidden while idle).
  QProgressBar* guideProgress() const;
  void SetAccountLinkVisible(bool visible);
  void SetUpdateAvailable(bool available);
  // Translates the window's texts with the translation file.
  void TranslateTexts(const std::string& file);

  // The window's caption (main-menu item 60) and message boxes with it (or with caption).
  QString Caption() const;
  MessageAnswer Ask(std::string_view text, MessageIcon icon, MessageButtons buttons,
                    const QString& caption = {});

 signals:
  void applySettings(kvelo::Sender sender);
  void applyGlobals(kvelo::Sender sender);
  void applySettingsNow(kvelo::Sender sender);
  void commonSettingChanged(kvelo::CommonSetting box);
  // The reload button (overwriteAll: the entry "Обновить и перезаписать настройки всех
  // каналов").
  void reloadChannelList(bool overwriteAll);
  // The guide update button: the update thread starts (the address is not blank); the
  // button stays disabled until GuideUpdateFinished.
  void guideUpdateRequested();
  void refreshProviderEntries();
  void providerMenuRequested(QPoint where);
  void accountMenuRequested(QPoint where);
  void channelRowsChanged();
  void menuProgrammeChanged(bool shown);
  void commonGuideShiftChanged(int hours);
  void videoLayoutChanged();
  void mainTimerWorkRequested();
  void colorsChanged();
  void dockToggleRequested();
  void menuCommandRequested(int command);
  // "Обновить": "update-notify" = 1 is written; the update check starts.
  void updateRequested();
  // Automatic matching, the player's part: begins (command 53 disabled, PlayOnSwitch
  // cleared, playback stopped), one channel (SwitchToChannel(index) without playing), ends
  // (menu refresh, PlayOnSwitch = 1, command 53 enabled, SwitchToChannel(index, activating)).
  void autoMatchBegins();
  void autoMatchChannel(int index);
  void autoMatchEnds(int index);
  // A text for the on-screen display (ShowOsd(kOsdMessage, text, kOsdTimerRestart)).
  void osdMessageRequested(const QString& text);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  friend class SettingsAutoMatch;
  void BuildWindow();
  void WireWindowControls();
  void UpdateOffered();
  // The controls the loaded engine cannot serve are disabled (and off where said).
  void ApplyEngineLimits();
  // The matching worker's hand-over: runs step on this thread and waits; false when the
  // window is going away.
  bool RunOnUiThread(const std::function<void()>& step);

  SettingsWindowInputs inputs_;
  std::unique_ptr<SettingsBinder> binder_;
  QTabWidget* pages_ = nullptr;
  SettingsGeneralPage* general_ = nullptr;
  SettingsAdvancedPage* advanced_ = nullptr;
  SettingsChannelPage* channel_ = nullptr;
  SettingsAboutPage* about_ = nullptr;
  QCheckBox* allSettings_ = nullptr;
  QPushButton* close_ = nullptr;
  QTimer visibilityTimer_;
  bool compact_ = false;
  int engineGeneration_ = 0;

  // Automatic matching: the worker and its hand-over. stopMatcher_ is set by the destructor;
  // a step posted after that does nothing (alive_ is checked on this thread).
  std::thread matcher_;
  std::atomic<bool> matcherRunning_{false};
  std::atomic<bool> stopMatcher_{false};
  std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
  bool matchingLogos_ = false;
};

}  // namespace kvelo
