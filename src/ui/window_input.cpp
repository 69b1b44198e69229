/*
 * Watches the events of the main window, its title label and strip, the video window and the video
 * area through one event filter, and turns them into commands, drags, resizes and layout calls.
 * Keys and wheel turns go to the command map, while mouse presses and drops go to the player
 * commands or the window layout. Returning true ends an event here; a branch that breaks lets the
 * widget handle it as usual. Mouse moves also drive the hiding of the cursor, through a flag and a
 * timer that share the last counted position.
 */
#include "ui/window_input.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWindow>

#include "app/app_log.h"
#include "app/command_map.h"
#include "app/menu_commands.h"
#include "platform/keys.h"
#include "ui/main_window.h"
#include "ui/player_commands.h"
#include "ui/qt_keys.h"
#include "ui/video_window.h"
#include "ui/window_layout.h"

namespace kvelo {

WindowInput::WindowInput(WindowLayout& layout, CommandMap& commandMap, PlayerCommands& commands,
                         QObject* parent)
    : QObject(parent), layout_(layout), commandMap_(commandMap), commands_(commands) {
  MainWindow* main = layout_.mainWindow();
  VideoWindow* video = layout_.videoWindow();
  for (QWidget* widget :
       {static_cast<QWidget*>(main), static_cast<QWidget*>(video), video->videoArea(),
        static_cast<QWidget*>(main->titleLabel()), main->titleStrip()}) {
    widget->installEventFilter(this);
  }
  // In full screen the cursor goes after two seconds without a mouse move.
  cursorTimer_.setSingleShot(true);
  cursorTimer_.setInterval(2000);
  connect(&cursorTimer_, &QTimer::timeout, this, [this] {
    // Only the flag is set here; VideoMouseMove turns it into a blank cursor. If the pointer is
    // over the on-screen display, the flag stays as it is until a later move has restarted the
    // timer.
    if (layout_.fullScreen() && !commands_.PointerOverOsd()) cursorHidden_ = true;
  });
}

// Handles a press on the video window or its video area, and also the second click of a double
// click on the display's box. The dragged window is the main one when docked, since the video
// window is then a child inside it.
void WindowInput::VideoMousePress(QMouseEvent* event, QWidget* source) {
  commands_.RecordActivity();
  MainWindow* main = layout_.mainWindow();
  VideoWindow* video = layout_.videoWindow();
  QWidget* dragged = layout_.docked() ? static_cast<QWidget*>(main) : video;
  // The source may be the video area, which can be offset inside the window by the channel list,
  // so the point is mapped to the window before edges are tested.
  const QPoint at = source->mapTo(video, event->position().toPoint());
  int button = 0;
  if (event->button() == Qt::LeftButton) {
    button = 1;
    // The cursor must not vanish while the button is held still; the next counted move starts the
    // timer again.
    cursorTimer_.stop();
    // A press on the display's box acts on the display; elsewhere the list's edge zone may
    // show or hide the list.
    if (const QPoint global = event->globalPosition().toPoint(); commands_.OsdBoxAt(global)) {
      commands_.PressOnOsd(global);
    } else {
      commands_.ListEdgeClick(at, video->size());
    }
    // The edges are tested before a drag starts, so a press at a border resizes the window and one
    // elsewhere moves it.
    const Qt::Edges edges = layout_.ResizeEdges(at);
    if (edges && video->windowHandle()) {
      video->windowHandle()->startSystemResize(edges);
    } else {
      layout_.StartDrag(dragged);
    }
  } else if (event->button() == Qt::RightButton) {
    button = 2;
    if (main->isVisible() && !layout_.fullScreen()) main->raise();
    video->raise();
  } else if (event->button() == Qt::MiddleButton) {
    button = 3;
    commands_.ToggleMute();
    layout_.StartDrag(dragged);
  }
  AppLog::Write("videomousedown " + std::to_string(button) + " " + std::to_string(at.x()) + "," +
                std::to_string(at.y()));
}

void WindowInput::VideoMouseMove(QMouseEvent* event, QWidget* source) {
  VideoWindow* video = layout_.videoWindow();
  const QPoint at = source->mapTo(video, event->position().toPoint());
  const Qt::Edges edges = layout_.ResizeEdges(at);
  Qt::CursorShape shape = Qt::ArrowCursor;
  // Corners are compared as exact pairs first, because the single-edge tests below would match
  // them too.
  if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)) {
    shape = Qt::SizeFDiagCursor;
  } else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge)) {
    shape = Qt::SizeBDiagCursor;
  } else if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
    shape = Qt::SizeHorCursor;
  } else if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
    shape = Qt::SizeVerCursor;
  }
  // Jitter of up to 4 pixels, counted as |dx| + |dy|, does not bring the cursor back: (3,1) is
  // ignored, (3,2) counts. The stored position moves only when a move counts, so a slow drift adds
  // up and is noticed in the end.
  if ((at - lastMousePos_).manhattanLength() > 4) {
    lastMousePos_ = at;
    cursorHidden_ = false;
    cursorTimer_.start();
    commands_.RecordActivity();
  }
  const QCursor cursor(cursorHidden_ ? Qt::BlankCursor : shape);
  video->setCursor(cursor);
  // The video area is set as well, since a child with a cursor of its own does not take its
  // parent's.
  video->videoArea()->setCursor(cursor);
}

bool WindowInput::eventFilter(QObject* watched, QEvent* event) {
  MainWindow* main = layout_.mainWindow();
  VideoWindow* video = layout_.videoWindow();
  QLabel* title = main->titleLabel();
  const bool onVideo = watched == video || watched == video->videoArea();
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      // Keys that map to an application command are tried first; 0 means the key is not one of
      // them.
      if (const int code = AppCommandFromQt(key->key())) {
        commandMap_.ApplicationCommand(code);
        return true;
      }
      const int vk = VirtualKeyFromQt(key->key(), key->modifiers().testFlag(Qt::KeypadModifier));
      // Unknown keys and bare modifiers are not commands, so they go on to the widget unhandled.
      if (vk == kVkNone || vk == kVkShift || vk == kVkControl || vk == kVkMenu) return false;
      commandMap_.VideoKeyDown(vk, ModifiersFromQt(key->modifiers()));
      return true;
    }
    case QEvent::KeyRelease:
      // Ctrl released after Ctrl+wheel chose a channel in the list: that channel plays.
      if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Control) {
        commandMap_.WheelHoldReleased(kWheelCtrl);
      }
      break;
    case QEvent::MouseButtonDblClick: {
      // On the display's box the second click is a press there (quick clicks on a file's
      // position seek twice), not full screen.
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (onVideo && mouse->button() == Qt::LeftButton &&
          commands_.OsdBoxAt(mouse->globalPosition().toPoint())) {
        VideoMousePress(mouse, static_cast<QWidget*>(watched));
        return true;
      }
      // A double click on the title counts only while docked; undocked, it falls through to the
      // default handling.
      if (onVideo || (watched == title && layout_.docked())) {
        commands_.ExecuteMenuCommand(kCmdFullScreen);
        return true;
      }
      break;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (onVideo) {
        VideoMousePress(mouse, static_cast<QWidget*>(watched));
        return true;
      }
      if ((watched == title || watched == main->titleStrip()) &&
          mouse->button() == Qt::RightButton) {
        // The strip's own menu comes with the context-menu event that follows; the press must
        // not go on to the main window, which would open the main menu over it.
        return true;
      }
      if (watched == title && mouse->button() == Qt::LeftButton) {
        commands_.ShowMainMenuAt(title->mapToGlobal(QPoint(0, title->height())));
        return true;
      }
      if (watched == main && mouse->button() == Qt::LeftButton) {
        commands_.RecordActivity();
        if (!layout_.docked() && video->isVisible()) video->raise();
        layout_.StartDrag(main);
        AppLog::Write("formmousedown");
        return true;
      }
      if (watched == main && mouse->button() == Qt::RightButton) {
        commands_.ShowMainMenuAt(mouse->globalPosition().toPoint());
        return true;
      }
      break;
    }
    case QEvent::MouseButtonRelease: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (onVideo && mouse->button() == Qt::RightButton) {
        // A wheel turn with the right button held chose a channel in the list: the release
        // plays it, and no menu opens.
        if (!commandMap_.WheelHoldReleased(kWheelRightButton)) {
          commands_.ShowMainMenuAt(mouse->globalPosition().toPoint());
        }
        return true;
      }
      break;
    }
    case QEvent::MouseMove:
      if (onVideo) VideoMouseMove(static_cast<QMouseEvent*>(event), static_cast<QWidget*>(watched));
      break;
    case QEvent::Wheel: {
      // Wheel turns over the title label or strip are not handled at this point.
      if (!onVideo && watched != main) break;
      auto* wheel = static_cast<QWheelEvent*>(event);
      int flags = 0;
      // Buttons and modifiers are combined as bits, so the command map sees, for example, Ctrl and
      // the right button together.
      if (wheel->buttons() & Qt::LeftButton) flags |= kWheelLeftButton;
      if (wheel->buttons() & Qt::RightButton) flags |= kWheelRightButton;
      if (wheel->buttons() & Qt::MiddleButton) flags |= kWheelMiddleButton;
      if (wheel->modifiers() & Qt::ShiftModifier) flags |= kWheelShift;
      if (wheel->modifiers() & Qt::ControlModifier) flags |= kWheelCtrl;
      int delta = wheel->angleDelta().y();
      // Qt turns Shift+wheel into a horizontal turn on some platforms.
      if (delta == 0) delta = wheel->angleDelta().x();
      commandMap_.VideoWheel(delta, flags);
      return true;
    }
    case QEvent::DragEnter:
      if (watched == main) {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        // Qt delivers a drop only after the drag has been accepted, so a drag without addresses
        // ends here.
        if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
        return true;
      }
      break;
    case QEvent::Drop:
      if (watched == main) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = drop->mimeData()->urls();
        // Only the first address is looked at, and it must be an existing local file; other drops
        // are consumed without playing anything.
        if (!urls.isEmpty() && urls.first().isLocalFile() &&
            QFileInfo::exists(urls.first().toLocalFile())) {
          commands_.PlayAddress(urls.first().toLocalFile().toStdString());
        }
        return true;
      }
      break;
    case QEvent::Resize:
      // The filter runs before the window's own resizeEvent, which still follows because the event
      // is passed on.
      if (watched == video) layout_.ApplyVideoLayout();
      break;
    case QEvent::Move:
      // Only moves the user made through the window system snap and attach.
      if (event->spontaneous() && (watched == main || (watched == video && !layout_.docked()))) {
        layout_.WindowMoved(static_cast<QWidget*>(watched));
      }
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace kvelo
