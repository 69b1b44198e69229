#pragma once
// The settings window's page "Дополнительно": start-up, picture, channel list, control
// panel, colours, demonstration and inactivity, remote control, preprocessor and video
// output. Its keyed controls belong to the window's binder; this page adds the labels and
// links around them, the start-with-the-system box and the colour sequence.
// User-interface thread only.
#include <QWidget>
#include <vector>

class QCheckBox;
class QLabel;

namespace kvelo {

class LinkLabel;
class SeparatorLine;
class SettingsWindow;

class SettingsAdvancedPage : public QWidget {
  Q_OBJECT

 public:
  SettingsAdvancedPage(SettingsWindow& window, QWidget* parent = nullptr);

  void ApplyCompactLayout();
  void EngineReady(int generation);
  // The start-with-the-system box shows the autostart entry.
  void LoadStartWithSystem();
  // The state that follows the program: the separate-panel box (docked, full screen), the
  // colour link (enabled with its box), the port field's colour (server on but not running).
  void UpdateVisibility();
  // The colour sequence: one dialog per interface colour; Cancel stops it and keeps the
  // colours chosen so far; then the colours are applied.
  void ChooseColors();

  QCheckBox* startWithSystem() const { return startWithSystem_; }
  LinkLabel* schedulerLink() const { return schedulerLink_; }

 private:
  QWidget* Keyed(const char* key);
  QLabel* Label(const char* text);
  void Wire();
  void LayOutAll();
  std::vector<unsigned> CurrentColors() const;

  SettingsWindow& window_;
  QCheckBox* startWithSystem_ = nullptr;
  LinkLabel* schedulerLink_ = nullptr;
  QLabel* fontLabel_ = nullptr;
  QLabel* inactivityUnit_ = nullptr;
  QLabel* portLabel_ = nullptr;
  SeparatorLine* separators_[4] = {};
  bool portWarned_ = false;
};

}  // namespace kvelo
