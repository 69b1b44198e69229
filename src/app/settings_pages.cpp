/*
 * Ties setting keys to pages and controls in one constant table, and converts between a control's
 * state and the text stored for its key. A caller looks up a row, then passes its kind to a
 * function ending in FromSetting to show a value, and to the matching SettingFrom function to
 * store it. Both directions must get the same kind, because inverted boxes and scale lists encode
 * their state differently from the others. The remaining functions work out restart plans, message
 * text and start-up choices from their arguments alone, except for one that also reads the
 * provider file. No state is kept between calls.
 */
#include "app/settings_pages.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "playback/playback_panel.h"
#include "util/ini_file.h"
#include "util/net_helpers.h"
#include "util/numbers.h"
#include "util/text.h"

namespace kvelo {
namespace {

using P = SettingsPage;
using K = SettingControlKind;
using R = RestartControl;

// Rows are filled by position, so a row that needs a later field must spell out the ones before
// it: "mux" writes R::kNone and false only to reach its entries. Fields left off mean no restart,
// hidden in the compact layout and no fixed entries.
constexpr SettingControl kControls[] = {
    // "Общие": channel list, guide, recording, audio, network.
    {P::kGeneral, "url-m3u", K::kField, "Адрес списка каналов (файл M3U)"},
    {P::kGeneral, "sroff", K::kButton, "", R::kNone, true},
    {P::kGeneral, "m3uautoload", K::kCheck, "Обновлять список каналов при запуске"},
    {P::kGeneral, "url-tvg", K::kEditableList, "Адрес телепрограммы (архив XMLTV, JTV или TXT)",
     R::kNone, false, kGuideAddressSuggestions},
    {P::kGeneral, "playlist-style", K::kInvertedCheck, "В списке"},
    {P::kGeneral, "menu-style", K::kInvertedCheck, "В меню"},
    {P::kGeneral, "cmn-tvgshift", K::kSpin, "Общая поправка"},
    {P::kGeneral, "rec-dir", K::kField, "Папка для записи и скриншотов", R::kNone, true},
    {P::kGeneral, "mux", K::kIndexList, "Формат контейнера", R::kNone, false, kContainers},
    {P::kGeneral, "rec-delay", K::kCheck, "Перемотка эфира назад", R::kRewind},
    {P::kGeneral, "aulang", K::kEditableList, "Язык аудио дорожки", R::kNone, false,
     kAudioLanguages},
    {P::kGeneral, "audio-card", K::kList, "Аудио карта"},
    {P::kGeneral, "miff", K::kEditableList, "Сетевой интерфейс", R::kNone, true},
    {P::kGeneral, "cache", K::kEditableList, "Кэш (миллисекунды)", R::kNone, false, kCacheChoices},
    // "Дополнительно": start-up, picture, list, panel, remote control.
    {P::kAdvanced, "useffmpeghw", K::kCheck, "Использовать ускорение GPU (если есть)", R::kNone,
     true},
    {P::kAdvanced, "video-height-overflow", K::kTriStateCheck, "Вписать видео по ширине", R::kNone,
     true},
    {P::kAdvanced, "osdtime", K::kTriStateCheck, "Показывать часы", R::kNone, true},
    {P::kAdvanced, "playlist-side", K::kCheck, "Список с левой стороны", R::kNone, true},
    {P::kAdvanced, "playlist-scroll", K::kCheck, "Полоса прокрутки списка", R::kNone, true},
    {P::kAdvanced, "playlist-scale", K::kScaleList, "Шрифт списка", R::kNone, true, kListFontSizes},
    {P::kAdvanced, "intaskbar", K::kCheck, "Показывать кнопку в панели задач"},
    {P::kAdvanced, "docked", K::kInvertedCheck, "Отделить панель управления"},
    {P::kAdvanced, "panel-mini", K::kCheck, "Сокращённая панель", R::kCompactPanel},
    {P::kAdvanced, "usercolors", K::kCheck, ""},
    {P::kAdvanced, "colors", K::kLink, "Пользовательские цвета интерфейса"},
    {P::kAdvanced, "autoswitch", K::kCheck, "Режим демонстрации (автопереключение каналов)"},
    {P::kAdvanced, "inactivetime", K::kInactivityTime, "Нажать на \"Стоп\" после"},
    {P::kAdvanced, "rcserv", K::kCheck, "Разрешить управление со смартфона", R::kRemoteControl},
    {P::kAdvanced, "rcserv-port", K::kDigitsField, "Порт"},
    {P::kAdvanced, "hlsget", K::kCheck, "Препроцессор HLS и RTMP", R::kPreprocessor},
    {P::kAdvanced, "usedshow", K::kLink, "DShow <=> VLC", R::kEngineSwitch},
    {P::kAdvanced, "no-dx", K::kCheck, "Использовать OpenGL вместо DirectX / Direct3D"},
    // "Канал": the three common boxes and the hidden zoom slider; the rest of the page shows
    // the settings panel (playback/playback_panel.h), not keys.
    {P::kChannel, "cmn-deinterlace-on", K::kCommonCheck, "Общие настройки для всех каналов",
     R::kNone, true},
    {P::kChannel, "cmn-ratio-on", K::kCommonCheck, "Общие настройки для всех каналов", R::kNone,
     true},
    {P::kChannel, "cmn-cropping-on", K::kCommonCheck, "Общие настройки для всех каналов"},
    {P::kChannel, "zoom", K::kSlider, ""},
    // "О программе".
    {P::kAbout, "update-check", K::kCheck, "Проверять наличие обновлений", R::kUpdateCheck, true},
    {P::kAbout, "home-url", K::kLink, "Домашняя страница", R::kNone, true},
    {P::kAbout, "support-url", K::kLink, "Справочная информация", R::kNone, true},
    // Below the pages.
    {P::kWindow, "expertmode", K::kCheck, "Все настройки", R::kAllSettings, true},
    {P::kWindow, "cfgpage", K::kPages, "", R::kNone, true},
};

// Text after the number is ignored, so "1.5h" reads as 1.5. The comma is replaced first because
// from_chars knows only the full stop.
bool ParseHours(std::string_view text, double& hours) {
  std::string number = ReplaceChar(Trim(text), ',', '.');
  if (number.empty()) return false;
  const char* begin = number.data();
  const char* end = begin + number.size();
  // from_chars rejects a leading plus sign, so it is skipped here; a lone "+" then leaves an empty
  // range and fails.
  if (*begin == '+') ++begin;
  auto [rest, error] = std::from_chars(begin, end, hours);
  return error == std::errc() && rest != begin;
}

}  // namespace

std::span<const SettingControl> SettingsControls() { return kControls; }

const SettingControl* FindSettingControl(std::string_view key) {
  // The match is exact, including case, and the first row with the key wins.
  for (const SettingControl& control : kControls) {
    if (control.key == key) return &control;
  }
  return nullptr;
}

bool CheckedFromSetting(SettingControlKind kind, std::string_view value) {
  const bool set = ParseLeadingInt(value) != 0;
  // Inverted kinds show the opposite of the flag: "docked" stored as "1" leaves its box unticked.
  return kind == K::kInvertedCheck ? !set : set;
}

std::string SettingFromChecked(SettingControlKind kind, bool checked) {
  // Mirrors the flip in CheckedFromSetting, so ticking an inverted box stores "0".
  const bool set = kind == K::kInvertedCheck ? !checked : checked;
  return set ? "1" : "0";
}

int TriStateFromSetting(std::string_view value) { return std::clamp(ParseLeadingInt(value), 0, 2); }

int ListIndexFromSetting(SettingControlKind kind, std::string_view value, int entryCount) {
  // Must come before the clamp, whose upper bound would otherwise fall below its lower one.
  if (entryCount <= 0) return -1;
  int index = -1;
  if (kind == K::kIndexList) index = ParseLeadingInt(value);
  // Undoes 100 + 20 × index. Division drops the remainder, so both 140 and 150 give entry 2; with
  // 14 entries, 400 gives 15 and is limited to 13.
  if (kind == K::kScaleList) index = (ParseLeadingInt(value) - 100) / 20;
  if (kind != K::kIndexList && kind != K::kScaleList) return -1;
  return std::clamp(index, 0, entryCount - 1);
}

std::string SettingFromListIndex(SettingControlKind kind, int index) {
  // A negative index, as for no selection, counts as entry 0 and gives "100".
  if (kind == K::kScaleList) return std::to_string(100 + 20 * std::max(0, index));
  return std::to_string(std::max(0, index));
}

InactivityChoice InactivityFromSetting(std::string_view value) {
  InactivityChoice choice;
  // Only "0" itself turns the box off. Empty text leaves it on, and since no hours can be read
  // from it, the initial 180 minutes stay.
  choice.on = Trim(value) != "0";
  double hours = 0;
  if (choice.on && ParseHours(value, hours) && hours > 0) {
    // The field shows hours and minutes of one day.
    choice.minutes = std::clamp(static_cast<int>(std::lround(hours * 60)), 0, 23 * 60 + 59);
  }
  return choice;
}

std::string SettingFromInactivity(bool on, int minutes) {
  if (!on) return "0";
  char text[32];
  // to_chars writes a full stop whatever the locale, and 15 significant digits are enough for
  // InactivityFromSetting to get the same minute back.
  auto [end, error] =
      std::to_chars(text, text + sizeof text, minutes / 60.0, std::chars_format::general, 15);
  if (error != std::errc()) return "0";
  return std::string(text, end);
}

std::string AudioDeviceEntry(std::string_view value) {
  return value.empty() ? std::string(kAuto) : std::string(value);
}

// Reverses AudioDeviceEntry, so the display word for the automatic choice is never stored as a
// device name.
std::string AudioDeviceSetting(std::string_view entry) {
  return entry == kAuto ? std::string() : std::string(entry);
}

// The order of the tests matters: a running recording ends the plan before any restart field is
// set, so the cache and engine choice stay untouched too.
RestartPlan PlanRestartForSetting(RestartControl control, bool switchedOn, bool recording,
                                  bool windowVisible, std::string_view cacheText,
                                  bool usingEngine) {
  RestartPlan plan;
  const bool isLink = control == R::kChooseProvider || control == R::kEngineSwitch;
  if (control == R::kNone) return plan;
  if (recording) {
    // A link has no tick to put back.
    plan.flipBack = !isLink;
    return plan;
  }
  plan.restart = true;
  plan.hideWindow = windowVisible;
  // Kept apart from hideWindow because switching the update check on still hides a visible window
  // but does not ask for it to be reopened.
  bool reopen = windowVisible;
  // Asks for the path not in use now: true while the engine plays, false otherwise.
  if (control == R::kEngineSwitch) plan.useDirectShow = usingEngine;
  // Rewinding needs a cache of at least 1000: "300" is raised, while "1500" leaves plan.cache
  // unset so the user's value stands.
  if (control == R::kRewind && switchedOn && ParseLeadingInt(cacheText) < 1000) {
    plan.cache = "1000";
  }
  if (control == R::kUpdateCheck && switchedOn) reopen = false;
  plan.restartArgs = reopen ? "/nosplash /cfg" : " ";
  // Has to follow the general assignment, which it overrides whether or not the window was
  // visible.
  if (control == R::kChooseProvider) plan.restartArgs = "/preconf";
  plan.showRemoteAddresses = control == R::kRemoteControl && switchedOn;
  return plan;
}

std::string RemoteControlAddresses(const std::vector<std::string>& addresses,
                                   std::string_view port) {
  std::string text;
  for (const std::string& address : addresses) {
    text += address + ":" + std::string(port) + "\n";
  }
  return text;
}

bool ProviderChoiceShownCompact(const std::string& providerFile, std::string_view playlistAddress) {
  // A missing "count" is read as 0 and so passes as at most one list.
  const bool oneList = IniReadInt(providerFile, "List", "count", 0) <= 1;
  const bool noListUrl = IniReadText(providerFile, "List", "list-url", "").empty();
  return !(oneList && noListUrl && !playlistAddress.empty());
}

std::string MulticastInterfaceChoice(std::string_view value,
                                     const std::vector<std::string>& entries,
                                     std::string_view lanSubnet) {
  // Tested before the entries, so a typed proxy or list survives although no entry equals it.
  if (value.find(':') != std::string_view::npos || value.find(',') != std::string_view::npos) {
    return std::string(value);
  }
  for (const std::string& entry : entries) {
    if (entry == value) return entry;
  }
  return PickAddressInSubnet(entries, lanSubnet, 0);
}

}  // namespace kvelo
