/*
 * Holds the help text and the version line, and decides from the first argument whether one of
 * them was asked for. RunProgram calls PlayerInfoRequested right after storing the command line
 * and before it sets up the profile or picks a role. When the answer is true it writes the text to
 * standard output and ends with status 0; otherwise the start goes on.
 */
#include "app/player_usage.h"

namespace kvelo {

// The adjacent literals form one constant that lives as long as the program, so the returned view
// stays valid and nothing is copied. Each printed line needs its own "\n", since the breaks
// between the literals add none. The switches are spelled out by hand here, so a change to a
// switch or a role has to be repeated in this text.
std::string_view PlayerUsageText() {
  return "Usage: kvelo-player [LIST.m3u | FILE | ADDRESS | CHANNEL] [SWITCHES]\n"
         "  or:  kvelo-player /close [/restart]\n"
         "  or:  kvelo-player --help | --version\n"
         "\n"
         "Kvelo Player plays television channels of an M3U channel list (multicast UDP/RTP,\n"
         "HTTP, HLS and RTMP) with the media engine, shows their TV guide and records them.\n"
         "\n"
         "The first argument, when it is no switch:\n"
         "  LIST.m3u      a channel list file (\"#EXTM3U\" with \"#EXTINF\" entries): it becomes\n"
         "                the profile's channel list and its first channel plays\n"
         "  FILE          a media file or an HLS playlist: played as the file-or-stream entry\n"
         "  ADDRESS       an address with \"://\" (http://, udp://@239.0.0.1:1234, ...): played\n"
         "  CHANNEL       the address of a channel of the list, or the MD5 of its name or\n"
         "                address: that channel starts\n"
         "\n"
         "Player switches (any place, any case):\n"
         "  /ch N         start with channel N (1 ... last channel)\n"
         "  /fs [N]       full screen, on monitor N when N is one digit\n"
         "  /cells        start the channel-surfing grid\n"
         "  /tray         go to the tray; the start channel is selected but not started\n"
         "  /nosplash     no splash window\n"
         "  /cfg          open the settings window once the main window is up\n"
         "  /preconf      run the provider-choice dialog before the main window\n"
         "  /pd FOLDER    keep every file in FOLDER (also for the processes it starts)\n"
         "  /shclose      started for a scheduled background recording: close afterwards\n"
         "  /pufail       say that installing an update failed\n"
         "\n"
         "Other roles (first argument only, exact case):\n"
         "  /close        close the running player and the agent; with /restart start a new\n"
         "                player afterwards\n"
         "  /agent        the standby process that keeps scheduled tasks and the remote control\n"
         "  /bgrec DESC   a background recorder for the record description DESC\n"
         "  /wdog PID HANDLE ARGS...  the watchdog that restarts a hung player with ARGS\n"
         "  /getvlc [VERSION [WINDOW]]  the engine download\n"
         "  /pu NEWEXE    finish an update (before anything else)\n"
         "\n"
         "A second start hands /ch, /fs, /cells and /tray to the running player and ends.\n"
         "\n"
         "Files: the settings in $XDG_CONFIG_HOME/kvelo-player (~/.config/kvelo-player), the\n"
         "channel-list cache, the TV guide and the logos in $XDG_CACHE_HOME/kvelo-player\n"
         "(~/.cache/kvelo-player); recordings in the videos folder, snapshots in the pictures\n"
         "folder. With /pd FOLDER, the environment variable KveloPlayerProfile, or beside a\n"
         "copy of the program in a writable folder, everything lives in that one folder. The\n"
         "log is written only when kvelo-player.log exists in the profile folder.\n"
         "\n"
         "kvelo-tool gives the player's operations on the command line (kvelo-tool --help).\n";
}

// The first piece is made a std::string because two plain character literals cannot be joined with
// +.
std::string PlayerVersionText() { return std::string("kvelo-player ") + KVELO_VERSION + "\n"; }

// Writes to out only when it returns true, so out must point to a string whenever one of the
// switches matches. The comparison is exact: "--HELP" or an empty argument returns false and
// leaves out untouched.
bool PlayerInfoRequested(const std::string& firstArgument, std::string* out) {
  if (firstArgument == "--help" || firstArgument == "-h") {
    *out = std::string(PlayerUsageText());
    return true;
  }
  // The version has no short form, unlike "-h" for the help.
  if (firstArgument == "--version") {
    *out = PlayerVersionText();
    return true;
  }
  return false;
}

}  // namespace kvelo
