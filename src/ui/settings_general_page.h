#pragma once
// The settings window's page "Общие": channel list, TV guide, recording, audio and network.
// Its keyed controls belong to the window's binder; this page adds the labels, links and
// buttons around them and lays them out (all settings, or the compact layout).
// User-interface thread only.
#include <QWidget>

class QLabel;
class QProgressBar;
class QToolButton;

namespace kvelo {

class LinkLabel;
class SeparatorLine;
class SettingsWindow;

class SettingsGeneralPage : public QWidget {
  Q_OBJECT

 public:
  SettingsGeneralPage(SettingsWindow& window, QWidget* parent = nullptr);

  void ApplyCompactLayout();
  void EngineReady(int generation);
  void UpdateVisibility();
  // The interface list: "Auto" followed by the machine's addresses (the typed text stays).
  void FillInterfaces();

  LinkLabel* providerLink() const { return providerLink_; }
  LinkLabel* accountLink() const { return accountLink_; }
  QToolButton* reloadButton() const { return reload_; }
  QToolButton* guideUpdateButton() const { return guideUpdate_; }
  QProgressBar* guideProgress() const { return guideProgress_; }
  // The statistics button is shown while an address is left to report to.
  void SetStatisticsButtonVisible(bool visible);
  // A click of the guide update button (also after a guide file was chosen).
  void StartGuideUpdate();

 private:
  QWidget* Keyed(const char* key);
  QLabel* Label(const char* text);
  void Wire();
  void LayOutAll();
  void ChoosePlaylistFile();
  void ChooseGuideFile();
  void ChooseRecordingFolder();
  std::vector<std::string> InterfaceAddresses() const;

  SettingsWindow& window_;
  LinkLabel* manageLink_ = nullptr;
  LinkLabel* accountLink_ = nullptr;
  LinkLabel* providerLink_ = nullptr;
  QLabel* playlistLabel_ = nullptr;
  QToolButton* playlistBrowse_ = nullptr;
  QToolButton* reload_ = nullptr;
  QLabel* guideLabel_ = nullptr;
  QToolButton* guideBrowse_ = nullptr;
  QToolButton* guideUpdate_ = nullptr;
  QProgressBar* guideProgress_ = nullptr;
  QLabel* shiftLabel_ = nullptr;
  QLabel* shiftUnit_ = nullptr;
  QLabel* recordingLabel_ = nullptr;
  QToolButton* recordingBrowse_ = nullptr;
  QLabel* containerLabel_ = nullptr;
  QLabel* languageLabel_ = nullptr;
  QLabel* deviceLabel_ = nullptr;
  QLabel* interfaceLabel_ = nullptr;
  QLabel* cacheLabel_ = nullptr;
  SeparatorLine* separators_[2] = {};
  bool statisticsVisible_ = true;
  bool compact_ = false;
  bool providerShownCompact_ = true;
};

}  // namespace kvelo
