/*
 * Rewrites a channel address step by step until the engine can open it. ResolveMrl unscrambles
 * first, then takes at most one of the manifest, script or module branches, and finally applies
 * the rewrites that hold for whatever address came out. The helpers reach the outside through
 * ResolveContext and leave their findings in the ResolvedMrl passed along. ResolutionCallsOut
 * repeats the first decisions without acting on them, so the two must change together.
 */
#include "playback/mrl_resolver.h"

#include "scripting/module_host.h"
#include "util/encoding.h"
#include "util/http_client.h"
#include "util/md5.h"
#include "util/text.h"

namespace kvelo {
namespace {

constexpr int kManifestTimeoutSeconds = 3;
constexpr std::size_t kAceStreamIdLimit = 1024;

// "enc://...sid=<base64>&...hash=<md5>&": the address is the XOR-scrambled sid when its MD5
// matches the hash; otherwise the address stays as it is.
std::string Unscramble(const std::string& mrl, std::uint8_t key) {
  std::string sid = TextBetween(mrl, "sid=", "&");
  std::string decoded = XorText(Base64Decode(sid), key);
  std::string hash = TextBetween(mrl, "hash=", "&");
  // The hash covers the decoded text, so a wrong key or damaged sid shows up as a mismatch and the
  // address goes on unchanged.
  return Md5Hex(decoded) == hash ? decoded : mrl;
}

std::string FetchManifest(const ResolveContext& context, const std::string& url) {
  if (context.fetchManifest) return context.fetchManifest(url);
  return HttpRequest(url, "", "", kProcessDefaultProxy, kProcessDefaultAccess,
                     kManifestTimeoutSeconds, "");
}

void Show(const ResolveContext& context, const std::string& text, ResolvedMrl& result) {
  if (context.showMessage && !text.empty()) context.showMessage(text);
  result.userTold = true;
}

// Asks the modules for a playable address; an answer starting with "#" is an error report.
std::string AskModules(const std::string& mrl, const ResolveContext& context, ResolvedMrl& result) {
  // The caller has checked context.modules for null. An error report turns into "?", which then
  // replaces the address, while an empty answer makes ResolveMrl keep the one it had.
  std::string answer = context.modules->CallModules("getmrl", mrl, "", nullptr, true, false);
  if (!StartsWith(answer, "#")) return answer;
  if (context.scriptReportedError) context.scriptReportedError();
  Show(context, Trim(answer.substr(1)), result);
  return kNothingToPlay;
}

}  // namespace

bool IsMulticastAddress(const std::string& mrl) { return WildcardMatch(mrl, "???://@*.*.*.*:*"); }

std::string ApplyMulticastProxy(const std::string& mrl, const std::string& multicastInterface) {
  std::string r = mrl;
  if (multicastInterface.find(':') != std::string::npos) {
    std::string proxy = "http://" + multicastInterface + "/udp/";
    r = ReplaceText(r, "udp://@", proxy);
    r = ReplaceText(r, "rtp://@", proxy);
  }
  return ReplaceText(r, "http://http://", "http://");
}

bool ResolutionCallsOut(const std::string& mrl, const ResolveContext& context) {
  // The same steps as ResolveMrl up to its module and manifest branches.
  std::string r = mrl.substr(0, mrl.find('\t'));
  if (StartsWith(r, kScrambledPrefix)) r = Unscramble(r, context.scrambleKey);
  // ResolveMrl turns such a link into "?", which is too short for the module branch, so nothing is
  // asked.
  if (StartsWith(r, kOpenUrlPrefix)) return false;
  if (StartsWith(r, kManifestPrefix)) return true;
  if (StartsWith(r, kJavascriptPrefix)) return context.modules != nullptr;
  return context.modules && context.modulesLoaded && r.size() > 5;
}

ResolvedMrl ResolveMrl(const std::string& mrl, const ResolveContext& context) {
  ResolvedMrl result;
  // Only the part before the first tab is the address; without a tab, find gives npos and substr
  // keeps everything.
  std::string r = mrl.substr(0, mrl.find('\t'));

  if (StartsWith(r, kScrambledPrefix)) r = Unscramble(r, context.scrambleKey);

  if (StartsWith(r, kOpenUrlPrefix)) {
    // sizeof counts the terminating zero, hence the - 1. This works because the prefixes are
    // arrays; with a pointer, sizeof would give the pointer's size.
    std::string link = r.substr(sizeof kOpenUrlPrefix - 1);
    if ((StartsWith(link, "http://") || StartsWith(link, "https://")) && context.openInBrowser)
      context.openInBrowser(link);
    r = kNothingToPlay;
    result.userTold = true;
  }

  if (StartsWith(r, kManifestPrefix)) {
    std::string answer = FetchManifest(context, r.substr(sizeof kManifestPrefix - 1));
    r = TagAttribute(answer, "url");
    if (r.empty()) {
      r = kNothingToPlay;
      result.manifestMissing = true;
      Show(context, kRecordingNotFound, result);
    }
  } else if (StartsWith(r, kJavascriptPrefix)) {
    // Without modules, or with an empty result, the address keeps its "javascript:" form. Unlike
    // the module branch below, this one does not look at modulesLoaded.
    if (context.modules) {
      std::string value =
          context.modules->EvaluateScript(r.substr(sizeof kJavascriptPrefix - 1), false);
      if (!value.empty()) r = value;
    }
  } else if (context.modules && context.modulesLoaded && r.size() > 5) {
    std::string answer = AskModules(r, context, result);
    if (!answer.empty()) r = answer;
  }

  if (StartsWith(r, kAceStreamPrefix)) {
    std::string id = r.size() > 12 ? r.substr(12, kAceStreamIdLimit) : std::string();
    r = kAceStreamEngineUrl + id;
  }

  // Addresses from lists and guides in the legacy code page reach the engine as UTF-8.
  r = Utf8ToAnsiOrKeep(r);
  r = ApplyMulticastProxy(r, context.multicastInterface);

  // Capture parameters travel as engine options; the address keeps its first 8 characters.
  if (r.find(kAnalogueCapturePrefix) != std::string::npos) r = r.substr(0, 8);

  result.mrl = r;
  return result;
}

}  // namespace kvelo
