#pragma once
// The settings window's page "Канал": the settings of the current channel. Its controls show
// and edit the playback core's settings panel (playback/playback_panel.h) directly, so the
// page, the keyboard adjustments and channel switching work on one state; every edit is
// followed by the option building the panel's Part asks for (ApplySettings, ApplySettingsNow,
// CommonSettingChanged, through the window's signals). The three common boxes and the hidden
// zoom slider are keyed controls of the window's binder. User-interface thread only.
#include <QTimer>
#include <QWidget>
#include <array>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kvelo {

class FlatSlider;
class SeparatorLine;
class SettingsWindow;
class ShiftSpin;
struct PlaybackPanel;

class SettingsChannelPage : public QWidget {
  Q_OBJECT

 public:
  SettingsChannelPage(SettingsWindow& window, QWidget* parent = nullptr);

  void ApplyCompactLayout();
  void EngineReady(int generation);
  // Shows the panel's values (a channel switch filled it, a key changed a picture value).
  void Refresh();
  // The common boxes follow the current channel (not for entry 0) and "Все настройки".
  void UpdateVisibility();
  void SetGuideNames(const std::vector<std::string>& names);
  // Proposes the guide name and, with matchLogos (the logo list is filled first), the logo for
  // the current channel, then runs the shift's change handler.
  void ProposeNames(bool matchLogos);
  // Fills the logo list from the logo names (once; the typed text stays).
  void FillLogos();
  bool logosFilled() const { return logosFilled_; }

  QComboBox* guideList() const { return guide_; }
  QComboBox* logoList() const { return logo_; }
  QComboBox* deinterlaceList() const { return deinterlace_; }
  QComboBox* aspectList() const { return aspect_; }
  QComboBox* audioTrackList() const { return track_; }
  QPushButton* searchButton() const { return search_; }
  QPushButton* applyButton() const { return apply_; }
  QPushButton* resetButton() const { return reset_; }
  QLineEdit* nameField() const { return nameField_; }
  FlatSlider* slider(int index) const { return sliders_[index]; }

 private:
  PlaybackPanel& Panel() const;
  QLabel* Label(const char* text);
  void Wire();
  void LayOutAll();
  void SetSliders(const std::array<int, 5>& values);
  void ApplyWithCropTimer(bool fromField);

  SettingsWindow& window_;
  QLabel* nameLabel_ = nullptr;
  QLineEdit* nameField_ = nullptr;
  QLabel* addressLabel_ = nullptr;
  QLineEdit* addressField_ = nullptr;
  std::array<QLabel*, 5> sliderLabels_ = {};
  std::array<FlatSlider*, 5> sliders_ = {};
  QLabel* deinterlaceLabel_ = nullptr;
  QComboBox* deinterlace_ = nullptr;
  QLabel* aspectLabel_ = nullptr;
  QComboBox* aspect_ = nullptr;
  QCheckBox* crop_ = nullptr;
  QLineEdit* cropX_ = nullptr;
  QLabel* cropTimes_ = nullptr;
  QLineEdit* cropY_ = nullptr;
  QLabel* cropPixels_ = nullptr;
  QLabel* trackLabel_ = nullptr;
  QComboBox* track_ = nullptr;
  QCheckBox* mono_ = nullptr;
  QPushButton* reset_ = nullptr;
  QPushButton* apply_ = nullptr;
  QLabel* logoLabel_ = nullptr;
  QComboBox* logo_ = nullptr;
  QLabel* guideLabel_ = nullptr;
  QComboBox* guide_ = nullptr;
  QPushButton* search_ = nullptr;
  QLabel* shiftLabel_ = nullptr;
  ShiftSpin* shift_ = nullptr;
  QLabel* shiftUnit_ = nullptr;
  SeparatorLine* separators_[2] = {};
  // The crop fields and the aspect text apply once more, with the crop box as sender, 300 ms
  // after the last edit.
  QTimer cropTimer_;
  bool compact_ = false;
  bool logosFilled_ = false;
  bool monoOffered_ = true;
};

}  // namespace kvelo
