// kvelo-tool playlist FILE|URL [--json]: loads a channel list the way the player does and
// prints what came out of it, so that a provider can check a list.
#include <cstdio>
#include <string>
#include <vector>

#include "channels/m3u_tokens.h"
#include "tool/playlist_tool_support.h"
#include "tool/tool_command.h"
#include "util/text.h"

namespace kvelo::tool {
namespace {

// The list-wide header attributes the loader acts on.
constexpr std::string_view kHeaderAttributeNames[] = {
    m3u::kNoCache, m3u::kNameAsKey, m3u::kReportStat,  m3u::kReportLog, m3u::kUrlTvrec,
    m3u::kCache,   m3u::kUrlM3u,    m3u::kM3uAutoload, m3u::kUrlTvg,    m3u::kUrlScrLogo};

// Returns text as a quoted JSON string. Quotes, backslashes and bytes below 0x20 are escaped;
// bytes from 0x80 up are copied as they are, so UTF-8 text stays UTF-8.
std::string JsonString(std::string_view text) {
  std::string out = "\"";
  // The bytes are read as unsigned char: where char is signed, each byte of a Cyrillic letter
  // would be negative and fall into the control-character branch below.
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
          out += buffer;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Tabs and line breaks inside a field would break the table form, and a NUL byte would cut
// the field short: control bytes are shown as blanks.
std::string TableField(std::string_view text) {
  // Each control byte is replaced by one blank in this copy, so the length stays the same and the
  // caller's text is untouched.
  std::string out(text);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return out;
}

// Writes the table form to standard output: the non-empty header attributes as "# name=value"
// lines, the column names, then one row per entry. Every text field goes through TableField, so a
// row always has nine columns on one line.
void PrintText(const LoadedPlaylist& loaded) {
  for (std::string_view name : kHeaderAttributeNames) {
    const std::string value = TagAttribute(loaded.headerAttributes, name);
    // An absent or empty attribute prints nothing. The name is copied into a string because %s
    // needs a closing NUL, which a string_view does not promise.
    if (!value.empty())
      std::printf("# %s=%s\n", std::string(name).c_str(), TableField(value).c_str());
  }
  std::printf("# index\tName\tTitle\tMrl\tGroup\tSettings\tArchiveDepth\tFavourite\tVisible\n");
  const ChannelList& list = *loaded.list;
  // HighIndex is the index of the last entry, not a count, hence "<=": with HighIndex 2 the rows
  // are 0, 1 and 2.
  for (int i = 0; i <= list.HighIndex; ++i) {
    const Channel& c = list[i];
    std::printf("%d\t%s\t%s\t%s\t%s\t%s\t%d\t%d\t%d\n", i, TableField(c.Name).c_str(),
                TableField(c.Title).c_str(), TableField(c.Mrl).c_str(), TableField(c.Group).c_str(),
                TableField(c.Settings).c_str(), c.ArchiveDepth, c.Favourite ? 1 : 0,
                c.Visible ? 1 : 0);
  }
}

// Builds the whole document in one string and writes it at the end. Keys are written literally,
// while names and values that come from data pass through JsonString.
void PrintJson(const LoadedPlaylist& loaded) {
  std::string out = "{\"header\":{";
  bool first = true;
  for (std::string_view name : kHeaderAttributeNames) {
    const std::string value = TagAttribute(loaded.headerAttributes, name);
    if (value.empty()) continue;
    // The comma goes before every pair but the first one written. A flag is needed because skipped
    // attributes make the position in the name table useless for this.
    if (!first) out += ',';
    first = false;
    out += JsonString(name) + ":" + JsonString(value);
  }
  out += "},\"HighIndex\":" + std::to_string(loaded.list->HighIndex) + ",\"channels\":[";
  const ChannelList& list = *loaded.list;
  for (int i = 0; i <= list.HighIndex; ++i) {
    const Channel& c = list[i];
    if (i) out += ',';
    out += "\n{\"index\":" + std::to_string(i) + ",\"Name\":" + JsonString(c.Name) +
           ",\"Title\":" + JsonString(c.Title) + ",\"Mrl\":" + JsonString(c.Mrl) +
           ",\"Group\":" + JsonString(c.Group) + ",\"GroupTitle\":" + JsonString(c.GroupTitle) +
           ",\"Settings\":" + JsonString(c.Settings) +
           ",\"PlaylistSettings\":" + JsonString(c.PlaylistSettings) +
           ",\"ArchiveDepth\":" + std::to_string(c.ArchiveDepth) +
           ",\"Favourite\":" + (c.Favourite ? "true" : "false") +
           ",\"Visible\":" + (c.Visible ? "true" : "false") + "}";
  }
  out += "]}\n";
  std::fputs(out.c_str(), stdout);
}

// Runs the command: takes out the profile switch, finds the source and "--json" in either order,
// loads the list, prints it and chooses the exit status.
int RunPlaylist(const std::vector<std::string>& rawArgs) {
  std::string profileFolder;
  // The switch goes first, with its folder; otherwise the loop below would take "/pd" for the
  // source.
  std::vector<std::string> args = TakeProfileSwitch(rawArgs, profileFolder);
  bool json = false;
  std::string source;
  for (const std::string& arg : args) {
    if (arg == "--json") {
      json = true;
    } else if (source.empty()) {
      source = arg;
    } else {
      std::fprintf(stderr, "kvelo-tool playlist: unexpected argument '%s'\n", arg.c_str());
      return kExitUsage;
    }
  }
  if (source.empty()) {
    std::fprintf(stderr, "usage: kvelo-tool playlist FILE|URL [--json] [/pd FOLDER]\n");
    return kExitUsage;
  }
  LoadedPlaylist loaded;
  std::string error;
  if (!LoadPlaylistForTool(source, profileFolder, loaded, error)) {
    std::fprintf(stderr, "kvelo-tool playlist: %s\n", error.c_str());
    return kExitFailure;
  }
  // The list alone goes to standard output. Warnings and errors go to standard error, so the
  // output can be piped into a JSON or table reader.
  if (json)
    PrintJson(loaded);
  else
    PrintText(loaded);
  WarnAboutLeftOutEntries("playlist", loaded);
  // The load itself succeeded here, and the header and entries are already printed; the exit
  // status still tells a script that the list has no channel.
  if (loaded.report.usedPlaceholder) {
    std::fprintf(stderr, "kvelo-tool playlist: the list holds no channel\n");
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace

KVELO_TOOL_COMMAND("playlist", "load a channel list and print its channels",
                   "usage: kvelo-tool playlist FILE|URL [--json] [/pd FOLDER]\n\n"
                   "Loads the channel list from a file or an http/https/ftp address the way the\n"
                   "player does (into a scratch profile, or the profile folder given by /pd)\n"
                   "and prints the list-wide header attributes that apply (\"# name=value\")\n"
                   "and one tab-separated row per entry 0...HighIndex: index, Name, Title,\n"
                   "Mrl, Group (set on the first channel of each run of one group),\n"
                   "Settings, ArchiveDepth, favourite and visible flags. --json prints the\n"
                   "same as one JSON document, with each channel's own group (GroupTitle)\n"
                   "and PlaylistSettings besides. A list longer than the player holds (2047\n"
                   "channels) is cut; standard error then says how many entries were left\n"
                   "out.\n\n"
                   "Exit status: 0 loaded, 1 the list could not be loaded or holds no\n"
                   "channel, 64 usage error.",
                   &RunPlaylist);

}  // namespace kvelo::tool
