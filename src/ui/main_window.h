#pragma once
// The main window: the control panel with its title strip (title, minimize, full screen,
// close), the container that holds the video window while docked, and the control area
// (channel selector, playing time, volume and position sliders, the buttons). It also carries
// the hidden "Restore" button a second instance presses. User-interface thread only.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QWidget>

#include "ui/flat_slider.h"

namespace kvelo {

// The buttons of the control area, by their icon number.
enum class PanelButton : int {
  kPlay = 1,
  kPause = 2,
  kStop = 3,
  kRecord = 4,
  kOpenFile = 5,
  kMute = 6,
  kGuide = 7,
  kChannelList = 8,
  kSnapshot = 9,
  kSettings = 10,
  kPrevious = 14,
  kNext = 15,
  kVolumeUp = 16,
  kVolumeDown = 17,
  kSlower = 18,
  kFaster = 19,
  // Seeking back and forward have no icon number of their own.
  kSeekBack = 101,
  kSeekForward = 102,
};

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // Height of the title strip and of the control area (normal and compact).
  static constexpr int kStripHeight = 19;
  static constexpr int kControlHeight = 73;
  static constexpr int kCompactControlHeight = 48;
  static constexpr int kMinimumHeight = 93;
  static constexpr int kUndockedWidth = 384;

  explicit MainWindow(QWidget* parent = nullptr);

  QWidget* videoContainer() const { return container_; }
  QComboBox* channelSelector() const { return selector_; }
  QLabel* timeLabel() const { return time_; }
  QLabel* titleLabel() const { return title_; }
  // The strip along the top: the title and the caption buttons.
  QWidget* titleStrip() const { return strip_; }
  FlatSlider* volumeSlider() const { return volume_; }
  FlatSlider* positionSlider() const { return position_; }
  QPushButton* menuButton() const { return menuButton_; }
  QPushButton* restoreButton() const { return restore_; }
  QToolButton* button(PanelButton which) const;
  QLabel* muteMark() const { return muteMark_; }

  // The compact panel hides the channel name and time fields and is 48 pixels high.
  void setCompact(bool compact);
  bool compact() const { return compact_; }
  int controlHeight() const { return compact_ ? kCompactControlHeight : kControlHeight; }
  // Height of the panel part (strip plus control area).
  int panelHeight() const { return kStripHeight + controlHeight(); }

 signals:
  void buttonClicked(int iconNumber);
  void minimizeClicked();
  void fullScreenClicked();
  void closeClicked();
  void titleClicked();
  void closeRequested();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QToolButton* AddButton(QWidget* parent, PanelButton which, QStyle::StandardPixmap icon);

  QWidget* strip_;
  QLabel* title_;
  QWidget* container_;
  QWidget* controls_;
  QComboBox* selector_;
  QLabel* time_;
  QLabel* muteMark_;
  FlatSlider* volume_;
  FlatSlider* position_;
  QPushButton* menuButton_;
  QPushButton* restore_;
  std::map<int, QToolButton*> buttons_;
  bool compact_ = true;
};

}  // namespace kvelo
