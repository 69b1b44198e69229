// kvelo-tool guide: the guide store on the command line (import, current programme, guide
// list rows, guide names).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "guide/guide_limits.h"
#include "guide/guide_line.h"
#include "guide/guide_lookup.h"
#include "guide/guide_store.h"
#include "guide/guide_update.h"
#include "scripting/module_host.h"
#include "tool/tool_command.h"
#include "tool/unpack_limit.h"
#include "util/files.h"
#include "util/numbers.h"
#include "util/text.h"

namespace kvelo::tool {
namespace {

// Works on a guide store folder through four sub-commands. RunGuide picks the handler; import runs
// the guide update with its delays and module support turned off, while now, list and names open
// the store, load its guide names and only then query it. now and list share ParseLookup, which
// yields the folder, the guide name, the local time and the shift. Import also keeps a fingerprint
// file beside the folder, which the next run reads back to recognise an unchanged guide.
constexpr const char* kUsage =
    "usage: kvelo-tool guide import ADDRESS... --into DIR [--max-channels N] [--max-names N]\n"
    "                                [/pd FOLDER]\n"
    "       kvelo-tool guide now DIR NAME [--at \"yyyy-MM-dd HH:mm\"] [--shift H]\n"
    "       kvelo-tool guide list DIR NAME [--at \"yyyy-MM-dd HH:mm\"] [--shift H]\n"
    "       kvelo-tool guide names DIR\n\n"
    "import runs the guide update for the addresses (web addresses or local paths; XMLTV,\n"
    "TV.ALL, ZIP/RAR/7-Zip archives, any of them gzipped) into the guide folder DIR: the first\n"
    "usable address replaces the store, later ones add to it, and a failure keeps it. DIR\n"
    "must be missing, empty, or a guide store made by this program: any other folder is\n"
    "refused (status 1) and left as it is. It prints the messages and the counts; the\n"
    "fingerprint of the last import is kept in DIR.tvg-hash, so an unchanged guide is not\n"
    "imported again. --max-channels and --max-names limit the channels and the names (channel\n"
    "ids and display names) taken from one guide (defaults: those of the settings\n"
    "\"tvg-maxchannels\" and \"tvg-maxnames\"); a limit that is reached is named in a line\n"
    "\"note: ...\" that says what was kept. A download is unpacked to at most\n"
    "\"unpack-limit-mb\" megabytes (of the profile FOLDER with /pd; 4096 without).\n"
    "now prints the current programme of a guide name (status 0 none, 1 running, 2 ended,\n"
    "3 not started), list the rows of the guide list (the running row marked with '>'),\n"
    "names the guide names the store offers. --at gives the local time to use (default now),\n"
    "--shift a guide shift in hours.\n\n"
    "Exit status: 0 on success (import: imported or not changed; now/list: the name has a\n"
    "guide), 1 on failure, 64 for bad usage.";

int Usage(const std::string& problem) {
  std::fprintf(stderr, "kvelo-tool guide: %s\n\n%s\n", problem.c_str(), kUsage);
  return kExitUsage;
}

// A limit option's value: a whole number of at least 1, else 0.
int LimitValue(const std::string& text) {
  // At most nine digits keep the value inside an int: 999999999 fits, while a ten-digit number can
  // exceed 2147483647. A plain "0" also yields 0, so the caller needs just one test for bad
  // values.
  if (!IsDigits(text) || text.size() > 9) return 0;
  return ParseLeadingInt(text);
}

int RunImport(const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  // Must run before the option loop, which has no branch for /pd and would take both the switch
  // and its folder for guide addresses.
  const UnpackLimit limit = TakeUnpackLimit(args);
  if (!limit.error.empty()) {
    std::fprintf(stderr, "kvelo-tool guide: %s\n", limit.error.c_str());
    return kExitFailure;
  }
  std::vector<std::string> addresses;
  std::string into;
  GuideImportLimits limits;
  // Starts at 1 because args[0] is still the sub-command's own name.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--into" && i + 1 < args.size()) {
      into = args[++i];
    } else if ((args[i] == "--max-channels" || args[i] == "--max-names") && i + 1 < args.size()) {
      const int value = LimitValue(args[i + 1]);
      if (value <= 0) return Usage("bad " + args[i] + " '" + args[i + 1] + "' (a number above 0)");
      (args[i] == "--max-channels" ? limits.maxChannels : limits.maxNames) = value;
      ++i;
    } else if (!args[i].empty() && args[i][0] != '-') {
      addresses.push_back(args[i]);
    } else {
      return Usage("unexpected argument '" + args[i] + "'");
    }
  }
  if (addresses.empty() || into.empty()) return Usage("import needs addresses and --into DIR");
  std::string list;
  for (std::string a : addresses) {
    // A bare relative name such as "tv.xml" is made absolute against the current folder: run in
    // /data it becomes "/data/tv.xml". If that fails, the text is passed on as it was typed.
    if (!IsLocalPath(a) && a.find("://") == std::string::npos) {
      std::error_code error;  // a relative local path
      const std::filesystem::path absolute = std::filesystem::absolute(a, error);
      if (!error) a = absolute.string();
    }
    // The update takes its addresses as one comma-separated text, and the order given is kept
    // because the first usable address replaces the store while later ones add to it.
    list += (list.empty() ? "" : ",") + a;
  }
  while (into.size() > 1 && into.back() == '/') into.pop_back();
  // Trailing slashes are gone by now, so "guide/" gives "guide.tvg-hash" beside the folder.
  // Otherwise the name would be "guide/.tvg-hash", a file inside the store folder.
  const std::string hashFile = into + ".tvg-hash";
  GuideStore store(into, limits);
  GuideRefreshState refresh;
  GuideUpdateConfig config;
  config.addressList = list;
  config.storedHash = ReadFileText(hashFile);
  config.startDelayMs = 0;
  config.endDelayMs = 0;
  NoModules modules;
  // The update wants a stop flag, but this command does not set it, so the run goes on until it
  // ends by itself.
  std::atomic<bool> stop{false};
  GuideUpdateCallbacks callbacks;
  callbacks.message = [](const std::string& text) { std::printf("%s\n", text.c_str()); };
  const GuideUpdateResult result = RunGuideUpdate(
      store, refresh, config, DefaultGuideUpdateServices(limit.bytes), modules, callbacks, stop);
  for (const std::string& note : result.notes) std::printf("note: %s\n", note.c_str());
  if (!result.error.empty()) std::fprintf(stderr, "kvelo-tool guide: %s\n", result.error.c_str());
  // The fingerprint is replaced only after an import, so a failed run leaves the previous one in
  // force. Failing to write it is reported but does not change the exit status, since the guide
  // itself was imported.
  if (result.imported && !WriteFileAtomic(hashFile, result.newHash)) {
    std::fprintf(stderr, "kvelo-tool guide: cannot write %s\n", hashFile.c_str());
  }
  // An import has loaded the names already; loading them again would hold two copies.
  if (!result.imported) store.RebuildGuideNames(false);
  std::size_t files = 0;
  std::error_code ec;
  // An entry that cannot be examined adds 0, because is_regular_file returns false when it sets
  // the error code.
  for (const auto& e : FolderEntries(into)) files += e.is_regular_file(ec);
  std::printf("imported: %s\nnames: %zu\nfiles: %zu\n", result.imported ? "yes" : "no",
              store.GuideNameCount(), files);
  // An unchanged guide is recognised solely by its text being the last message, so any message
  // added after it in the update would turn this success into exit status 1.
  const bool notChanged =
      !result.messages.empty() && result.messages.back() == kGuideNotChangedText;
  return result.imported || notChanged ? kExitOk : kExitFailure;
}

// A time of 0 stands for "not given" until ParseLookup replaces it with the local time.
struct LookupArgs {
  std::string dir, name;
  DateTime at = 0;
  int shift = 0;
};

// Returns kExitOk when the arguments are good, else the status that the caller passes straight on.
// Every word that is not an option with its value is collected as plain, and exactly two of those
// are required.
int ParseLookup(const std::vector<std::string>& args, LookupArgs& out) {
  std::vector<std::string> plain;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--at" && i + 1 < args.size()) {
      // ParseDate signals a bad text with 0, the same value that means no time was given, so the
      // error has to be caught here; otherwise a mistyped time would silently become the current
      // one.
      out.at = ParseDate("yyyy-MM-dd HH:mm", args[++i]);
      if (out.at == 0) return Usage("bad --at '" + args[i] + "' (yyyy-MM-dd HH:mm)");
    } else if (args[i] == "--shift" && i + 1 < args.size()) {
      const std::string& hours = args[++i];
      // The sign is removed only for the digit check, and the number is then read from the full
      // text: "-3" is checked as "3" and gives a shift of -3.
      std::string digits =
          !hours.empty() && (hours[0] == '-' || hours[0] == '+') ? hours.substr(1) : hours;
      if (!IsDigits(digits)) return Usage("bad --shift '" + hours + "' (whole hours, e.g. -3)");
      out.shift = ParseLeadingInt(hours);
    } else {
      // An option at the end without its value lands here too: "now DIR NAME --at" makes three
      // plain words and is refused by the count below.
      plain.push_back(args[i]);
    }
  }
  if (plain.size() != 2) return Usage(args[0] + " needs DIR and NAME");
  out.dir = plain[0];
  out.name = plain[1];
  if (out.at == 0) out.at = LocalNow();
  return kExitOk;
}

int RunNow(const std::vector<std::string>& args) {
  LookupArgs a;
  if (const int status = ParseLookup(args, a); status != kExitOk) return status;
  GuideStore store(a.dir);
  store.RebuildGuideNames(false);
  GuideChannel channel;
  // The lookup works on a channel, so one is made up for it, with the typed name used both as
  // channel name and as guide id.
  channel.index = 1;
  channel.name = a.name;
  channel.guideId = a.name;
  const TProgNow now = CurrentProgramme(store, channel, a.shift, a.at);
  std::printf("status: %d\ntitle: %s\nstart: %s\nend: %s\nprogress: %d\n", now.status,
              now.title.c_str(), now.start.c_str(), now.end.c_str(), now.progress);
  // Only the lack of a guide counts as failure. A programme that has ended or not yet started
  // (status 2 or 3) still exits with 0.
  return now.status == kGuideNone ? kExitFailure : kExitOk;
}

int RunList(const std::vector<std::string>& args) {
  LookupArgs a;
  if (const int status = ParseLookup(args, a); status != kExitOk) return status;
  GuideStore store(a.dir);
  store.RebuildGuideNames(false);
  const ProgrammeList list = store.LoadGuide(a.name, false);
  const GuideListView view = BuildGuideList(list, a.shift, a.at, 0);
  for (std::size_t r = 0; r < view.rows.size(); ++r) {
    // The row number is cast to int so the comparison stays signed; a negative selectedRow then
    // matches no row and nothing is marked.
    std::printf("%s%s\n", static_cast<int>(r) == view.selectedRow ? "> " : "  ",
                view.rows[r].text.c_str());
  }
  // The status follows from whether the guide was loaded, not from the number of rows printed.
  return list ? kExitOk : kExitFailure;
}

int RunNames(const std::vector<std::string>& args) {
  if (args.size() != 2) return Usage("names needs DIR");
  std::error_code error;
  const bool folder = std::filesystem::is_directory(args[1], error);
  // A path that does not exist can be reported as an error too. It is let through here to get the
  // plain "no folder" message, while other errors, such as a parent folder without access, show
  // the system's reason.
  if (error && error != std::errc::no_such_file_or_directory) {
    std::fprintf(stderr, "kvelo-tool guide: cannot examine %s: %s\n", args[1].c_str(),
                 error.message().c_str());
    return kExitFailure;
  }
  if (!folder) {
    std::fprintf(stderr, "kvelo-tool guide: no folder %s\n", args[1].c_str());
    return kExitFailure;
  }
  GuideStore store(args[1]);
  store.RebuildGuideNames(false);
  for (const std::string& name : store.GuideNames()) std::printf("%s\n", name.c_str());
  return kExitOk;
}

// Hands on the whole list including the sub-command's name, which is why the handlers begin at
// index 1 and RunNames expects two arguments.
int RunGuide(const std::vector<std::string>& args) {
  if (args.empty()) return Usage("a sub-command is needed");
  if (args[0] == "import") return RunImport(args);
  if (args[0] == "now") return RunNow(args);
  if (args[0] == "list") return RunList(args);
  if (args[0] == "names") return RunNames(args);
  return Usage("unknown sub-command '" + args[0] + "'");
}

}  // namespace

KVELO_TOOL_COMMAND("guide", "import a TV guide; current programmes, guide rows, guide names",
                   kUsage, &RunGuide);

}  // namespace kvelo::tool
