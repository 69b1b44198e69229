/*
 * Splits the profile switch from a command's arguments and turns it into a byte limit. The default
 * applies without the switch; with it, the setting is read once InitProfile has succeeded.
 */
#include "tool/unpack_limit.h"

#include "app/profile.h"
#include "app/settings_store.h"
#include "tool/player_path.h"
#include "util/case_map.h"
#include "util/files.h"

namespace kvelo::tool {

UnpackLimit TakeUnpackLimit(std::vector<std::string>& args) {
  UnpackLimit limit;
  limit.bytes = kDefaultUnpackLimitBytes;
  std::string folder;
  std::vector<std::string> rest;
  bool named = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A "/pd" at the very end has no folder and stays in args; of several folders the last one
    // counts.
    if (EqualsNoCase(args[i], "/pd") && i + 1 < args.size()) {
      folder = args[++i];
      named = true;
      continue;
    }
    rest.push_back(args[i]);
  }
  args = std::move(rest);
  if (!named) return limit;
  const ProfileInitResult init = InitProfile(PlayerPathBesideTool(), {"/pd", folder});
  if (!init.ok()) {
    limit.error = init.message;
    return limit;
  }
  limit.bytes = UnpackLimitBytes(SettingsStore());
  return limit;
}

}  // namespace kvelo::tool
