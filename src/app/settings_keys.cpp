/*
 * Holds one table row per key of the "Settings" section and the code that gives the rows their
 * meaning: how a value moves between text and the running program, which default applies and which
 * limits hold. A caller finds a row with FindSettingKey or walks SettingsKeys, then hands it to
 * ComputeSettingDefault or ApplySettingLimits, or uses its binding. Bindings reach the program's
 * records through SettingsHolders and cope with null pointers there, so one row serves both
 * start-up and close. The table is constant, but computed defaults may depend on other settings,
 * the environment and the disk.
 */
#include "app/settings_keys.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <unordered_map>

#include "app/panel_state.h"
#include "app/profile.h"
#include "app/settings_state.h"
#include "app/settings_store.h"
// The bindings name fields of the plain records that hold the values while the player runs
// (the windows' state, the settings panel, the list options); the table knows those records,
// the records know nothing of the table.
#include "channels/channel_view.h"
#include "channels/playlist_loader.h"
#include "playback/playback_panel.h"
#include "util/case_map.h"
#include "util/files.h"
#include "util/numbers.h"
#include "util/text.h"

#ifndef KVELO_HOME_URL
// A fallback only: a build that already defines the macro keeps its own value, and the defaults of
// "home-url" and "support-url" both follow it.
#define KVELO_HOME_URL "http://kvelo-player.example.org/"
#endif

namespace kvelo {
namespace {

using G = SettingGroup;
using S = SettingSource;
using T = SettingType;
using R = SettingDefaultRule;
using W = SettingWritten;

// ---- bindings: where the running program keeps a key's value ------------------------------

std::string SettingText(int value) { return std::to_string(value); }
// Integers go out as plain decimal digits, in a form that the TakeSettingText overloads read back
// with ParseLeadingInt.
std::string SettingText(std::int64_t value) { return std::to_string(value); }
// Flags are written as exactly "1" or "0", while reading is looser: a stored "2" comes back as
// true and is written as "1" the next time.
std::string SettingText(bool value) { return value ? "1" : "0"; }
std::string SettingText(const std::string& value) { return value; }
// The field is overwritten in any case, so text without a number does not leave the old value
// standing; the field gets whatever ParseLeadingInt returns for it.
void TakeSettingText(const std::string& text, int& field) { field = ParseLeadingInt(text); }
// A bound field of another type needs an overload of its own, since a non-const reference accepts
// no conversion.
void TakeSettingText(const std::string& text, std::int64_t& field) {
  field = ParseLeadingInt(text);
}
void TakeSettingText(const std::string& text, bool& field) { field = ParseLeadingInt(text) != 0; }
void TakeSettingText(const std::string& text, std::string& field) { field = text; }

// A field of one of the holders: written from it at close, restored into it at start-up.
template <auto Holder, auto Field>
constexpr SettingBinding FieldBinding() {
  // Holder and Field are template arguments, so both lambdas capture nothing and each field gets
  // its own pair of functions, fixed at compile time. The row parameter has no name because the
  // field alone decides the value.
  return {[](const SettingKey&, const SettingsHolders& holders) -> std::optional<std::string> {
            const auto* object = holders.*Holder;
            // An absent holder gives nullopt, which differs from an empty string: empty is a real
            // value that a text field can have.
            if (!object) return std::nullopt;
            return SettingText(object->*Field);
          },
          [](SettingsHolders& holders, const std::string& text) {
            // The text is dropped when the holder is absent, so a restore can run with whichever
            // records exist at that moment.
            if (auto* object = holders.*Holder) TakeSettingText(text, object->*Field);
          }};
}
// Fixes the holder, so a table row names only the field. Field has to be a member of the record
// that SettingsHolders::windows points to; a member of an unrelated record fails to compile.
template <auto Field>
constexpr SettingBinding kWindowField = FieldBinding<&SettingsHolders::windows, Field>();
// The same for the settings panel's record, reached through SettingsHolders::playback.
template <auto Field>
constexpr SettingBinding kPanelField = FieldBinding<&SettingsHolders::playback, Field>();
template <auto Field>
constexpr SettingBinding kListField = FieldBinding<&SettingsHolders::playlist, Field>();
// Restored into the list options for the first load; the close keeps the stored value.
template <auto Field>
constexpr SettingBinding kListInput = {nullptr, kListField<Field>.set};

// "mrl": the last channel the shutdown found.
std::optional<std::string> LastChannel(const SettingKey&, const SettingsHolders& holders) {
  // The value exists only once the shutdown has supplied its close record. Before that a caller
  // sees "no value" and not an empty channel.
  if (!holders.close) return std::nullopt;
  return holders.close->lastChannel;
}
// There is no setter, so code that needs the stored channel at start-up has to read the key
// another way.
constexpr SettingBinding kLastChannel = {&LastChannel, nullptr};

// "panel-border": the frame state the shutdown keeps (while undocked the one remembered from
// docking), restored into the windows' state.
std::optional<std::string> PanelBorder(const SettingKey& row, const SettingsHolders& holders) {
  // The close record wins over the live window state whenever it is present; with the order
  // swapped, the frame remembered from docking would not be stored.
  if (holders.close) return SettingText(holders.close->panelBorder);
  return kWindowField<&PanelState::panelBorder>.get(row, holders);
}
// Only reading is special. The setter is the plain field setter, so a restored value lands in
// PanelState and not in the close record.
constexpr SettingBinding kPanelBorder = {&PanelBorder, kWindowField<&PanelState::panelBorder>.set};

// "cache": the settings panel's value is written; the start-up gives it to the panel and to
// the list options (the loader reads it for the list's own cache attribute).
std::optional<std::string> PanelCache(const SettingKey& row, const SettingsHolders& holders) {
  // Only the panel's copy is read, so a change made to PlaylistOptions::networkCache alone is not
  // saved.
  return kPanelField<&PlaybackPanel::cache>.get(row, holders);
}
void TakeCache(SettingsHolders& holders, const std::string& text) {
  // Each record is tested by itself, so the absence of one does not keep the other from getting
  // the value. The text is not parsed, because "Auto" is as valid here as a number.
  if (holders.playback) holders.playback->cache = text;
  if (holders.playlist) holders.playlist->networkCache = text;
}
constexpr SettingBinding kCache = {&PanelCache, &TakeCache};

// "playlist-collapse", "playlist-favs", "playlist-filter": restored into the list options for
// the first load; the close writes the view the list has then (without a list, the stored
// value stays).
template <auto Member>
std::optional<std::string> ListViewValue(const SettingKey& row, const SettingsHolders& holders) {
  // Without a channel list there is no view to capture, and an empty text would wipe the stored
  // groups and favourites; the kept value is handed back for that reason.
  if (!holders.channels) return KeptSettingValue(row, holders);
  // The view is captured afresh for each key, and Member then picks one field of it. That lets one
  // function serve both "playlist-collapse" and "playlist-favs".
  return SettingText(CaptureListView(*holders.channels).*Member);
}
// Follows the pattern of ListViewValue, but turns the view's favouritesOnly state into the 1 or 0
// of this integer key.
std::optional<std::string> ListFilterValue(const SettingKey& row, const SettingsHolders& holders) {
  if (!holders.channels) return KeptSettingValue(row, holders);
  return SettingText(CaptureListView(*holders.channels).favouritesOnly ? 1 : 0);
}
// The two directions use different objects: the setter fills PlaylistOptions for the coming load,
// the getter asks the live channel list and does not look at the restored field.
constexpr SettingBinding kCollapsedGroups = {
    &ListViewValue<&ListViewMemory::collapsedGroups>,
    kListField<&PlaylistOptions::storedCollapsedGroups>.set};
constexpr SettingBinding kFavourites = {&ListViewValue<&ListViewMemory::favourites>,
                                        kListField<&PlaylistOptions::storedFavourites>.set};
constexpr SettingBinding kListFilter = {&ListFilterValue,
                                        kListField<&PlaylistOptions::storedFilter>.set};

// Keys written only while the settings window offers their control (shown and enabled).
bool ControlOffered(const SettingKey& row, const SettingsHolders& holders) {
  // An absent state record counts as "not offered", so the bindings that depend on this test yield
  // nothing without it.
  return holders.state && holders.state->Offered(row.key);
}
std::optional<std::string> WhenOffered(const SettingKey& row, const SettingsHolders& holders) {
  // The offer is tested before the value is looked up, so a key whose control is hidden or
  // disabled yields nullopt even when a value is kept for it.
  if (!ControlOffered(row, holders)) return std::nullopt;
  return KeptSettingValue(row, holders);
}
// No setter: "update-check" and "update-notify", the rows using this binding, are not restored
// into a holder through it.
constexpr SettingBinding kWhenOffered = {&WhenOffered, nullptr};
// "update-silent" is written as 0, and only while its control is offered and off.
std::optional<std::string> ZeroWhenOfferedAndOff(const SettingKey& row,
                                                 const SettingsHolders& holders) {
  std::optional<std::string> value = WhenOffered(row, holders);
  // A kept "1" ends here with nullopt, so this binding never writes that silent updates are on. A
  // kept "0" goes on to the next line.
  if (!value || ParseLeadingInt(*value) != 0) return std::nullopt;
  return std::string("0");
}
constexpr SettingBinding kZeroWhenOfferedAndOff = {&ZeroWhenOfferedAndOff, nullptr};
// "hlsget": the settings panel's preprocessor switch, written while its control is offered.
std::optional<std::string> PreprocessorWhenOffered(const SettingKey& row,
                                                   const SettingsHolders& holders) {
  // Gated like WhenOffered, but the value is the panel's live field and not the kept one, so a
  // change made during this session is what gets written.
  if (!ControlOffered(row, holders)) return std::nullopt;
  return kPanelField<&PlaybackPanel::preprocessor>.get(row, holders);
}
// Restoring is not gated: the stored switch reaches the panel even when its control is not
// offered.
constexpr SettingBinding kPreprocessor = {&PreprocessorWhenOffered,
                                          kPanelField<&PlaybackPanel::preprocessor>.set};

// One row per key of the section "Settings". Defaults of flags are "0"/"1"; a default that
// is computed names its rule and, in defaultNote, how it is found.
constexpr SettingKey kSettingsKeys[] = {
    {.key = "panel-left",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "15",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "left edge of the main window (control panel)",
     .closeOrder = 1,
     .binding = kWindowField<&PanelState::panelLeft>},
    {.key = "panel-top",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "15",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "top edge of the main window (control panel)",
     .closeOrder = 2,
     .binding = kWindowField<&PanelState::panelTop>},
    {.key = "panel-height",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "382",
     .minimum = 93,
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "height of the main window; a smaller value is raised to 93",
     .closeOrder = 3,
     .binding = kWindowField<&PanelState::panelHeight>},
    {.key = "panel-ontop",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "main window stays on top",
     .closeOrder = 4,
     .binding = kWindowField<&PanelState::panelOnTop>},
    {.key = "panel-border",
     .group = G::kWindows,
     .source = S::kProviderThenUser,
     .type = T::kFlag,
     .defaultValue = "1",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "main window has a frame",
     .closeOrder = 5,
     .binding = kPanelBorder},
    {.key = "panel-fs",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "main window was maximized",
     .closeOrder = 6,
     .binding = kWindowField<&PanelState::panelMaximized>},
    {.key = "panel",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "1",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "main window visible",
     .closeOrder = 7,
     .binding = kWindowField<&PanelState::panelVisible>},
    {.key = "panel-mini",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "1",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "compact control panel",
     .closeOrder = 34,
     .binding = kWindowField<&PanelState::panelMini>},
    {.key = "video-left",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "5",
     .written = W::kClose,
     .writtenNote = "close",
     .defaultNote = "the video window's initial position",
     .meaning = "left edge of the video window",
     .closeOrder = 8,
     .binding = kWindowField<&PanelState::videoLeft>},
    {.key = "video-top",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "5",
     .written = W::kClose,
     .writtenNote = "close",
     .defaultNote = "the video window's initial position",
     .meaning = "top edge of the video window",
     .closeOrder = 9,
     .binding = kWindowField<&PanelState::videoTop>},
    {.key = "video-width",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kInt,
     .rule = R::kVideoWidth,
     .written = W::kClose,
     .writtenNote = "close",
     .defaultNote = "width of the main window, plus the channel list width when the list is shown",
     .meaning = "width of the video window",
     .closeOrder = 10,
     .binding = kWindowField<&PanelState::videoWidth>},
    {.key = "video-height",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kInt,
     .rule = R::kVideoHeight,
     .written = W::kClose,
     .writtenNote = "close",
     .defaultNote = "video width × 3 / 4, rounded",
     .meaning = "height of the video window; when the resulting size equals the screen size, 720 × "
                "576 is used instead",
     .closeOrder = 11,
     .binding = kWindowField<&PanelState::videoHeight>},
    {.key = "video-ontop",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "video window on top (menu item 4)",
     .closeOrder = 12,
     .binding = kWindowField<&PanelState::videoOnTop>},
    {.key = "video-fs-ontop",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "1",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "full-screen video on top (menu item 5)",
     .closeOrder = 13,
     .binding = kWindowField<&PanelState::videoFsOnTop>},
    {.key = "video-fs",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "start in full screen (was full screen at close)",
     .closeOrder = 14,
     .binding = kWindowField<&PanelState::videoFs>},
    {.key = "video-fixpos",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "1",
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "at start, bring windows that lie off the screens back"},
    {.key = "docked",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "1",
     .rule = R::kDocked,
     .written = W::kClose,
     .writtenNote = "close",
     .defaultNote = "1 (0 only under the Windows compatibility layer)",
     .meaning = "video window docked into the main window",
     .closeOrder = 15,
     .binding = kWindowField<&PanelState::docked>},
    {.key = "playlist",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "1",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "channel list visible",
     .closeOrder = 25,
     .binding = kWindowField<&PanelState::listShown>},
    {.key = "playlist-side",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .uiDefault = true,
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "channel list on the left side",
     .closeOrder = 29,
     .binding = kWindowField<&PanelState::listOnLeft>},
    {.key = "playlist-style",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "inverted: 0 = the current programme is shown in the channel list rows",
     .closeOrder = 30,
     .binding = kWindowField<&PanelState::listPlainRows>},
    {.key = "menu-style",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "inverted: 0 = the current programme is shown in the channel menu",
     .closeOrder = 33,
     .binding = kWindowField<&PanelState::menuPlainCaptions>},
    {.key = "playlist-scroll",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "channel list has a scroll bar",
     .closeOrder = 31,
     .binding = kWindowField<&PanelState::listScrollBar>},
    {.key = "playlist-scale",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "100",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "channel list scale in percent: 100, 120, 140, … (steps of 20)",
     .closeOrder = 32,
     .binding = kWindowField<&PanelState::listScale>},
    {.key = "playlist-collapse",
     .group = G::kWindows,
     .source = S::kUser,
     .prefixed = true,
     .type = T::kText,
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "names of collapsed groups, each followed by \"|\"",
     .closeOrder = 26,
     .binding = kCollapsedGroups},
    {.key = "playlist-favs",
     .group = G::kWindows,
     .source = S::kUser,
     .prefixed = true,
     .type = T::kText,
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "names of favourite channels, each followed by \"|\"",
     .closeOrder = 27,
     .binding = kFavourites},
    {.key = "playlist-filter",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "0",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "1 = favourites-only view",
     .closeOrder = 28,
     .binding = kListFilter},
    {.key = "font",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kText,
     .defaultValue = "MS Shell Dlg 2",
     .rule = R::kFont,
     .written = W::kNever,
     .writtenNote = "never",
     .defaultNote = "\"MS Shell Dlg 2\" (\"Arial\" only under the Windows compatibility layer)",
     .meaning = "font of the video window and its overlays"},
    {.key = "font-bold",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "bold font"},
    {.key = "font-charset",
     .group = G::kWindows,
     .source = S::kProviderThenUser,
     .type = T::kInt,
     .defaultValue = "1",
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "character set of the three windows' fonts (1 = default)"},
    {.key = "colors",
     .group = G::kWindows,
     .source = S::kProviderThenUser,
     .type = T::kText,
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "seven interface colours as decimal numbers, each followed by \";\"; an empty "
                "field keeps the built-in colour",
     .closeOrder = 43,
     .binding = kWindowField<&PanelState::colors>},
    {.key = "usercolors",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "1",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "use the interface colours",
     .closeOrder = 44,
     .binding = kWindowField<&PanelState::userColors>},
    {.key = "intaskbar",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "1",
     .uiDefault = true,
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "taskbar button shown",
     .closeOrder = 45,
     .binding = kWindowField<&PanelState::intaskbar>},
    {.key = "cfgpage",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "0",
     .maximum = 2,
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "last page of the settings window; at most 2",
     .closeOrder = 62},
    {.key = "expertmode",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "settings window shows all settings",
     .closeOrder = 59},
    {.key = "osdtime",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "0",
     .maximum = 2,
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "clock on the video: 0 none, 1 clock label and channel line, 2 channel line only; "
                "at most 2",
     .closeOrder = 61,
     .binding = kWindowField<&PanelState::osdTime>},
    {.key = "cellsparams",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kText,
     .defaultValue = "5;14;3;1;",
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "channel-surfing parameters"},
    {.key = "cellsnotifyurl",
     .group = G::kWindows,
     .source = S::kUser,
     .type = T::kText,
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "address notified in channel surfing"},
    {.key = "apptitle1",
     .group = G::kWindows,
     .source = S::kProvider,
     .type = T::kText,
     .defaultValue = "Kvelo Player",
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "application title, first part"},
    {.key = "apptitle2",
     .group = G::kWindows,
     .source = S::kProvider,
     .type = T::kText,
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "application title, second part (follows the first directly)"},
    {.key = "home-url",
     .group = G::kWindows,
     .source = S::kProvider,
     .type = T::kText,
     .rule = R::kHomeUrl,
     .written = W::kNever,
     .writtenNote = "never",
     .defaultNote = "the maker's home page address (a build setting)",
     .meaning = "page opened by the home-page link of the settings window; every \"http://\" is "
                "removed and \"http://\" put in front"},
    {.key = "support-url",
     .group = G::kWindows,
     .source = S::kProvider,
     .type = T::kText,
     .rule = R::kSupportUrl,
     .written = W::kNever,
     .writtenNote = "never",
     .defaultNote = "the home page address followed by \"#docs\"",
     .meaning = "page opened by the help link of the settings window; \"http://\" is put in front "
                "as for \"home-url\""},
    {.key = "mrl",
     .group = G::kPlayback,
     .source = S::kUser,
     .prefixed = true,
     .type = T::kText,
     .defaultValue = "?",
     .written = W::kClose,
     .writtenNote = "close; set to \"?\" at the end of start-up",
     .meaning = "channel to start with: MD5 of the last channel's name, or \"?\" (none)",
     .closeOrder = 35,
     .binding = kLastChannel},
    {.key = "volume",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "10",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "volume slider position",
     .closeOrder = 36,
     .binding = kWindowField<&PanelState::volume>},
    {.key = "volume-mute",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "muted",
     .closeOrder = 37,
     .binding = kWindowField<&PanelState::muted>},
    {.key = "zoom",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "0",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "zoom slider position",
     .closeOrder = 38,
     .binding = kWindowField<&PanelState::zoom>},
    {.key = "miff",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kText,
     .defaultValue = "?",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "network interface for multicast (address, or an entry of the interface list)",
     .closeOrder = 39,
     .binding = kPanelField<&PlaybackPanel::multicastInterface>},
    {.key = "lansubnet",
     .group = G::kPlayback,
     .source = S::kProvider,
     .type = T::kText,
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "subnet used to pick the interface when \"miff\" names none of the known "
                "interfaces (contains neither \":\" nor \",\")"},
    {.key = "aulang",
     .group = G::kPlayback,
     .source = S::kProviderThenUser,
     .type = T::kText,
     .defaultValue = "Auto",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning =
         "preferred audio languages (\"Auto\" is the first entry of the audio-language list)",
     .closeOrder = 40,
     .binding = kPanelField<&PlaybackPanel::audioLanguage>},
    {.key = "audio-card",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kText,
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "audio output device",
     .closeOrder = 49,
     .binding = kPanelField<&PlaybackPanel::audioDevice>},
    {.key = "mux",
     .group = G::kPlayback,
     .source = S::kProviderThenUser,
     .type = T::kInt,
     .defaultValue = "2",
     .uiDefault = true,
     .maximum = 2,
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "recording container: index into the container list \"PS\", \"DUMP\", \"TS\"; at "
                "most its last index",
     .closeOrder = 41,
     .binding = kPanelField<&PlaybackPanel::container>},
    {.key = "rec-dir",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kText,
     .rule = R::kRecordingFolder,
     .written = W::kClose,
     .writtenNote = "close",
     .defaultNote = "the user's video folder (XDG_VIDEOS_DIR, else ~/Videos), or the documents "
                    "folder when the system has none, with a trailing separator",
     .meaning = "folder for recordings (and for snapshots when \"snapshot-dir\" is empty)",
     .closeOrder = 42,
     .binding = kPanelField<&PlaybackPanel::recordingFolder>},
    {.key = "cache",
     .group = G::kPlayback,
     .source = S::kProviderThenUser,
     .type = T::kText,
     .defaultValue = "Auto",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "network cache in milliseconds or \"Auto\"",
     .closeOrder = 53,
     .binding = kCache},
    {.key = "cmn-deinterlace-on",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "common settings for all channels: deinterlace on",
     .closeOrder = 16,
     .binding = kPanelField<&PlaybackPanel::commonDeinterlaceOn>},
    {.key = "cmn-deinterlace",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "1",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "common settings for all channels: deinterlace mode",
     .closeOrder = 17,
     .binding = kPanelField<&PlaybackPanel::commonDeinterlace>},
    {.key = "cmn-ratio-on",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "common settings for all channels: aspect ratio on",
     .closeOrder = 18,
     .binding = kPanelField<&PlaybackPanel::commonRatioOn>},
    {.key = "cmn-ratio",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kText,
     .defaultValue = "None",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "common settings for all channels: aspect ratio",
     .closeOrder = 19,
     .binding = kPanelField<&PlaybackPanel::commonRatio>},
    {.key = "cmn-cropping-on",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "common settings for all channels: cropping on",
     .closeOrder = 20,
     .binding = kPanelField<&PlaybackPanel::commonCroppingOn>},
    {.key = "cmn-cropping",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "common settings for all channels: cropping mode",
     .closeOrder = 21,
     .binding = kPanelField<&PlaybackPanel::commonCropping>},
    {.key = "cmn-cropping-x",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kText,
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "common settings for all channels: horizontal cropping",
     .closeOrder = 22,
     .binding = kPanelField<&PlaybackPanel::commonCroppingX>},
    {.key = "cmn-cropping-y",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kText,
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "common settings for all channels: vertical cropping",
     .closeOrder = 23,
     .binding = kPanelField<&PlaybackPanel::commonCroppingY>},
    {.key = "cmn-tvgshift",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "0",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "common guide shift in hours",
     .closeOrder = 24},
    {.key = "autoswitch",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .uiDefault = true,
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "demonstration mode: automatic channel switching",
     .closeOrder = 52},
    {.key = "no-dx",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .uiDefault = true,
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "OpenGL output instead of the default video output",
     .closeOrder = 46,
     .binding = kPanelField<&PlaybackPanel::openGl>},
    {.key = "useffmpeghw",
     .group = G::kPlayback,
     .source = S::kProviderThenUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .uiDefault = true,
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "GPU decoding; offered only with engine generation above 10",
     .closeOrder = 58,
     .binding = kPanelField<&PlaybackPanel::hwDecoding>},
    {.key = "video-height-overflow",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "0",
     .rule = R::kVideoHeightOverflow,
     .maximum = 2,
     .written = W::kClose,
     .writtenNote = "close",
     .defaultNote = "1 when screen width × 100 / screen height > 160, else 0",
     .meaning = "fit-to-width mode (F7 cycles it); at most 2",
     .closeOrder = 47,
     .binding = kWindowField<&PanelState::fitToWidth>},
    {.key = "usedshow",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .written = W::kElsewhere,
     .writtenNote = "settings window; engine question at start-up",
     .meaning = "play through DirectShow instead of the engine (not offered on this system)"},
    {.key = "hlsget",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "1",
     .rule = R::kHlsGet,
     .uiDefault = true,
     .written = W::kClose,
     .writtenNote = "close (when its control is visible and enabled)",
     .defaultNote =
         "1; 0 when the library named after the executable with \".Plugin.ZadeDuzav.so\" exists",
     .meaning = "HLS/RTMP preprocessor; offered only with engine generation above 11",
     .closeOrder = 65,
     .binding = kPreprocessor},
    {.key = "hlsget-showlog",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "show the preprocessor's log line on the video",
     .binding = kPanelField<&PlaybackPanel::preprocessorShowLog>},
    {.key = "rec-delay",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "time shift: a second engine instance is loaded (engine generation 9 or later)",
     .closeOrder = 60,
     .binding = kPanelField<&PlaybackPanel::rewindMode>},
    {.key = "mrl-enc-key",
     .group = G::kPlayback,
     .source = S::kProviderThenUser,
     .type = T::kInt,
     .defaultValue = "90",
     .minimum = 0,
     .maximum = 255,
     .written = W::kNever,
     .writtenNote = "never: a provider or the user sets it",
     .meaning = "key byte of scrambled \"enc://\" channel addresses (0-255); must match the "
                "key of whatever produced them"},
    {.key = "initvlcvars",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kText,
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "engine start arguments"},
    {.key = "setvlcargv",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kText,
     .rule = R::kSetVlcArgv,
     .written = W::kNever,
     .writtenNote = "never",
     .defaultNote = "the value of \"initvlcvars\"",
     .meaning = "engine start arguments actually used",
     .binding = kPanelField<&PlaybackPanel::engineArguments>},
    {.key = "setvlcvars",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kText,
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "engine variables: a comma-separated list of pairs, each a name, \"=\" and a "
                "value, applied after loading"},
    {.key = "inactivetime",
     .group = G::kPlayback,
     .source = S::kProviderThenUser,
     .type = T::kText,
     .defaultValue = "0",
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "hours of inactivity after which playback is stopped; \"0\" = off",
     .closeOrder = 55,
     .binding = kWindowField<&PanelState::inactiveHours>},
    {.key = "rec-bg-soutall",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "0",
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "background recorder option (an integer read by the background recorder)"},
    {.key = "rec-bg-transcode",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kText,
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "background recorder option (a text read by the background recorder)"},
    {.key = "snapshot-dir",
     .group = G::kPlayback,
     .source = S::kUser,
     .type = T::kText,
     .rule = R::kSnapshotFolder,
     .written = W::kNever,
     .writtenNote = "never",
     .defaultNote = "the user's pictures folder (XDG_PICTURES_DIR, else ~/Pictures), or the "
                    "recording folder when the system has none, with a trailing separator",
     .meaning = "folder for snapshots",
     .binding = {nullptr, kPanelField<&PlaybackPanel::snapshotFolder>.set}},
    {.key = "prefix",
     .group = G::kNetwork,
     .source = S::kUser,
     .type = T::kText,
     .defaultValue = "-",
     .written = W::kElsewhere,
     .writtenNote = "provider lists",
     .meaning = "ProfileName; \"-\" = none"},
    {.key = "url-m3u",
     .group = G::kNetwork,
     .source = S::kUser,
     .prefixed = true,
     .type = T::kText,
     .written = W::kClose,
     .writtenNote = "close; provider dialog",
     .meaning = "channel-list address, file or URL",
     .closeOrder = 48,
     .binding = kListField<&PlaylistOptions::playlistAddress>},
    {.key = "m3uautoload",
     .group = G::kNetwork,
     .source = S::kUser,
     .prefixed = true,
     .type = T::kFlag,
     .defaultValue = "0",
     .rule = R::kM3uAutoload,
     .written = W::kClose,
     .writtenNote = "close",
     .defaultNote = "1 when \"url-m3u\" starts with \"http://\", \"https://\" or \"ftp://\" (any "
                    "case), else 0",
     .meaning = "reload the channel list at start",
     .closeOrder = 54,
     .binding = kListField<&PlaylistOptions::autoLoad>},
    {.key = "url-tvg",
     .group = G::kNetwork,
     .source = S::kUser,
     .prefixed = true,
     .type = T::kText,
     .written = W::kClose,
     .writtenNote = "close; provider dialog",
     .meaning = "TV-guide address",
     .closeOrder = 50,
     .binding = kListField<&PlaylistOptions::guideAddress>},
    {.key = "url-tvg-hash",
     .group = G::kNetwork,
     .source = S::kUser,
     .prefixed = true,
     .type = T::kText,
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "hash of the last guide download",
     .closeOrder = 51},
    {.key = "tvg-senslimit",
     .group = G::kNetwork,
     .source = S::kProviderThenUser,
     .type = T::kInt,
     .defaultValue = "10",
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "guide name-matching threshold"},
    {.key = "url-tvrec",
     .group = G::kNetwork,
     .source = S::kUserOrProviderUntilModule,
     .type = T::kText,
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "archive address template"},
    {.key = "reportstat",
     .group = G::kNetwork,
     .source = S::kUserOrProviderUntilModule,
     .type = T::kText,
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "statistics report address"},
    {.key = "reportlog",
     .group = G::kNetwork,
     .source = S::kUserOrProviderUntilModule,
     .type = T::kText,
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "log report address"},
    {.key = "sroff",
     .group = G::kNetwork,
     .source = S::kUser,
     .prefixed = true,
     .type = T::kText,
     .written = W::kElsewhere,
     .writtenNote = "statistics opt-out",
     .meaning =
         "MD5 digests of the report addresses the user opted out of, each followed by \"|\""},
    {.key = "urps-time",
     .group = G::kNetwork,
     .source = S::kUser,
     .type = T::kText,
     .defaultValue = "0",
     .written = W::kElsewhere,
     .writtenNote = "start-up",
     .meaning = "time of the last usage report as a day number; a new report is sent when more "
                "than 6 hours have passed"},
    {.key = "uid",
     .group = G::kNetwork,
     .source = S::kUser,
     .type = T::kText,
     .written = W::kElsewhere,
     .writtenNote = "start-up (replaced when not 32 characters long)",
     .meaning = "random installation identifier"},
    {.key = "rcserv",
     .group = G::kNetwork,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "0",
     .uiDefault = true,
     .written = W::kClose,
     .writtenNote = "close",
     .meaning = "remote-control server on",
     .closeOrder = 56},
    {.key = "rcserv-port",
     .group = G::kNetwork,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "1331",
     .written = W::kClose,
     .writtenNote = "close (written as the text of its field)",
     .meaning = "remote-control server port",
     .closeOrder = 57},
    {.key = "iffmon",
     .group = G::kNetwork,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "0",
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "1 = start the network-interface monitor thread"},
    {.key = "watchdog",
     .group = G::kNetwork,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "0",
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "1 = start the watchdog"},
    {.key = "update-check",
     .group = G::kNetwork,
     .source = S::kUser,
     .type = T::kFlag,
     .defaultValue = "1",
     .rule = R::kUpdateCheck,
     .written = W::kClose,
     .writtenNote = "close; update check; settings window",
     .defaultNote = "1; forced to 0 while the library named after the executable with "
                    "\".Plugin.ZadeDuzav.so\" exists",
     .meaning = "update checking on",
     .closeOrder = 63,
     .binding = kWhenOffered},
    {.key = "update-silent",
     .group = G::kNetwork,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "0",
     .written = W::kClose,
     .writtenNote = "close; update check; settings window",
     .meaning = "install updates without asking",
     .closeOrder = 64,
     .binding = kZeroWhenOfferedAndOff},
    {.key = "update-notify",
     .group = G::kNetwork,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "1",
     .written = W::kClose,
     .writtenNote = "close; update check; settings window",
     .meaning = "tell about available updates",
     .binding = kWhenOffered},
    {.key = "plugin.updater.url",
     .group = G::kNetwork,
     .source = S::kProvider,
     .type = T::kText,
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "provider-specific update source address"},
    {.key = "plugin.updater.intver",
     .group = G::kNetwork,
     .source = S::kProvider,
     .type = T::kInt,
     .defaultValue = "-1",
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "provider-specific update version number"},
    {.key = "customdist-updurl",
     .group = G::kNetwork,
     .source = S::kProvider,
     .type = T::kText,
     .rule = R::kCustomDistUpdUrl,
     .written = W::kNever,
     .writtenNote = "never",
     .defaultNote = "the value of \"plugin.updater.url\"",
     .meaning = "provider-specific update source address"},
    {.key = "customdist-ver",
     .group = G::kNetwork,
     .source = S::kProvider,
     .type = T::kInt,
     .defaultValue = "-1",
     .rule = R::kCustomDistVer,
     .written = W::kNever,
     .writtenNote = "never",
     .defaultNote = "the value of \"plugin.updater.intver\"",
     .meaning = "provider-specific update version number"},
    {.key = "auth-login",
     .group = G::kNetwork,
     .source = S::kUser,
     .prefixed = true,
     .type = T::kText,
     .written = W::kElsewhere,
     .writtenNote = "account sign-in",
     .meaning = "provider account name"},
    {.key = "auth-password",
     .group = G::kNetwork,
     .source = S::kUser,
     .prefixed = true,
     .type = T::kText,
     .written = W::kElsewhere,
     .writtenNote = "account sign-in",
     .meaning = "provider account password (stored encrypted by the sign-in)"},
    {.key = "relaxed-cert-hosts",
     .group = G::kNetwork,
     .source = S::kProviderThenUser,
     .type = T::kText,
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "hosts whose HTTPS certificate errors are tolerated, separated by \";\", "
                "\",\" or blanks; read at start-up"},
    {.key = "unpack-limit-mb",
     .group = G::kNetwork,
     .source = S::kProviderThenUser,
     .type = T::kInt,
     .defaultValue = "4096",
     .minimum = 1,
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "the most megabytes one unpacking of a downloaded file writes (a gzip file's "
                "content, or all files of one archive together); more stops it with an error"},
    {.key = "download-max-mb",
     .group = G::kNetwork,
     .source = S::kProviderThenUser,
     .type = T::kInt,
     .defaultValue = "2048",
     .minimum = 1,
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "largest download to a file (the TV guide), in MiB; a larger one fails and "
                "leaves the previous file; read at start-up"},
    {.key = "m3u-deadline",
     .group = G::kNetwork,
     .source = S::kProviderThenUser,
     .type = T::kInt,
     .defaultValue = "60",
     .minimum = 1,
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "the longest a channel-list download may take as a whole, seconds",
     .binding = kListInput<&PlaylistOptions::fetchDeadlineSeconds>},
    {.key = "mrl-settings-limit",
     .group = G::kNetwork,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "1048576",
     .minimum = 0,
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "size of the per-channel settings section, bytes, up to which the settings of "
                "channels absent from the channel list are kept (the least recently listed "
                "go first)"},
    {.key = "tvg-maxchannels",
     .group = G::kNetwork,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "100000",
     .minimum = 1,
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "at most this many channels are taken from one guide; the channels past it "
                "(in order of their first programme) are left out and the log says so"},
    {.key = "tvg-maxnames",
     .group = G::kNetwork,
     .source = S::kUser,
     .type = T::kInt,
     .defaultValue = "500000",
     .minimum = 1,
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "at most this many guide names (channel ids and display names) are taken from "
                "one guide and loaded from the guide folder; every channel id is kept first, "
                "later display names are left out and the log says so"},
    {.key = "url-provlist1",
     .group = G::kNetwork,
     .source = S::kProviderThenUser,
     .type = T::kText,
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "primary built-in address of the provider directory the provider dialog offers "
                "(empty: none); its server is the maker's list server"},
    {.key = "url-provlist2",
     .group = G::kNetwork,
     .source = S::kProviderThenUser,
     .type = T::kText,
     .written = W::kNever,
     .writtenNote = "never",
     .meaning = "secondary built-in address of the provider directory, tried when the primary "
                "one gives no entries (empty: none)"},
};

// True for whatever stat can reach, folders included. stat follows symbolic links, so a link whose
// target is gone counts as absent, and so does a path that may not be searched.
bool FileExists(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0;
}

// A symbolic link to a folder passes, since stat reports the link's target. Every failure, the
// empty path included, reads as "not a folder".
bool IsFolder(const std::string& path) {
  struct stat info;
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Takes a copy so that it can add to it. "/tmp" becomes "/tmp/" and "/tmp/" stays as it is. An
// empty text would become "/", the root, so callers settle on a folder before coming here.
std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  // getenv gives a null pointer for an unset variable. That and an empty value both become an
  // empty string, so callers have one case to test.
  return home && *home ? std::string(home) : std::string();
}

// The folder of a user-dirs entry (XDG_VIDEOS_DIR, XDG_DOCUMENTS_DIR): from the environment,
// else from $XDG_CONFIG_HOME/user-dirs.dirs. An entry that names the home folder itself means
// the folder is turned off. Empty when not configured.
std::string UserDir(const std::string& name) {
  const std::string home = HomeFolder();
  std::string value;
  // A variable that is set but empty counts as not set, and the file is consulted. A value taken
  // here still passes the checks at the end of the function.
  if (const char* env = std::getenv(name.c_str()); env && *env) {
    value = env;
  } else {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Only an absolute XDG_CONFIG_HOME is used, as the XDG base directory specification tells
    // programs to ignore a relative one.
    std::string config = xdg && xdg[0] == '/' ? std::string(xdg) : home + "/.config";
    // An absent or unreadable file needs no check: the first getline fails, the loop body never
    // runs and value stays empty.
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
      std::string trimmed = Trim(line);
      // The "=" belongs to the prefix, so a name that is only the beginning of a longer one does
      // not match. Comment lines starting with "#" fail the same test.
      if (!StartsWith(trimmed, name + "=")) continue;
      // The + 1 skips the "=" as well: for XDG_VIDEOS_DIR="$HOME/Videos" the rest is
      // "$HOME/Videos", still in its quotes.
      value = trimmed.substr(name.size() + 1);
      // Quotes go only as a pair. The length test comes first because front() and back() need a
      // non-empty text, and because a lone quote character is both first and last and would pass
      // as a pair.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      // The first entry of that name decides; later ones are not read.
      break;
    }
  }
  // Nothing but a leading $HOME is expanded, and 5 is its length. With home "/home/u",
  // "$HOME/Videos" becomes "/home/u" + "/Videos". The loop after it cuts trailing slashes but
  // keeps a lone "/".
  if (StartsWith(value, "$HOME")) value = home + value.substr(5);
  while (value.size() > 1 && value.back() == '/') value.pop_back();
  // The trailing slashes have to be gone before this comparison, or "$HOME/" would not be
  // recognised as the home folder and so as turned off. A relative path is refused too, because
  // its meaning would depend on the current folder.
  if (value.empty() || value == home || value[0] != '/') return {};
  return value;
}

std::string ValueOf(const SettingDefaultContext& context, std::string_view key) {
  // The lookup function is optional: without one, every other setting looks unset and the rules
  // below work with an empty text.
  return context.valueOf ? context.valueOf(key) : std::string();
}

std::string ExecutableOf(const SettingDefaultContext& context) {
  // The context's path wins. The profile's path is empty until InitProfile has run, and
  // UpdatePluginPresent then answers false.
  return context.executablePath.empty() ? Profile().executablePath : context.executablePath;
}

int VideoWidthOf(const SettingDefaultContext& context) {
  if (context.valueOf) {
    // A stored width outranks the computed one: "800" gives 800 at once, whatever the main window
    // measures.
    std::string stored = context.valueOf("video-width");
    if (!stored.empty()) return ParseLeadingInt(stored);
  }
  // Here 0 means "not known"; the "video-height" rule tests for it and falls back on the row's own
  // defaultValue.
  if (context.mainWindowWidth <= 0) return 0;
  // The same sum as in the kVideoWidth case below. The two must change together, or the default
  // height would stop matching the default width.
  return context.mainWindowWidth + (context.playlistShown ? context.playlistWidth : 0);
}

}  // namespace

// A view over the static table: no copy, valid for the whole run, in the order of the rows. That
// is not the order given by closeOrder; "panel-mini" with 34 stands right after "panel" with 7.
std::span<const SettingKey> SettingsKeys() { return kSettingsKeys; }

// The pointer refers into the static table, so it may be kept, must not be freed, and is the same
// for each lookup of a key. An unknown name gives nullptr, which the caller has to test for.
const SettingKey* FindSettingKey(std::string_view key) {
  // Built once, on first use (thread-safe static initialisation); read-only afterwards.
  static const std::unordered_map<std::string, const SettingKey*> byName = [] {
    std::unordered_map<std::string, const SettingKey*> map;
    // emplace keeps the first row if a key appears twice. Keys go in as written, so they have to
    // be lower-case in the table: the lookup lowers the name it is asked for, and a key with a
    // capital letter would never be found.
    for (const SettingKey& row : kSettingsKeys) map.emplace(std::string(row.key), &row);
    return map;
  }();
  // This makes names case-insensitive: "Panel-Left" finds the row "panel-left".
  auto found = byName.find(LowerCase(key));
  return found == byName.end() ? nullptr : found->second;
}

std::string_view DefaultHomeUrl() { return KVELO_HOME_URL; }

std::string NormalizeHomeUrl(std::string_view text) {
  std::string address = ReplaceText(text, "http://", "");
  // The lower-case copy serves only the comparison. The returned address keeps its letters, as the
  // path of an address can be case-sensitive.
  std::string lower = LowerCase(address);
  if (StartsWith(lower, "https://")) return address;
  return "http://" + address;
}

// Walks down a list of candidates, each step guarded by folder still being empty, so the first hit
// wins and the order of the lines is the order of preference. The result is never empty and ends
// in "/".
std::string DefaultRecordingFolder() {
  const std::string home = HomeFolder();
  // A configured folder is taken without looking whether it exists, while the guessed "Videos" and
  // "Documents" folders have to be there.
  std::string folder = UserDir("XDG_VIDEOS_DIR");
  // Also reached when the entry names the home folder, since UserDir reports that as empty; an
  // existing "Videos" folder is then still used.
  if (folder.empty() && IsFolder(home + "/Videos")) folder = home + "/Videos";
  if (folder.empty()) folder = UserDir("XDG_DOCUMENTS_DIR");
  if (folder.empty() && IsFolder(home + "/Documents")) folder = home + "/Documents";
  // The last resort is the home folder itself, or "/tmp" when HOME is unset or empty, so WithSlash
  // never receives an empty text from here.
  if (folder.empty()) folder = home.empty() ? std::string("/tmp") : home;
  return WithSlash(folder);
}

// The recording folder is passed in and not looked up, so snapshots can follow a folder the user
// has chosen for recordings. With an empty argument the function works that folder out itself.
std::string DefaultSnapshotFolder(const std::string& recordingFolder) {
  const std::string home = HomeFolder();
  std::string folder = UserDir("XDG_PICTURES_DIR");
  // Without HOME the path would be "/Pictures" at the root of the file system, hence the test for
  // an empty home.
  if (folder.empty() && !home.empty() && IsFolder(home + "/Pictures")) folder = home + "/Pictures";
  // With no pictures folder and "/data/rec" passed in, the result is "/data/rec/"; with nothing
  // passed in, it is what DefaultRecordingFolder finds.
  if (folder.empty()) folder = recordingFolder.empty() ? DefaultRecordingFolder() : recordingFolder;
  return WithSlash(folder);
}

bool UpdatePluginPresent(const std::string& executablePath) {
  // ReplaceExtension appends its text to a name without a dot, so an empty path would turn into a
  // bare file name that is looked up in the current folder.
  if (executablePath.empty()) return false;
  // Asks the disk on every call and remembers nothing, so the answer can change while the program
  // runs. "/opt/kvelo" and "/opt/kvelo.bin" lead to the same library, "kvelo" plus the plugin
  // ending in that folder.
  return FileExists(ReplaceExtension(executablePath, ".Plugin.ZadeDuzav.so"));
}

// Returns the default as text, the form in which settings are stored. Rules built on window or
// screen sizes treat 0 or less as "not known" and return the row's defaultValue; rules built on
// another setting ask the context for it. The result is not passed through ApplySettingLimits.
std::string ComputeSettingDefault(const SettingKey& row, const SettingDefaultContext& context) {
  switch (row.rule) {
    case R::kFixed:
      return std::string(row.defaultValue);
    case R::kM3uAutoload: {
      std::string address = LowerCase(ValueOf(context, "url-m3u"));
      bool remote = StartsWith(address, "http://") || StartsWith(address, "https://") ||
                    StartsWith(address, "ftp://");
      return remote ? "1" : "0";
    }
    case R::kVideoWidth: {
      // Without a main window width there is nothing to build on; the channel list's width alone
      // would not describe a video window.
      if (context.mainWindowWidth <= 0) return std::string(row.defaultValue);
      // The list counts only while it is shown: 300 with a list of 220 gives "520", or "300" when
      // the list is hidden. The stored width is not consulted, as this is the default of that very
      // key.
      return std::to_string(context.mainWindowWidth +
                            (context.playlistShown ? context.playlistWidth : 0));
    }
    case R::kVideoHeight: {
      // Goes through VideoWidthOf and not through the sum above, so that a stored width also
      // decides the height.
      int width = VideoWidthOf(context);
      if (width <= 0) return std::string(row.defaultValue);
      // The arithmetic is in floating point, so a fraction reaches the rounding: 520 gives exactly
      // 390, while 642 gives 481.5 for RoundHalfEven to settle. Integer division would cut the
      // half off. The 720 × 576 replacement described in the row is not made here.
      return std::to_string(RoundHalfEven(width * 3.0 / 4.0));
    }
    case R::kVideoHeightOverflow:
      // Keeps a zero height out of the division below and also covers a screen size that is not
      // known.
      if (context.screenWidth <= 0 || context.screenHeight <= 0)
        return std::string(row.defaultValue);
      // Integer division cuts the ratio to whole percent: 1920 × 1080 gives 177 and so "1", 1280 ×
      // 800 gives exactly 160 and so "0". Widening to 64 bits first keeps the multiplication by
      // 100 from overflowing an int.
      return (int64_t(context.screenWidth) * 100 / context.screenHeight > 160) ? "1" : "0";
    case R::kRecordingFolder:
      return DefaultRecordingFolder();
    case R::kSnapshotFolder:
      // An unset "rec-dir" arrives as an empty text, which DefaultSnapshotFolder takes as the
      // request to find the recording folder itself.
      return DefaultSnapshotFolder(ValueOf(context, "rec-dir"));
    case R::kDocked:
      // The row's defaultValue is not used by this rule: both outcomes are spelled out here, so a
      // new default has to be changed in the row and in this case. The same holds for kFont,
      // kHlsGet and kUpdateCheck.
      return IsWine() ? "0" : "1";
    case R::kFont:
      return IsWine() ? "Arial" : "MS Shell Dlg 2";
    case R::kHlsGet:
      // For "hlsget" this is a mere default. The same library test for "update-check" goes
      // further, as SettingForcedToDefault also reports that key as forced.
      return UpdatePluginPresent(ExecutableOf(context)) ? "0" : "1";
    case R::kUpdateCheck:
      // Has to stay the same test as in SettingForcedToDefault; otherwise a forced default could
      // come out as "1".
      return UpdatePluginPresent(ExecutableOf(context)) ? "0" : "1";
    case R::kSetVlcArgv:
      // An unset "initvlcvars" gives an empty text here, not the row's defaultValue.
      return ValueOf(context, "initvlcvars");
    case R::kCustomDistUpdUrl:
      // The two "customdist" keys fall back on their "plugin.updater" counterparts one by one, so
      // an address from one pair can meet a version from the other.
      return ValueOf(context, "plugin.updater.url");
    case R::kCustomDistVer: {
      std::string version = ValueOf(context, "plugin.updater.intver");
      // The test matters because this key is a number: an empty text becomes the row's "-1" and
      // not a blank, while "12" is passed on as it is.
      return version.empty() ? std::string(row.defaultValue) : version;
    }
    case R::kHomeUrl:
      return std::string(DefaultHomeUrl());
    case R::kSupportUrl:
      // Joined directly to the build's address, which therefore should not carry a "#" part of its
      // own.
      return std::string(DefaultHomeUrl()) + "#docs";
  }
  // Reached only when row.rule holds a value without a case above. Having no default label lets
  // compilers that check enum switches point at a forgotten rule.
  return std::string(row.defaultValue);
}

// Values out of range are moved to the nearest bound, not rejected: a "panel-height" of 50 becomes
// 93, a "cfgpage" of 7 becomes 2 and an "mrl-enc-key" of 300 becomes 255. The bounds themselves
// are allowed values.
int ApplySettingLimits(const SettingKey& row, int value) {
  // kNoLimit marks a bound that is not set, so a row cannot use that number as a real bound. 0 has
  // to stay usable, as some rows have a minimum of 0.
  if (row.maximum != kNoLimit && value > row.maximum) value = row.maximum;
  // The minimum is applied last, so it would win if a row ever had a minimum above its maximum.
  if (row.minimum != kNoLimit && value < row.minimum) value = row.minimum;
  return value;
}

bool SettingForcedToDefault(const SettingKey& row, const SettingDefaultContext& context) {
  // The rule is tested first, which spares the other rows the look at the disk; in the table only
  // "update-check" carries it. True means that the stored value has to give way to the computed
  // default, which is "0" while the library exists.
  return row.rule == R::kUpdateCheck && UpdatePluginPresent(ExecutableOf(context));
}

// Gives a short label for people to read: U for the user's settings, P for the provider's. The
// views refer to string literals, so they stay valid for the whole run.
std::string_view SettingSourceName(SettingSource source) {
  switch (source) {
    case S::kUser:
      return "U";
    case S::kProvider:
      return "P";
    case S::kProviderThenUser:
      // The arrow takes three bytes in UTF-8, so this label has a size() of 5 although it shows
      // three characters; columns padded by size() would not line up.
      return "P→U";
    case S::kUserOrProviderUntilModule:
      return "U, or P→U while no module has set a value";
  }
  return "U";
}

// Labels only, with no conversion of values. Flags keep a label of their own although they are
// stored as numbers like the integers.
std::string_view SettingTypeName(SettingType type) {
  switch (type) {
    case T::kText:
      return "text";
    case T::kInt:
      return "int";
    case T::kFlag:
      return "flag";
  }
  return "text";
}

// Describes a default without computing it: no context, environment or disk is involved, so the
// text for a given row does not vary between machines.
std::string SettingDefaultDescription(const SettingKey& row) {
  // The note is used only together with a computed rule: "video-width" shows its note, while
  // "video-left" also has one but holds a fixed value and so shows 5. Returning here also skips
  // the "UI" mark below, as happens for "hlsget".
  if (row.rule != R::kFixed && !row.defaultNote.empty()) return std::string(row.defaultNote);
  // The quotes make an empty text default visible as two quote marks; numbers and flags stay bare.
  std::string text = row.type == T::kText ? "\"" + std::string(row.defaultValue) + "\""
                                          : std::string(row.defaultValue);
  // For "mux" the outcome is "UI (2)", for "autoswitch" it is "UI (0)".
  if (row.uiDefault) text = "UI (" + text + ")";
  return text;
}

}  // namespace kvelo
