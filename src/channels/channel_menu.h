#pragma once
// What every view of the channel list shows of a channel beside its fields: the caption of
// its channel-menu entry, the key its logo is looked up by, and the column layout of the
// channel menu. Views (the Qt model, the recording fake of the tests) read the ChannelList
// through these, so that the menu, the selector, the list panel and the remote control agree.
//
// Pure functions; thread-safe as long as the list is not changed meanwhile.
#include <string>
#include <vector>

namespace kvelo {

class ChannelList;
struct Channel;

// How an entry of the channel menu starts a new column.
enum class MenuBreak {
  kNone,       // stays in the current column
  kColumn,     // starts a new column without a separating bar
  kBarColumn,  // starts a new column with a separating bar
};

// Sizes the channel menu's column layout depends on, in pixels.
struct MenuMetrics {
  int screenHeight = 768;  // primary screen, lowered to the smallest monitor's height
  int itemHeight = 20;     // height of one menu entry (the system's menu-bar height)
};

// "12. Title" with every '&' doubled (the menu would take it for a mnemonic); entry 0 is
// "0. " + its Title.
std::string ChannelMenuCaption(const ChannelList& list, int index);

// The column break of every entry 0…highIndex of the channel menu for a screen of the given
// size: with room for all, channel 1 starts a column of its own; with room for half or more,
// the second half starts a barred column; otherwise a barred column starts every screen-full.
std::vector<MenuBreak> ChannelMenuBreaks(int highIndex, const MenuMetrics& metrics);

// The name a channel's logo is looked up by: the logo field of its settings, "-Url" for links
// to open in the browser ("openurl:"), or empty (then its title is used).
std::string ChannelLogoKey(const Channel& channel);

// The picture address of channel `index` when its logo key is an http or https address
// (LogoAddress with its title and the guide id of its settings); empty otherwise, and for an
// index outside the list.
std::string ChannelLogoAddress(const ChannelList& list, int index);

// The distinct picture addresses of channels 1...HighIndex in list order: what the logo
// loader fetches after a load.
std::vector<std::string> ChannelLogoAddresses(const ChannelList& list);

}  // namespace kvelo
