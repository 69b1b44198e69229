// kvelo-tool resolve MRL: what the player makes of a channel address with the profile's
// settings, before the engine gets it.
#include <cstdio>
#include <string>
#include <vector>

#include "app/profile.h"
#include "app/settings_store.h"
#include "playback/mrl_resolver.h"
#include "playback/playback_settings.h"
#include "playback/preprocessor_route.h"
#include "tool/player_path.h"
#include "tool/playlist_tool_support.h"
#include "tool/tool_command.h"
#include "util/http_client.h"
#include "util/text.h"

namespace kvelo::tool {
namespace {

// Used twice: as the command's registered help text and after the error line for a wrong number of
// arguments.
constexpr const char kResolveUsage[] =
    "usage: kvelo-tool resolve [/pd FOLDER] MRL\n"
    "\n"
    "Resolves a channel address the way the player does before it starts the engine, with the\n"
    "settings of the player's profile (or of /pd FOLDER): the tab rule, scrambled \"enc://\"\n"
    "addresses (key byte \"mrl-enc-key\"), \"openurl:\" links (not opened here), \"manifest:\"\n"
    "look-ups (fetched), \"acestream:\" ids, the multicast proxy rewrite of \"miff\" and the\n"
    "\"dshow://\" form. Script modules are not run. Prints, one \"Name: value\" line each:\n"
    "\n"
    "  Resolved: the engine address (\"?\" when nothing would be played)\n"
    "  Preprocessor: yes when the address is routed through the stream preprocessor\n"
    "                (\"hls:\" addresses always, other HLS and RTMP addresses while \"hlsget\"\n"
    "                is on), else no\n"
    "  Engine address: what the engine opens (tcp://127.0.0.1:PORT for a routed address, the\n"
    "                port being chosen when playback starts)\n"
    "  Http-proxy: the proxy recorded for the engine (empty for none)\n"
    "  Browser: the link an \"openurl:\" address opens (only for such addresses)\n"
    "  Message: an on-screen message resolution showed (for each one)\n"
    "\n"
    "Exit status: 0 success (also when the result is \"?\"); 1 the profile cannot be set up;\n"
    "64 wrong arguments.";

// Sets up the profile, reads its playback settings, resolves the one address and prints the
// outcome. Nothing is played: callbacks collect what resolution would open or show.
int RunResolve(const std::vector<std::string>& args) {
  std::string profileFolder;
  std::vector<std::string> rest = TakeProfileSwitch(args, profileFolder);
  // Counted after the switch and its folder are taken out: "/pd DIR" alone leaves 0 arguments and
  // two addresses leave 2, and both are usage errors.
  if (rest.size() != 1) {
    std::fprintf(stderr, "kvelo-tool resolve: expected one address\n\n%s\n", kResolveUsage);
    return kExitUsage;
  }
  // Without "/pd" the list stays empty and InitProfile works from the player's path alone. No
  // scratch profile is made here, unlike in LoadPlaylistForTool, because the result depends on the
  // player's own settings.
  std::vector<std::string> profileArgs;
  if (!profileFolder.empty()) profileArgs = {"/pd", profileFolder};
  ProfileInitResult init = InitProfile(PlayerPathBesideTool(), profileArgs);
  if (!init.ok()) {
    std::fprintf(stderr, "kvelo-tool resolve: %s\n", init.message.c_str());
    return kExitFailure;
  }
  // The store is given no folder, so it is created only after InitProfile has succeeded.
  SettingsStore store;
  PlaybackPanel panel;
  ReadPlaybackSettings(store, panel);

  // Filled by the two callbacks below, which hold references to them, and printed after the result
  // in the order of the calls.
  std::vector<std::string> browser, messages;
  ResolveContext context;
  context.multicastInterface = panel.multicastInterface;
  context.scrambleKey = ReadScrambleKey(store);
  context.openInBrowser = [&](const std::string& url) { browser.push_back(url); };
  context.showMessage = [&](const std::string& text) { messages.push_back(text); };
  ResolvedMrl resolved = ResolveMrl(rest[0], context);
  // The checks below look at the resolved address, not the one typed, since resolution may have
  // changed its scheme.
  const std::string& r = resolved.mrl;
  bool routed = RoutesThroughPreprocessor(r, panel.preprocessor);
  bool web = StartsWith(r, "http://") || StartsWith(r, "https://");

  std::printf("Resolved: %s\n", r.c_str());
  std::printf("Preprocessor: %s\n", routed ? "yes" : "no");
  // PORT is printed literally, as no playback starts here and so no port is chosen.
  std::printf("Engine address: %s\n", routed ? "tcp://127.0.0.1:PORT" : r.c_str());
  // The proxy is looked up for http and https results only; others print an empty value. The
  // temporary string from ProxyForUrl lives until the printf call ends, so its c_str() stays
  // valid.
  std::printf("Http-proxy: %s\n", web ? ProxyForUrl(r).c_str() : "");
  for (const std::string& url : browser) std::printf("Browser: %s\n", url.c_str());
  for (const std::string& text : messages) std::printf("Message: %s\n", text.c_str());
  return kExitOk;
}

}  // namespace

KVELO_TOOL_COMMAND("resolve", "show the engine address the player makes of a channel address",
                   kResolveUsage, &RunResolve);

}  // namespace kvelo::tool
