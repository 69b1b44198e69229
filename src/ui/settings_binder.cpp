/*
 * Ties setting keys to widgets: a key's description chooses the control, and its table row tells
 * how the value is read and written. Create or Adopt registers a control, connects its signal and
 * shows the current value. A user's edit runs through UserChanged, which stores it, emits changed
 * and then runs the key's actions. A change from code goes through Change and Show, which blocks
 * the control's signals so that showing a value is not taken for an edit. Controls are refreshed
 * from the stored values, not the other way round.
 */
#include "ui/settings_binder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QToolButton>

#include "app/settings_state.h"
#include "app/settings_store.h"
#include "ui/flat_slider.h"
#include "ui/settings_widgets.h"
#include "util/numbers.h"

namespace kvelo {
namespace {

using K = SettingControlKind;

// The length is passed because a string_view need not end with a zero byte.
QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}
std::string S(const QString& text) { return text.toStdString(); }

QStringList Entries(const SettingControl& description) {
  QStringList entries;
  for (std::string_view entry : description.entries) entries << Q(entry);
  return entries;
}

QComboBox* MakeList(const SettingControl& description, QWidget* parent, bool editable) {
  auto* list =
      description.key == "audio-card" ? new RefillingComboBox(parent) : new QComboBox(parent);
  list->setEditable(editable);
  list->addItems(Entries(description));
  // Long addresses and device names must not widen the window.
  list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  list->setMinimumContentsLength(4);
  return list;
}

// The class made for each kind must match the casts in Connect and Show, which are not checked at
// run time. A new kind, or another widget for an old one, needs all three switches changed
// together.
QWidget* MakeControl(const SettingControl& description, QWidget* parent) {
  const QString caption = Q(description.caption);
  switch (description.kind) {
    case K::kCheck:
    case K::kInvertedCheck:
      return new QCheckBox(caption, parent);
    case K::kTriStateCheck:
      return new CycleCheckBox(caption, parent);
    case K::kCommonCheck: {
      auto* box = new CommonCheckBox(parent);
      box->setToolTip(caption);
      return box;
    }
    case K::kField:
    case K::kDigitsField: {
      auto* field = new QLineEdit(parent);
      if (description.kind == K::kDigitsField) {
        // The pattern also accepts empty text, so the field can be cleared. The validator is owned
        // by the field.
        field->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), field));
      }
      return field;
    }
    case K::kList:
    case K::kIndexList:
    case K::kScaleList:
      return MakeList(description, parent, false);
    case K::kEditableList:
      return MakeList(description, parent, true);
    case K::kSpin:
      return new ShiftSpin(parent);
    case K::kInactivityTime:
      return new InactivityEdit(caption, parent);
    case K::kSlider:
      return new FlatSlider(parent);
    case K::kButton: {
      auto* button = new QToolButton(parent);
      button->setCursor(Qt::PointingHandCursor);
      button->setAutoRaise(true);
      return button;
    }
    case K::kLink:
      return new LinkLabel(caption, parent);
    case K::kPages:
      return nullptr;  // the window's page control is adopted
  }
  return nullptr;
}

}  // namespace

SettingsBinder::SettingsBinder(std::span<const SettingKey> table, const SettingsHolders& holders,
                               QObject* parent)
    : QObject(parent), table_(table), holders_(holders) {}

SettingsBinder::Bound* SettingsBinder::Find(std::string_view key) {
  auto found = bound_.find(key);
  return found == bound_.end() ? nullptr : &found->second;
}

const SettingsBinder::Bound* SettingsBinder::Find(std::string_view key) const {
  auto found = bound_.find(key);
  return found == bound_.end() ? nullptr : &found->second;
}

// Searches the whole table, so Value and Change also work for keys that have no control.
const SettingKey* SettingsBinder::Row(std::string_view key) const {
  for (const SettingKey& row : table_) {
    if (row.key == key) return &row;
  }
  return nullptr;
}

// Returns null if the key has no description or no table row, or if its kind is kPages. The entry
// is filled before Connect and Show, which both read it.
QWidget* SettingsBinder::Create(std::string_view key, QWidget* parent) {
  const SettingControl* description = FindSettingControl(key);
  const SettingKey* row = Row(key);
  if (!description || !row) return nullptr;
  QWidget* control = MakeControl(*description, parent);
  if (!control) return nullptr;
  control->setObjectName(Q(key));
  Bound& bound = bound_[std::string(key)];
  bound.control = control;
  bound.description = description;
  bound.row = row;
  order_.emplace_back(key);
  Connect(bound);
  Show(key);
  return control;
}

// Registers a control that already exists; it must be of the class its kind stands for. A tab
// widget should have its pages by now: a page that is missing cannot be selected, and adding the
// first one later would be recorded as a user's change.
void SettingsBinder::Adopt(std::string_view key, QWidget* control) {
  const SettingControl* description = FindSettingControl(key);
  const SettingKey* row = Row(key);
  if (!description || !row || !control) return;
  control->setObjectName(Q(key));
  Bound& bound = bound_[std::string(key)];
  bound.control = control;
  bound.description = description;
  bound.row = row;
  order_.emplace_back(key);
  Connect(bound);
  Show(key);
}

QWidget* SettingsBinder::Control(std::string_view key) const {
  const Bound* bound = Find(key);
  return bound ? bound->control.data() : nullptr;
}

std::vector<std::string> SettingsBinder::Keys() const { return order_; }

// The current value wins, then the computed default; a key outside the table gives an empty
// string.
std::string SettingsBinder::Value(std::string_view key) const {
  const SettingKey* row = Row(key);
  if (!row) return {};
  if (std::optional<std::string> value = CurrentSettingValue(*row, holders_)) return *value;
  return ComputeSettingDefault(*row, {});
}

// Neither changed nor the key's actions run, and the previous value is left alone. Show reads the
// value back, so the control displays what was really stored and not just what was passed in.
void SettingsBinder::Change(std::string_view key, const std::string& value) {
  Bound* bound = Find(key);
  const SettingKey* row = bound ? bound->row : Row(key);
  if (!row) return;
  ChangeSettingValue(*row, holders_, value);
  if (bound) Show(key);
}

// The value shown before the user's last edit, for an action that has to undo it. After a box goes
// from "0" to "1" this is "0".
std::string SettingsBinder::PreviousValue(std::string_view key) const {
  const Bound* bound = Find(key);
  return bound ? bound->previous : std::string();
}

// The control must be registered first, otherwise the action is dropped. Actions of one key run in
// the order they were added.
void SettingsBinder::OnChange(std::string_view key, std::function<void()> action) {
  if (Bound* bound = Find(key)) bound->actions.push_back(std::move(action));
}

void SettingsBinder::UserChanged(std::string_view key, const std::string& value) {
  Bound* bound = Find(key);
  if (!bound) return;
  // Saved before anything else runs, because an action may call Show, which overwrites shown.
  // Storing the value comes before the signal and the actions so that they already read the new
  // one.
  bound->previous = bound->shown;
  bound->shown = value;
  ChangeSettingValue(*bound->row, holders_, value);
  emit changed(Q(key));
  // The actions may show other values (or this one again) and flip the change back.
  const std::vector<std::function<void()>> actions = bound->actions;
  // The loop runs over a copy, so an action may add another for the same key without disturbing
  // it; the added one first runs at the next edit.
  for (const auto& action : actions) action();
}

void SettingsBinder::Connect(Bound& bound) {
  QWidget* control = bound.control;
  // The handlers keep their own copy of the key and look the entry up again at each edit.
  const std::string key(bound.description->key);
  const SettingControlKind kind = bound.description->kind;
  auto changedTo = [this, key](const std::string& value) { UserChanged(key, value); };
  switch (kind) {
    case K::kCheck:
    case K::kInvertedCheck:
    case K::kCommonCheck:
      // toggled also fires when code sets the box, which is one reason why Show blocks signals.
      connect(static_cast<QCheckBox*>(control), &QCheckBox::toggled, this,
              [changedTo, kind](bool on) { changedTo(SettingFromChecked(kind, on)); });
      break;
    case K::kTriStateCheck:
      connect(static_cast<CycleCheckBox*>(control), &CycleCheckBox::valueChanged, this,
              [changedTo](int value) { changedTo(std::to_string(value)); });
      break;
    case K::kField:
    case K::kDigitsField:
      // textEdited reports typing only, not setText, and each keystroke is stored at once.
      connect(static_cast<QLineEdit*>(control), &QLineEdit::textEdited, this,
              [changedTo](const QString& text) { changedTo(S(text)); });
      break;
    case K::kList: {
      auto* list = static_cast<QComboBox*>(control);
      const bool device = key == "audio-card";
      // activated reports a choice by the user, even of the entry already selected. For the sound
      // device the entry's text is converted to its setting, and Show converts it back.
      connect(list, &QComboBox::activated, this, [changedTo, list, device](int) {
        const std::string text = S(list->currentText());
        changedTo(device ? AudioDeviceSetting(text) : text);
      });
      break;
    }
    case K::kEditableList:
      // Covers both typing and picking an entry from the list.
      connect(static_cast<QComboBox*>(control), &QComboBox::currentTextChanged, this,
              [changedTo](const QString& text) { changedTo(S(text)); });
      break;
    case K::kIndexList:
    case K::kScaleList:
      connect(static_cast<QComboBox*>(control), &QComboBox::currentIndexChanged, this,
              [changedTo, kind](int index) {
                // The index is -1 when the list is emptied or nothing is selected; that must not
                // be stored as a choice.
                if (index >= 0) changedTo(SettingFromListIndex(kind, index));
              });
      break;
    case K::kSpin:
      connect(static_cast<QSpinBox*>(control), &QSpinBox::valueChanged, this,
              [changedTo](int value) { changedTo(std::to_string(value)); });
      break;
    case K::kInactivityTime: {
      auto* edit = static_cast<InactivityEdit*>(control);
      // The switch and the minutes form one setting, so a change of either stores both.
      connect(edit, &InactivityEdit::changed, this,
              [changedTo, edit] { changedTo(SettingFromInactivity(edit->on(), edit->minutes())); });
      break;
    }
    case K::kSlider:
      connect(static_cast<FlatSlider*>(control), &FlatSlider::clicked, this,
              [changedTo](int position) { changedTo(std::to_string(position)); });
      break;
    case K::kPages:
      connect(static_cast<QTabWidget*>(control), &QTabWidget::currentChanged, this,
              [changedTo](int index) {
                if (index >= 0) changedTo(std::to_string(index));
              });
      break;
    case K::kButton:
    case K::kLink:
      break;  // they act (the page wires them); the value is not edited here
  }
}

// Does nothing for a key without a live control. The value is read afresh, and shown is updated so
// that the next edit records the right previous value.
void SettingsBinder::Show(std::string_view key) {
  Bound* bound = Find(key);
  if (!bound || !bound->control) return;
  const std::string value = Value(key);
  bound->shown = value;
  QWidget* control = bound->control;
  const SettingControlKind kind = bound->description->kind;
  // Must stand before the setters below: several of them emit the signals Connect listens to, and
  // the shown value would come back as an edit and run the actions.
  const QSignalBlocker blocker(control);
  switch (kind) {
    case K::kCheck:
    case K::kInvertedCheck:
    case K::kCommonCheck:
      static_cast<QCheckBox*>(control)->setChecked(CheckedFromSetting(kind, value));
      control->update();
      break;
    case K::kTriStateCheck:
      static_cast<CycleCheckBox*>(control)->setValue(TriStateFromSetting(value));
      break;
    case K::kField:
    case K::kDigitsField: {
      auto* field = static_cast<QLineEdit*>(control);
      // Setting the same text again would move the cursor to the end while the user is typing.
      if (field->text() != Q(value)) field->setText(Q(value));
      break;
    }
    case K::kList: {
      auto* list = static_cast<QComboBox*>(control);
      const std::string entry = key == "audio-card" ? AudioDeviceEntry(value) : value;
      const int index = list->findText(Q(entry));
      // A value missing from the list shows the first entry; the stored setting is not changed by
      // this.
      list->setCurrentIndex(index >= 0 ? index : 0);
      break;
    }
    case K::kEditableList: {
      auto* list = static_cast<QComboBox*>(control);
      // Leaves matching text alone, which also keeps the cursor in place. Other text selects its
      // entry if it is listed and is otherwise put into the edit field as it is.
      if (list->currentText() == Q(value)) break;
      const int index = list->findText(Q(value));
      if (index >= 0) {
        list->setCurrentIndex(index);
      } else {
        list->setEditText(Q(value));
      }
      break;
    }
    case K::kIndexList:
    case K::kScaleList: {
      auto* list = static_cast<QComboBox*>(control);
      list->setCurrentIndex(ListIndexFromSetting(kind, value, list->count()));
      break;
    }
    case K::kSpin:
      static_cast<QSpinBox*>(control)->setValue(ParseLeadingInt(value));
      break;
    case K::kInactivityTime: {
      const InactivityChoice choice = InactivityFromSetting(value);
      static_cast<InactivityEdit*>(control)->setState(choice.on, choice.minutes);
      break;
    }
    case K::kSlider:
      static_cast<FlatSlider*>(control)->setPosition(ParseLeadingInt(value));
      break;
    case K::kPages: {
      // The about page is never restored.
      auto* pages = static_cast<QTabWidget*>(control);
      // Out-of-range values are pulled in: "-1" opens page 0, and "3" opens page 2.
      pages->setCurrentIndex(std::clamp(ParseLeadingInt(value), 0, 2));
      break;
    }
    case K::kButton:
    case K::kLink:
      break;
  }
}

void SettingsBinder::ShowAll() {
  for (const std::string& key : order_) {
    // The page control follows the user; "cfgpage" picks the page only when asked (Show).
    if (bound_.at(key).description->kind != K::kPages) Show(key);
  }
}

// Refreshes only rows whose binding can both read and write. Controls of other rows, and the page
// control, keep what they show.
void SettingsBinder::ShowHeld() {
  for (const std::string& key : order_) {
    const Bound& bound = bound_.at(key);
    if (bound.description->kind != K::kPages && bound.row->binding.get && bound.row->binding.set) {
      Show(key);
    }
  }
}

}  // namespace kvelo
