#pragma once
// One entry of the channel list and the fixed list of 2048 entries the whole program indexes
// by number. Entry 0 is the File-or-stream entry; playlist channels occupy 1...HighIndex.
//
// Ownership and threads: the main window object owns the one ChannelList of the process; it
// lives from start-up to shutdown and is changed only on the user-interface thread. Worker
// threads (menu programme refresh, logo loader) may read entries while no load runs; the
// loader takes no lock. Indices 0...2047 stay valid for the whole run (the array is allocated
// once and never resized).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "guide/guide_lookup.h"

namespace kvelo {

// One list entry. Texts are UTF-8.
struct Channel {
  std::string Mrl;                // address after normalisation; "?" for entry 0/placeholder
  std::string Name;               // display name, unique in the list ("News (2)")
  std::string Title;              // cleaned playlist title before de-duplication
  std::string Settings;           // current ChannelSettings text; empty = entry 0's apply
  std::string PlaylistSettings;   // ChannelSettings derived from the entry's attributes
  std::string Group;              // group name on the first channel of a run, else empty
  std::string GroupTitle;         // the entry's own group ("group-title"), on every channel
  bool Visible = true;            // row shown (group expanded, filter passes)
  bool Favourite = false;         // favourite mark
  TProgNow NowPlaying;            // cached current programme of the guide
  std::int32_t ArchiveDepth = 0;  // "tvrec-depth" attribute, 0 when absent

  // Empties the seven texts and resets the flags, NowPlaying and ArchiveDepth to a new entry's
  // values.
  void Clear();
};

class ChannelList {
 public:
  // Entries of the array; entry 0 plus at most 2047 playlist channels.
  static constexpr int kCapacity = 2048;
  static constexpr int kMaxPlaylistChannels = kCapacity - 1;

  ChannelList();
  ChannelList(const ChannelList&) = delete;
  ChannelList& operator=(const ChannelList&) = delete;

  // Entry i, 0 <= i < kCapacity (not checked beyond an assertion).
  Channel& operator[](int index) { return items_[index]; }
  const Channel& operator[](int index) const { return items_[index]; }
  // Entry i or nullptr when i is outside 0...HighIndex.
  Channel* Find(int index);
  const Channel* Find(int index) const;

  // First entry 0...HighIndex whose Name equals name exactly (case-sensitive); -1 when none.
  int FindByName(std::string_view name) const;
  // First entry 0...HighIndex whose Mrl equals mrl exactly. When mrl is 32 hexadecimal
  // digits (either case) and some entry's MD5 of Name or of Mrl (lower-case hex) equals it
  // exactly, the first such entry wins instead. -1 when none.
  int FindByMrl(std::string_view mrl) const;

  // Clears entries 0...HighIndex (Channel::Clear).
  void ClearEntries();

  int HighIndex = 0;            // last used entry; -1 while the list is cleared
  int CurrentIndex = 0;         // channel being played; 0 for the File-or-stream entry
  int PreviousIndex = 0;        // channel current before the last switch
  int PreviewReturnIndex = -1;  // channel to return to after a settings preview
  bool ShowAll = true;          // false = favourites-only view
  bool KeyByName = false;       // ChannelKey = MD5 of Name instead of Mrl
  std::string PlaylistText;     // the list text last parsed
  // MD5 of each entry's attribute text + Name, parallel to the entries; filled by the load
  // that computes it (entries >= 1).
  std::vector<std::string> AttrHash;

 private:
  std::unique_ptr<Channel[]> items_;
};

}  // namespace kvelo
