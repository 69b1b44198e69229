#pragma once
// The keyed controls of the settings window: one control per key of the page description
// (app/settings_pages.h), made for its kind, showing the value the key has now
// (CurrentSettingValue: the holder that keeps it, else the settings state, else the file)
// and putting every change the user makes back there at once (ChangeSettingValue), so that
// the shutdown's batch writes what the window shows. Defaults and limits come from the key
// table.
//
// A change by the user emits changed(key) after the value is in place; showing a value never
// does. Actions that follow a change (apply the options, restart, recompute the layout) are
// registered per key with OnChange. User-interface thread only.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "app/settings_keys.h"
#include "app/settings_pages.h"

namespace kvelo {

class SettingsBinder : public QObject {
  Q_OBJECT

 public:
  // holders' objects are not owned and outlive the binder.
  SettingsBinder(std::span<const SettingKey> table, const SettingsHolders& holders,
                 QObject* parent = nullptr);

  SettingsHolders& holders() { return holders_; }
  const SettingsHolders& holders() const { return holders_; }

  // Makes the control of a key of the page description, a child of parent. A key the
  // description or the table does not know gives null.
  QWidget* Create(std::string_view key, QWidget* parent);
  // Takes a control made elsewhere (the page control) as the key's control.
  void Adopt(std::string_view key, QWidget* control);
  // The control of a key (null when none was made), and as its widget type.
  QWidget* Control(std::string_view key) const;
  template <typename W>
  W* ControlAs(std::string_view key) const {
    return qobject_cast<W*>(Control(key));
  }
  // Every key that has a control, in the order they were made.
  std::vector<std::string> Keys() const;

  // The key's row of the table (null for an unknown key) and its value now: the bound or
  // kept value, else the table's default.
  const SettingKey* Row(std::string_view key) const;
  std::string Value(std::string_view key) const;
  // Sets the key's value (as a change of the window, without emitting changed) and shows it.
  void Change(std::string_view key, const std::string& value);
  // The value the key had before the user's last change of it.
  std::string PreviousValue(std::string_view key) const;

  // Shows the value in the control (signals of the control blocked).
  void Show(std::string_view key);
  // Shows every key but the page control's.
  void ShowAll();
  // Shows the keys whose value a holder keeps (the others change only through the window).
  void ShowHeld();

  // Runs action after every change the user makes to the key's control.
  void OnChange(std::string_view key, std::function<void()> action);

 signals:
  void changed(const QString& key);

 private:
  struct Bound {
    QPointer<QWidget> control;
    const SettingControl* description = nullptr;
    const SettingKey* row = nullptr;
    std::string shown;     // the value shown last
    std::string previous;  // the value before the user's last change
    std::vector<std::function<void()>> actions;
  };
  Bound* Find(std::string_view key);
  const Bound* Find(std::string_view key) const;
  void Connect(Bound& bound);
  // A change the user made: the value goes to its holder, then the actions run.
  void UserChanged(std::string_view key, const std::string& value);

  std::span<const SettingKey> table_;
  SettingsHolders holders_;
  std::vector<std::string> order_;
  std::map<std::string, Bound, std::less<>> bound_;
};

}  // namespace kvelo
