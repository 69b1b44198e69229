#pragma once
// Turns a channel's address into one the engine can open: scrambled "enc://" addresses,
// "openurl:" links, "manifest:" look-ups, "javascript:" snippets and script-module answers,
// "acestream:" content ids, the HTTP multicast proxy rewrite and the analogue-capture form.
//
// ResolveMrl runs on the play thread; it calls the module host and the HTTP client on that
// thread. It never fails: an address that cannot be resolved becomes "?" (nothing to play)
// or is passed on unchanged, as each step says.
#include <cstdint>
#include <functional>
#include <string>

namespace kvelo {

class ModuleHost;

// Pseudo-scheme prefixes of channel addresses.
inline constexpr char kScrambledPrefix[] = "enc://";
inline constexpr char kOpenUrlPrefix[] = "openurl:";
inline constexpr char kManifestPrefix[] = "manifest:";
inline constexpr char kJavascriptPrefix[] = "javascript:";
inline constexpr char kAceStreamPrefix[] = "acestream:";
inline constexpr char kAceStreamEngineUrl[] = "http://127.0.0.1:6878/ace/getstream?id=";
inline constexpr char kAnalogueCapturePrefix[] = "dshow://";
// The address the engine gets when there is nothing to play.
inline constexpr char kNothingToPlay[] = "?";
// The on-screen message for a manifest without an address.
inline constexpr char kRecordingNotFound[] = "Запись не найдена";
// Default of the scrambled-address key byte (setting "mrl-enc-key").
inline constexpr std::uint8_t kDefaultScrambleKey = 0x5A;

// What resolution needs from the rest of the program. Every callback may be empty.
struct ResolveContext {
  // Setting "miff": "Auto", an interface address, or a multicast proxy "host:port".
  std::string multicastInterface = "Auto";
  // The script modules; nullptr or an empty registry skips the module steps.
  ModuleHost* modules = nullptr;
  bool modulesLoaded = false;
  std::uint8_t scrambleKey = kDefaultScrambleKey;
  // Opens an http(s) link in the user's browser ("openurl:").
  std::function<void(const std::string& url)> openInBrowser;
  // Shows a short message on the video (script error reports, missing manifest).
  std::function<void(const std::string& text)> showMessage;
  // Fetches a manifest address (3-second time-out); empty on failure. Defaults to the HTTP
  // client when empty.
  std::function<std::string(const std::string& url)> fetchManifest;
  // Called when a script answer is an error report, so a periodic sign-in signs in again.
  std::function<void()> scriptReportedError;
};

struct ResolvedMrl {
  std::string mrl;               // the engine address ("?" when nothing is to be played)
  bool manifestMissing = false;  // a manifest had no address: the switcher forgets its MRL
  // The user already learnt what became of the address: a message was shown (a missing
  // manifest, a script's error report) or an "openurl:" link went to the browser.
  bool userTold = false;
};

ResolvedMrl ResolveMrl(const std::string& mrl, const ResolveContext& context);

// True when ResolveMrl would call out for this address: ask the script modules (a module
// answer or a "javascript:" snippet) or fetch a "manifest:" address. Such a resolution may
// take seconds and belongs on a worker thread; any other is quick and local. Pure.
bool ResolutionCallsOut(const std::string& mrl, const ResolveContext& context);

// The multicast proxy rewrite alone: "udp://@" and "rtp://@" go to "http://<proxy>/udp/"
// when the interface setting holds a proxy (contains ":"), and a doubled "http://" becomes
// one.
std::string ApplyMulticastProxy(const std::string& mrl, const std::string& multicastInterface);

// True for "???://@a.b.c.d:port" addresses (multicast sources).
bool IsMulticastAddress(const std::string& mrl);

}  // namespace kvelo
