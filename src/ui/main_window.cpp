/*
 * Builds a column of three areas: a title strip and a control area of fixed height, with a video
 * container between them that takes the remaining space. Clicks on the caption and panel buttons
 * leave as signals, so the window itself decides nothing about playback. The panel buttons live in
 * a map keyed by their number, which serves the look-up in button() and also fixes their order in
 * the row. setCompact switches between the two control heights, and closing is only reported,
 * never carried out here.
 */
#include "ui/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QStyle>
#include <QVBoxLayout>

namespace kvelo {

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  setObjectName("frmMain");
  setMinimumHeight(kMinimumHeight);
  // The window itself can take the keyboard focus, while the tool buttons, the menu button and the
  // selector refuse it; clicking those leaves the focus where it was.
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // Title strip: the title (a click opens the main menu) and three caption buttons.
  strip_ = new QWidget(this);
  strip_->setObjectName("titleStrip");
  strip_->setFixedHeight(kStripHeight);
  auto* stripLayout = new QHBoxLayout(strip_);
  stripLayout->setContentsMargins(4, 0, 0, 0);
  stripLayout->setSpacing(0);
  title_ = new QLabel(strip_);
  title_->setObjectName("title");
  QFont titleFont("Trebuchet MS");
  titleFont.setPixelSize(12);
  title_->setFont(titleFont);
  // The stretch lets the title take the spare width, which pushes the caption buttons added after
  // it to the right edge.
  stripLayout->addWidget(title_, 1);
  // Appends a square button to the strip and returns it for connecting, so the order of the three
  // calls below is the order on screen.
  auto captionButton = [&](QStyle::StandardPixmap icon, const char* name) {
    auto* button = new QToolButton(strip_);
    button->setObjectName(name);
    button->setIcon(style()->standardIcon(icon));
    button->setAutoRaise(true);
    button->setFixedSize(kStripHeight, kStripHeight);
    button->setFocusPolicy(Qt::NoFocus);
    stripLayout->addWidget(button);
    return button;
  };
  connect(captionButton(QStyle::SP_TitleBarMinButton, "minimizeButton"), &QToolButton::clicked,
          this, &MainWindow::minimizeClicked);
  connect(captionButton(QStyle::SP_TitleBarMaxButton, "fullScreenButton"), &QToolButton::clicked,
          this, &MainWindow::fullScreenClicked);
  connect(captionButton(QStyle::SP_TitleBarCloseButton, "closeButton"), &QToolButton::clicked, this,
          &MainWindow::closeClicked);
  layout->addWidget(strip_);

  // The container that receives the video window while docked.
  container_ = new QWidget(this);
  container_->setObjectName("videoContainer");
  auto* containerLayout = new QVBoxLayout(container_);
  containerLayout->setContentsMargins(0, 0, 0, 0);
  QPalette black = container_->palette();
  black.setColor(QPalette::Window, Qt::black);
  container_->setPalette(black);
  // Without this Qt would not paint the palette's black on a child widget, and the parent's
  // background would show until a video covers it.
  container_->setAutoFillBackground(true);
  // The only area with a stretch factor: the strip and the controls have fixed heights, so a
  // taller window gives all its extra height to the video.
  layout->addWidget(container_, 1);

  // The control area.
  controls_ = new QWidget(this);
  controls_->setObjectName("controlArea");
  auto* controlLayout = new QVBoxLayout(controls_);
  controlLayout->setContentsMargins(2, 2, 2, 2);
  controlLayout->setSpacing(2);

  auto* infoRow = new QHBoxLayout();
  selector_ = new QComboBox(controls_);
  selector_->setObjectName("channelSelector");
  selector_->setMaxVisibleItems(25);
  selector_->setFocusPolicy(Qt::NoFocus);
  selector_->setPlaceholderText("Название канала");
  infoRow->addWidget(selector_, 1);
  time_ = new QLabel("0:00:00 / 0:00:00", controls_);
  time_->setObjectName("timeLabel");
  infoRow->addWidget(time_);
  controlLayout->addLayout(infoRow);

  position_ = new FlatSlider(controls_);
  position_->setObjectName("positionSlider");
  position_->setMaximum(30720);
  position_->setFixedHeight(10);
  controlLayout->addWidget(position_);

  auto* buttonRow = new QHBoxLayout();
  buttonRow->setSpacing(0);
  AddButton(controls_, PanelButton::kPlay, QStyle::SP_MediaPlay);
  // A hidden button keeps its place in the layout but takes no room, so it can be shown later
  // without rebuilding the row. The two volume buttons below start the same way.
  AddButton(controls_, PanelButton::kPause, QStyle::SP_MediaPause)->hide();
  AddButton(controls_, PanelButton::kStop, QStyle::SP_MediaStop);
  AddButton(controls_, PanelButton::kRecord, QStyle::SP_DialogYesButton);
  AddButton(controls_, PanelButton::kPrevious, QStyle::SP_MediaSkipBackward);
  AddButton(controls_, PanelButton::kNext, QStyle::SP_MediaSkipForward);
  AddButton(controls_, PanelButton::kSlower, QStyle::SP_MediaSeekBackward);
  AddButton(controls_, PanelButton::kFaster, QStyle::SP_MediaSeekForward);
  AddButton(controls_, PanelButton::kSeekBack, QStyle::SP_ArrowLeft);
  AddButton(controls_, PanelButton::kSeekForward, QStyle::SP_ArrowRight);
  AddButton(controls_, PanelButton::kOpenFile, QStyle::SP_DialogOpenButton);
  AddButton(controls_, PanelButton::kSnapshot, QStyle::SP_DesktopIcon);
  AddButton(controls_, PanelButton::kGuide, QStyle::SP_FileDialogDetailedView);
  AddButton(controls_, PanelButton::kChannelList, QStyle::SP_FileDialogListView);
  AddButton(controls_, PanelButton::kSettings, QStyle::SP_FileDialogInfoView);
  AddButton(controls_, PanelButton::kVolumeDown, QStyle::SP_ArrowDown)->hide();
  AddButton(controls_, PanelButton::kVolumeUp, QStyle::SP_ArrowUp)->hide();
  // The map is sorted by number, so the row does not follow the order of the calls above: open
  // file (5) stands right after record (4), and the seek buttons (101 and 102) come last.
  for (auto& [number, button] : buttons_) buttonRow->addWidget(button);
  buttonRow->addStretch(1);
  // Created only after the loop; otherwise its number 6 would put it among the buttons on the left
  // instead of beyond the stretch, next to the volume slider.
  AddButton(controls_, PanelButton::kMute, QStyle::SP_MediaVolume);
  buttonRow->addWidget(button(PanelButton::kMute));
  muteMark_ = new QLabel("x", controls_);
  muteMark_->setStyleSheet("color: red; font-weight: bold;");
  muteMark_->hide();
  buttonRow->addWidget(muteMark_);
  volume_ = new FlatSlider(controls_);
  volume_->setObjectName("volumeSlider");
  volume_->setMaximum(100);
  volume_->setFixedSize(50, 12);
  buttonRow->addWidget(volume_);
  menuButton_ = new QPushButton("Меню", controls_);
  menuButton_->setObjectName("menuButton");
  menuButton_->setFocusPolicy(Qt::NoFocus);
  menuButton_->setFixedWidth(48);
  buttonRow->addWidget(menuButton_);
  controlLayout->addLayout(buttonRow);
  layout->addWidget(controls_);

  // A second instance presses this hidden button to bring the running player up.
  restore_ = new QPushButton("Restore", this);
  restore_->setObjectName("Restore");
  restore_->hide();

  // QLabel reports only clicks on a link in its text, so the title text must contain an anchor for
  // the main menu to open.
  connect(title_, &QLabel::linkActivated, this, &MainWindow::titleClicked);
  // Has to come last, because it uses the selector, the time label and the control area created
  // above. It also gives the control area its first fixed height.
  setCompact(true);
}

// Creates a button and enters it in the map, but does not place it in a layout; the caller does
// that. Adding the same number twice would replace the map entry while the first button stays a
// child of the parent.
QToolButton* MainWindow::AddButton(QWidget* parent, PanelButton which,
                                   QStyle::StandardPixmap icon) {
  auto* button = new QToolButton(parent);
  const int number = static_cast<int>(which);
  // Padded to at least two digits: 7 gives "button07", 101 gives "button101".
  button->setObjectName(QString("button%1").arg(number, 2, 10, QChar('0')));
  // An icon file "Images/NN.ico" (or .png) in the program folder replaces the built-in one;
  // buttons without an icon number always keep the built-in one.
  const QString base =
      QCoreApplication::applicationDirPath() + QString("/Images/%1").arg(number, 2, 10, QChar('0'));
  QIcon own;
  for (const char* extension : {".ico", ".png"}) {
    // The .ico is tried first, and the .png only while no icon has been loaded. Number 7 looks for
    // "Images/07.ico"; 101 and 102 fail the limit of 99.
    if (number <= 99 && own.isNull() && QFileInfo::exists(base + extension)) {
      own = QIcon(base + extension);
    }
  }
  button->setIcon(own.isNull() ? style()->standardIcon(icon) : own);
  button->setIconSize(QSize(16, 16));
  button->setAutoRaise(true);
  button->setFixedSize(18, 20);  // narrow enough for every button within the 384-pixel panel
  button->setFocusPolicy(Qt::NoFocus);
  // The number is captured by value because the click comes long after this call has returned.
  connect(button, &QToolButton::clicked, this, [this, number] { emit buttonClicked(number); });
  buttons_[number] = button;
  return button;
}

// Null for a number that AddButton has not entered yet, so calls during construction depend on the
// order there.
QToolButton* MainWindow::button(PanelButton which) const {
  auto found = buttons_.find(static_cast<int>(which));
  return found == buttons_.end() ? nullptr : found->second;
}

// compact_ is set first because controlHeight() reads it: the area becomes 48 pixels high when
// compact, otherwise 73.
void MainWindow::setCompact(bool compact) {
  compact_ = compact;
  selector_->setVisible(!compact);
  time_->setVisible(!compact);
  controls_->setFixedHeight(controlHeight());
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // The shutdown decides; the window itself never just closes.
  event->ignore();
  // The caption's close button emits closeClicked instead; this signal covers closes that reach
  // the widget itself, such as one from the window system or a call of close().
  emit closeRequested();
}

}  // namespace kvelo
