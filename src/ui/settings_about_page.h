#pragma once
// The settings window's page "О программе": the program's name, version, copyright and
// engine, the update check box and button, the home-page and help links and the help text.
// User-interface thread only.
#include <QWidget>
#include <string>

class QLabel;
class QPushButton;

namespace kvelo {

class SettingsWindow;

class SettingsAboutPage : public QWidget {
  Q_OBJECT

 public:
  SettingsAboutPage(SettingsWindow& window, QWidget* parent = nullptr);

  void ApplyCompactLayout();
  // "Движок: VideoLAN VLC " and the engine's version (nothing loaded: no engine named).
  void EngineReady(const std::string& versionText);
  // The update box is forced off and hidden while the update plug-in library is present.
  void ApplyUpdatePlugin(bool present);
  bool updateCheckOffered() const;
  void SetUpdateAvailable(bool available);

  QLabel* versionLabel() const { return version_; }
  QLabel* engineLabel() const { return engine_; }
  QLabel* helpText() const { return help_; }
  QPushButton* updateButton() const { return update_; }

 private:
  void OpenAddress(const char* key);

  SettingsWindow& window_;
  QLabel* icon_ = nullptr;
  QLabel* version_ = nullptr;
  QLabel* copyright_ = nullptr;
  QLabel* engine_ = nullptr;
  QPushButton* update_ = nullptr;
  QLabel* help_ = nullptr;
  bool pluginPresent_ = false;
};

}  // namespace kvelo
