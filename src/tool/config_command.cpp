// kvelo-tool config: shows and changes the settings of the profile the player would use.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/profile.h"
#include "app/settings_keys.h"
#include "app/settings_store.h"
#include "tool/player_path.h"
#include "tool/tool_command.h"
#include "util/case_map.h"

namespace kvelo::tool {
namespace {

// Ends without a newline because UsageError adds it. The exit status paragraph describes what
// RunConfig, Set and UnknownKey return, so a changed return there needs a changed text here.
constexpr const char kConfigUsage[] =
    "usage: kvelo-tool config [/pd FOLDER] path\n"
    "       kvelo-tool config [/pd FOLDER] get KEY\n"
    "       kvelo-tool config [/pd FOLDER] set KEY VALUE\n"
    "       kvelo-tool config [/pd FOLDER] list\n"
    "\n"
    "Works on the profile that kvelo-player (the executable beside kvelo-tool) would use,\n"
    "settled exactly as the player settles it at start: the program folder when it is\n"
    "writable, has no \"UseProfile\" file and is not an installed program's, otherwise the\n"
    "per-user profile folder ($XDG_CONFIG_HOME or ~/.config, then \"/kvelo-player\") with the\n"
    "caches in $XDG_CACHE_HOME or ~/.cache, then \"/kvelo-player\". The environment variable\n"
    "KveloPlayerProfile, or /pd FOLDER anywhere on the command line, selects another folder\n"
    "that holds everything.\n"
    "\n"
    "  path           prints the profile folder, FileBase, the user settings file, the\n"
    "                 cache folder, InstanceKey and ProfileName, one \"Name: value\" line each.\n"
    "  get KEY        prints the value of a settings key as the player reads it: from the\n"
    "                 user settings file, the provider preset file (Provider.ini) or both\n"
    "                 (provider value as default of the user value), with the profile-name\n"
    "                 prefix for provider-dependent keys, the key's default when it is not\n"
    "                 stored, and its limits.\n"
    "  set KEY VALUE  writes the key to the user settings file (section \"Settings\"),\n"
    "                 prefixed with ProfileName + \"_\" for provider-dependent keys (with the\n"
    "                 profile name abc, \"set url-m3u X\" writes abc_url-m3u=X). int keys take\n"
    "                 a whole number, flag keys 0 or 1 (any other number means 1). Keys read\n"
    "                 from the provider preset file only are refused: edit that file.\n"
    "  list           prints every key of the table, one per line, tab-separated:\n"
    "                 key, value, default, source (U user, P provider, P→U provider value as\n"
    "                 default of the user value).\n"
    "\n"
    "Exit status: 0 success; 1 the profile folder or the settings file cannot be written, or\n"
    "the key is provider-only; 64 wrong arguments, an unknown key or a value that is no\n"
    "number for an int or flag key.";

// The arguments without "/pd FOLDER" pairs (the profile switch is read by InitProfile).
std::vector<std::string> WithoutProfileSwitch(const std::vector<std::string>& args) {
  // Drops each "/pd", in any letter case, together with the argument after it, wherever the pair
  // stands: "get /pd /tmp/p volume" leaves "get volume". The sub-command is then at index 0 and
  // its operands follow. A "/pd" at the very end is dropped alone, since the extra step merely
  // ends the loop. A key or value spelled "/pd" is taken for the switch too.
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    if (EqualsNoCase(args[i], "/pd")) {
      ++i;
      continue;
    }
    rest.push_back(args[i]);
  }
  return rest;
}

// Prints the reason, a blank line and the whole usage text to stderr, which keeps stdout for the
// values a calling script reads.
int UsageError(const char* message) {
  std::fprintf(stderr, "kvelo-tool config: %s\n\n%s\n", message, kConfigUsage);
  return kExitUsage;
}

// Shared by Get and Set, so both report a mistyped key with the same text and status. It points to
// the list sub-command instead of printing the long usage text.
int UnknownKey(const std::string& key) {
  std::fprintf(stderr,
               "kvelo-tool config: unknown settings key '%s' (kvelo-tool config list shows "
               "every key)\n",
               key.c_str());
  return kExitUsage;
}

// Reads the state that InitProfile settled, so RunConfig calls it only after that succeeded.
int PrintPath() {
  const ProfileState& profile = Profile();
  std::string folder =
      profile.useProfileDirectory ? profile.profileDirectory : profile.programFolder;
  // Cuts one trailing slash for display, so "/srv/kvelo/" prints as "/srv/kvelo"; the size test
  // keeps the root folder "/" from becoming an empty text.
  if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::printf("Profile folder: %s\n", folder.c_str());
  std::printf("FileBase: %s\n", profile.fileBase.c_str());
  std::printf("User settings: %s\n", FilePathNoCreate(AppFile::kUserSettings).c_str());
  std::printf("Cache folder: %s\n", profile.cacheDirectory.c_str());
  std::printf("InstanceKey: %s\n", profile.instanceKey.c_str());
  std::printf("ProfileName: %s\n", profile.profileName.c_str());
  return kExitOk;
}

int Get(const SettingsStore& store, const std::string& key) {
  // Looks the key up before reading, so a mistyped key ends in an error and not in a printed
  // value. A known key whose value is empty prints a blank line and still succeeds.
  if (!FindSettingKey(key)) return UnknownKey(key);
  std::printf("%s\n", store.Read(key).c_str());
  return kExitOk;
}

int Set(const SettingsStore& store, const std::string& key, const std::string& value) {
  // The store decides whether the key and value are acceptable; this function only turns its
  // status into a message and an exit code. Wrong input (unknown key, bad number) gives the usage
  // status, while a provider-only key or a failed write gives the failure status.
  switch (store.Write(key, value)) {
    case SettingWriteStatus::kOk:
      return kExitOk;
    case SettingWriteStatus::kUnknownKey:
      return UnknownKey(key);
    case SettingWriteStatus::kProviderOnly:
      std::fprintf(stderr,
                   "kvelo-tool config: '%s' is read from the provider preset file only; set it "
                   "in the section [Settings] of %s\n",
                   key.c_str(), store.ProviderFile().c_str());
      return kExitFailure;
    case SettingWriteStatus::kBadValue:
      std::fprintf(stderr, "kvelo-tool config: '%s' takes a whole number, not '%s'\n", key.c_str(),
                   value.c_str());
      return kExitUsage;
    case SettingWriteStatus::kWriteFailed:
      std::fprintf(stderr, "kvelo-tool config: cannot write %s\n", store.UserFile().c_str());
      return kExitFailure;
  }
  // Reached only by a status without a case above. With no default label, a compiler can warn when
  // a new status is left out of the switch.
  return kExitFailure;
}

int List(const SettingsStore& store) {
  for (const SettingKey& row : SettingsKeys()) {
    std::string value = store.Read(row.key);
    std::string fallback = store.DefaultOf(row);
    // A fixed default is printed as it is, even when empty. For the other rules an empty default
    // is replaced by the row's note in parentheses, and the value column stays empty unless the
    // key is stored.
    if (row.rule != SettingDefaultRule::kFixed && fallback.empty()) {
      // A default that needs the windows (or another empty value): say how it is found, and
      // show no made-up value when nothing is stored.
      fallback = "(" + std::string(row.defaultNote) + ")";
      if (!store.IsStored(row)) value.clear();
    }
    std::printf("%s\t%s\t%s\t%s\n", std::string(row.key).c_str(), value.c_str(), fallback.c_str(),
                std::string(SettingSourceName(row.source)).c_str());
  }
  return kExitOk;
}

int RunConfig(const std::vector<std::string>& args) {
  const std::vector<std::string> rest = WithoutProfileSwitch(args);
  if (rest.empty()) return UsageError("missing sub-command (path, get, set or list)");
  const std::string& action = rest[0];
  // The count includes the sub-command itself: "get KEY" is 2 and "set KEY VALUE" is 3. 0 marks an
  // unknown sub-command, which cannot clash with a real count because an empty list was turned
  // away above.
  const size_t expected = action == "path" || action == "list" ? 1
                          : action == "get"                    ? 2
                          : action == "set"                    ? 3
                                                               : 0;
  if (expected == 0) return UsageError(("unknown sub-command '" + action + "'").c_str());
  if (rest.size() != expected)
    return UsageError(("wrong number of arguments for " + action).c_str());

  // Comes after the argument checks, so a mistyped command ends before any profile is settled. It
  // gets the unfiltered args because it reads the "/pd" pair itself.
  ProfileInitResult init = InitProfile(PlayerPathBesideTool(), args);
  if (!init.ok()) {
    std::fprintf(stderr, "kvelo-tool config: %s\n", init.message.c_str());
    return kExitFailure;
  }
  if (action == "path") return PrintPath();
  // Built only once the profile is settled; path has returned by now and needs no store.
  SettingsStore store;
  if (action == "get") return Get(store, rest[1]);
  if (action == "set") return Set(store, rest[1], rest[2]);
  return List(store);
}

}  // namespace

// RunConfig has internal linkage, so handing its address over here is what makes it callable from
// outside.
KVELO_TOOL_COMMAND("config", "show and change the profile's settings (path, get, set, list)",
                   kConfigUsage, &RunConfig);

}  // namespace kvelo::tool
