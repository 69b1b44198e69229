/*
 * Checks the rules behind the settings window without opening one: the table of controls, the
 * conversion between stored text and control states, and the plans for restarts. The table tests
 * walk all controls and compare them with expected keys held here, so adding or moving a keyed
 * control means changing both sides. The other tests pass literal values to functions and compare
 * the results; only the provider link test also writes small files, in a scratch folder.
 */
#include "app/settings_pages.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/settings_keys.h"
#include "support/test_support.h"

namespace kvelo {
namespace {

using K = SettingControlKind;
using P = SettingsPage;
using R = RestartControl;

// The keys the settings window shows, page by page, as the window's description of its pages
// lists them (the key of every keyed control).
const std::map<std::string, P> kKeysOnPages = {
    {"url-m3u", P::kGeneral},
    {"sroff", P::kGeneral},
    {"m3uautoload", P::kGeneral},
    {"url-tvg", P::kGeneral},
    {"playlist-style", P::kGeneral},
    {"menu-style", P::kGeneral},
    {"cmn-tvgshift", P::kGeneral},
    {"rec-dir", P::kGeneral},
    {"mux", P::kGeneral},
    {"rec-delay", P::kGeneral},
    {"aulang", P::kGeneral},
    {"audio-card", P::kGeneral},
    {"miff", P::kGeneral},
    {"cache", P::kGeneral},
    {"useffmpeghw", P::kAdvanced},
    {"video-height-overflow", P::kAdvanced},
    {"osdtime", P::kAdvanced},
    {"playlist-side", P::kAdvanced},
    {"playlist-scroll", P::kAdvanced},
    {"playlist-scale", P::kAdvanced},
    {"intaskbar", P::kAdvanced},
    {"docked", P::kAdvanced},
    {"panel-mini", P::kAdvanced},
    {"usercolors", P::kAdvanced},
    {"colors", P::kAdvanced},
    {"autoswitch", P::kAdvanced},
    {"inactivetime", P::kAdvanced},
    {"rcserv", P::kAdvanced},
    {"rcserv-port", P::kAdvanced},
    {"hlsget", P::kAdvanced},
    {"usedshow", P::kAdvanced},
    {"no-dx", P::kAdvanced},
    {"cmn-deinterlace-on", P::kChannel},
    {"cmn-ratio-on", P::kChannel},
    {"cmn-cropping-on", P::kChannel},
    {"zoom", P::kChannel},
    {"update-check", P::kAbout},
    {"home-url", P::kAbout},
    {"support-url", P::kAbout},
    {"expertmode", P::kWindow},
    {"cfgpage", P::kWindow},
};

// Every key placed on a page has exactly one control there, every control's key is a key of
// the table, and the control's kind fits the key's type.
TEST(SettingsPagesTest, EveryPlacedKeyHasOneControlOfAFittingKind) {
  // Counts the controls per key, so a key that is placed twice shows up as 2 in the closing loop.
  std::map<std::string, int> seen;
  for (const SettingControl& control : SettingsControls()) {
    const std::string key(control.key);
    ++seen[key];
    const SettingKey* row = FindSettingKey(key);
    // This has to be an assertion that ends the test, because the row is dereferenced in the
    // switch below. The next one protects the at() lookup in the same way.
    ASSERT_NE(row, nullptr) << key << " is not a key of the table";
    ASSERT_TRUE(kKeysOnPages.count(key)) << key << " is on no page";
    EXPECT_EQ(control.page, kKeysOnPages.at(key)) << key;
    // Groups the control kinds by the type of value they can store. There is no default branch, so
    // a kind that is not listed would pass without a type check.
    switch (control.kind) {
      case K::kCheck:
      case K::kInvertedCheck:
      case K::kCommonCheck:
        EXPECT_EQ(row->type, SettingType::kFlag) << key;
        break;
      case K::kTriStateCheck:
      case K::kIndexList:
      case K::kScaleList:
      case K::kSpin:
      case K::kDigitsField:
      case K::kSlider:
      case K::kPages:
        EXPECT_EQ(row->type, SettingType::kInt) << key;
        break;
      case K::kField:
      case K::kList:
      case K::kEditableList:
      case K::kInactivityTime:
      case K::kButton:
      case K::kLink:
        // The key "usedshow" is the one exception in this group: its control has one of these
        // kinds, yet its value is a flag rather than text.
        EXPECT_EQ(row->type, control.key == "usedshow" ? SettingType::kFlag : SettingType::kText)
            << key;
        break;
    }
    if (control.kind == K::kIndexList || control.kind == K::kScaleList) {
      EXPECT_FALSE(control.entries.empty()) << key;
    }
  }
  // Checks the opposite direction: the first loop finds controls without an expected key, this one
  // finds expected keys without a control. Indexing seen with an absent key yields 0, which fails
  // the comparison with 1.
  for (const auto& [key, page] : kKeysOnPages) {
    EXPECT_EQ(seen[key], 1) << key << " needs exactly one control";
    EXPECT_NE(FindSettingControl(key), nullptr) << key;
  }
  // The index lists hold as many entries as their keys allow.
  EXPECT_EQ(FindSettingControl("mux")->entries.size(),
            static_cast<size_t>(FindSettingKey("mux")->maximum + 1));
  EXPECT_EQ(FindSettingControl("nothing"), nullptr);
}

// The restart controls are the seven keyed ones (the provider link has no key), and the
// compact layout keeps exactly the everyday controls.
TEST(SettingsPagesTest, RestartAndCompactControls) {
  // Both collections are keyed by the control's key and compared whole, so an extra entry fails
  // the test just as a missing one does. A new restart or compact control must therefore be added
  // to the expected values below.
  std::map<std::string, R> restart;
  std::set<std::string> compact;
  for (const SettingControl& control : SettingsControls()) {
    if (control.restart != R::kNone) restart[std::string(control.key)] = control.restart;
    if (control.compact) compact.insert(std::string(control.key));
  }
  const std::map<std::string, R> expectedRestart = {
      {"expertmode", R::kAllSettings},  {"rec-delay", R::kRewind},
      {"panel-mini", R::kCompactPanel}, {"update-check", R::kUpdateCheck},
      {"rcserv", R::kRemoteControl},    {"hlsget", R::kPreprocessor},
      {"usedshow", R::kEngineSwitch}};
  EXPECT_EQ(restart, expectedRestart);
  const std::set<std::string> expectedCompact = {"sroff",
                                                 "rec-dir",
                                                 "miff",
                                                 "useffmpeghw",
                                                 "video-height-overflow",
                                                 "osdtime",
                                                 "playlist-side",
                                                 "playlist-scroll",
                                                 "playlist-scale",
                                                 "cmn-deinterlace-on",
                                                 "cmn-ratio-on",
                                                 "update-check",
                                                 "home-url",
                                                 "support-url",
                                                 "expertmode",
                                                 "cfgpage"};
  EXPECT_EQ(compact, expectedCompact);
}

// Control states turn into the stored values and back, within the key's limits.
TEST(SettingsPagesTest, ControlStatesAndValues) {
  // Any of the nonzero numbers tried here counts as set, not just "1", while an empty value counts
  // as unset. The inverted kind swaps the meaning in both directions, so a checked box is stored
  // as "0".
  EXPECT_TRUE(CheckedFromSetting(K::kCheck, "1"));
  EXPECT_TRUE(CheckedFromSetting(K::kCheck, "7"));
  EXPECT_FALSE(CheckedFromSetting(K::kCheck, "0"));
  EXPECT_FALSE(CheckedFromSetting(K::kCheck, ""));
  EXPECT_TRUE(CheckedFromSetting(K::kInvertedCheck, "0"));
  EXPECT_FALSE(CheckedFromSetting(K::kInvertedCheck, "1"));
  EXPECT_EQ(SettingFromChecked(K::kCheck, true), "1");
  EXPECT_EQ(SettingFromChecked(K::kInvertedCheck, true), "0");
  EXPECT_EQ(SettingFromChecked(K::kInvertedCheck, false), "1");

  // Values outside the three states are clamped to the nearest end: 5 becomes 2 and -1 becomes 0.
  EXPECT_EQ(TriStateFromSetting("2"), 2);
  EXPECT_EQ(TriStateFromSetting("5"), 2);
  EXPECT_EQ(TriStateFromSetting("-1"), 0);

  // An index list uses the number itself, limited to the last entry, so "9" with 3 entries gives
  // 2, and text that is no number gives 0. A scale list starts at 100 and goes up in steps of 20:
  // 140 gives (140 - 100) / 20 = 2, 150 is rounded down to 2, and 1000 is held at 13, the last of
  // 14 entries. A plain list has no index form and gives -1.
  const struct {
    SettingControlKind kind;
    const char* value;
    int count;
    int index;
  } lists[] = {
      {K::kIndexList, "2", 3, 2},     {K::kIndexList, "9", 3, 2},
      {K::kIndexList, "x", 3, 0},     {K::kScaleList, "100", 14, 0},
      {K::kScaleList, "140", 14, 2},  {K::kScaleList, "150", 14, 2},
      {K::kScaleList, "360", 14, 13}, {K::kScaleList, "1000", 14, 13},
      {K::kScaleList, "60", 14, 0},   {K::kList, "1", 3, -1},
  };
  for (const auto& c : lists) {
    EXPECT_EQ(ListIndexFromSetting(c.kind, c.value, c.count), c.index) << c.value;
  }
  // The reverse of the scale rule: 100 + 3 * 20 = 160.
  EXPECT_EQ(SettingFromListIndex(K::kScaleList, 3), "160");
  EXPECT_EQ(SettingFromListIndex(K::kIndexList, 1), "1");

  // The setting is stored in hours and shown in minutes, so 1.5 becomes 90, with a point or a
  // comma as the decimal sign. Zero switches the function off, even with spaces around it, and
  // leaves 180 minutes as the choice. Text that is no number leaves it on with the same 180.
  const struct {
    const char* value;
    bool on;
    int minutes;
  } inactivity[] = {
      {"0", false, 180},  {"1.5", true, 90},  {"1,5", true, 90},   {"2", true, 120},
      {"0.25", true, 15}, {"abc", true, 180}, {" 0 ", false, 180},
  };
  for (const auto& c : inactivity) {
    const InactivityChoice choice = InactivityFromSetting(c.value);
    EXPECT_EQ(choice.on, c.on) << c.value;
    EXPECT_EQ(choice.minutes, c.minutes) << c.value;
  }
  // Switching off stores "0" and so loses the chosen minutes; reading it back gives 180, not 90.
  EXPECT_EQ(SettingFromInactivity(false, 90), "0");
  EXPECT_EQ(SettingFromInactivity(true, 90), "1.5");
  EXPECT_EQ(SettingFromInactivity(true, 120), "2");
  EXPECT_EQ(SettingFromInactivity(true, 15), "0.25");
  // 20 / 60 has no finite decimal form, so this pins the stored text at 15 significant digits.
  EXPECT_EQ(SettingFromInactivity(true, 20), "0.333333333333333");

  // The empty setting and the entry "Auto" stand for each other, so the displayed word itself is
  // not stored; other device names pass through unchanged in both directions.
  EXPECT_EQ(AudioDeviceEntry(""), "Auto");
  EXPECT_EQ(AudioDeviceEntry("HDMI"), "HDMI");
  EXPECT_EQ(AudioDeviceSetting("Auto"), "");
  EXPECT_EQ(AudioDeviceSetting("HDMI"), "HDMI");
}

// The restart plans: the restart arguments, the window reopened or not, the cache raised for
// the rewind mode, the address box of the remote control, and a flip-back during a foreground
// recording.
TEST(SettingsPagesTest, RestartPlans) {
  // Each row gives a control, its new state, whether a recording runs, whether the window is
  // visible and the cache setting, followed by the expected plan. The rewind rows show that the
  // cache is only ever raised: "Auto" and "500" become "1000", "3000" stays, and switching rewind
  // off changes nothing. In the recording rows no restart is planned, and only the preprocessor
  // and compact panel switches are flipped back.
  const struct {
    R control;
    bool on;
    bool recording;
    bool visible;
    const char* cache;
    bool flipBack;
    bool restart;
    const char* args;
    const char* newCache;  // nullptr: unchanged
    bool addresses;
  } cases[] = {
      {R::kRemoteControl, true, false, true, "Auto", false, true, "/nosplash /cfg", nullptr, true},
      {R::kRemoteControl, false, false, true, "Auto", false, true, "/nosplash /cfg", nullptr,
       false},
      {R::kUpdateCheck, true, false, true, "Auto", false, true, " ", nullptr, false},
      {R::kUpdateCheck, false, false, true, "Auto", false, true, "/nosplash /cfg", nullptr, false},
      {R::kRewind, true, false, true, "Auto", false, true, "/nosplash /cfg", "1000", false},
      {R::kRewind, true, false, true, "500", false, true, "/nosplash /cfg", "1000", false},
      {R::kRewind, true, false, true, "3000", false, true, "/nosplash /cfg", nullptr, false},
      {R::kRewind, false, false, true, "500", false, true, "/nosplash /cfg", nullptr, false},
      {R::kAllSettings, true, false, false, "Auto", false, true, " ", nullptr, false},
      {R::kChooseProvider, false, false, true, "Auto", false, true, "/preconf", nullptr, false},
      {R::kPreprocessor, false, true, true, "Auto", true, false, "", nullptr, false},
      {R::kCompactPanel, true, true, true, "Auto", true, false, "", nullptr, false},
      // A link during a recording does nothing (nothing to flip back).
      {R::kChooseProvider, false, true, true, "Auto", false, false, "", nullptr, false},
      {R::kEngineSwitch, false, true, true, "Auto", false, false, "", nullptr, false},
  };
  for (const auto& c : cases) {
    // Several rows share a control, so the trace narrows a failure down to the control's number,
    // not to a single row.
    SCOPED_TRACE(static_cast<int>(c.control));
    const RestartPlan plan =
        PlanRestartForSetting(c.control, c.on, c.recording, c.visible, c.cache, true);
    EXPECT_EQ(plan.flipBack, c.flipBack);
    EXPECT_EQ(plan.restart, c.restart);
    EXPECT_EQ(plan.restartArgs, c.args);
    // The expected value is derived instead of listed: the window is hidden only if a restart
    // follows and it was visible, so the row with a hidden window expects false.
    EXPECT_EQ(plan.hideWindow, c.restart && c.visible);
    EXPECT_EQ(plan.cache.has_value(), c.newCache != nullptr);
    // The optional is read only when it holds a value; a mismatch in presence has already been
    // reported by the line before.
    if (c.newCache && plan.cache) {
      EXPECT_EQ(*plan.cache, c.newCache);
    }
    EXPECT_EQ(plan.showRemoteAddresses, c.addresses);
  }
  // The engine switch writes the opposite of the current playback path.
  EXPECT_EQ(PlanRestartForSetting(R::kEngineSwitch, false, false, true, "Auto", true).useDirectShow,
            std::optional<bool>(true));
  EXPECT_EQ(
      PlanRestartForSetting(R::kEngineSwitch, false, false, true, "Auto", false).useDirectShow,
      std::optional<bool>(false));
  // For the rewind control the playback path stays unset, which differs from an explicit false.
  EXPECT_FALSE(PlanRestartForSetting(R::kRewind, true, false, true, "Auto", true).useDirectShow);
}

// The remote-control box lists every address with the port, one a line.
TEST(SettingsPagesTest, RemoteControlAddressesText) {
  // Every address ends with a line break, the last one included, so no addresses at all give an
  // empty text.
  EXPECT_EQ(RemoteControlAddresses({"192.168.1.20", "10.8.0.3"}, "1331"),
            "192.168.1.20:1331\n10.8.0.3:1331\n");
  EXPECT_EQ(RemoteControlAddresses({}, "1331"), "");
}

// The compact layout keeps the provider link unless the provider file offers a single list
// without a list address and a playlist address is set.
TEST(SettingsPagesTest, ProviderLinkInTheCompactLayout) {
  test::ScratchDir dir("settings-pages-provider");
  // This file is never created. Without it, the playlist address alone decides: an empty one keeps
  // the link, a set one removes it.
  const std::string missing = (dir / "none.ini").string();
  EXPECT_TRUE(ProviderChoiceShownCompact(missing, ""));
  EXPECT_FALSE(ProviderChoiceShownCompact(missing, "http://list.example.net/a.m3u"));
  const std::string one = (dir / "one.ini").string();
  test::WriteFile(one, "[List]\ncount=1\n");
  EXPECT_FALSE(ProviderChoiceShownCompact(one, "a.m3u"));
  const std::string many = (dir / "many.ini").string();
  test::WriteFile(many, "[List]\ncount=3\n");
  EXPECT_TRUE(ProviderChoiceShownCompact(many, "a.m3u"));
  const std::string listUrl = (dir / "url.ini").string();
  // The count is 1 and a playlist address is set, as in the case that hides the link, so the list
  // address alone keeps it visible.
  test::WriteFile(listUrl, "[List]\ncount=1\nlist-url=http://lists.example.net/\n");
  EXPECT_TRUE(ProviderChoiceShownCompact(listUrl, "a.m3u"));
}

// The start-up choice of the multicast interface: proxies, lists and listed entries stay; any
// other value takes the address in the provider's subnet, else "Auto".
TEST(SettingsPagesTest, MulticastInterfaceStartUpChoice) {
  const std::vector<std::string> entries = {"Auto", "192.168.1.20", "10.8.0.3"};
  // "?" is not among the entries and there is no subnet to match, so the result falls back to
  // "Auto".
  EXPECT_EQ(MulticastInterfaceChoice("?", entries, ""), "Auto");
  EXPECT_EQ(MulticastInterfaceChoice("?", entries, "10.8.0.0/16"), "10.8.0.3");
  EXPECT_EQ(MulticastInterfaceChoice("172.16.0.1", entries, "192.168.1.0/24"), "192.168.1.20");
  EXPECT_EQ(MulticastInterfaceChoice("192.168.1.20", entries, "10.8.0.0/16"), "192.168.1.20");
  // A value with a port or a comma is kept as it is, although it is not among the entries.
  EXPECT_EQ(MulticastInterfaceChoice("10.0.0.1:4022", entries, ""), "10.0.0.1:4022");
  EXPECT_EQ(MulticastInterfaceChoice("eth0,eth1", entries, ""), "eth0,eth1");
}

}  // namespace
}  // namespace kvelo
