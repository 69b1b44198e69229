#include "playback/mrl_resolver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scripting/module_host.h"
#include "util/encoding.h"
#include "util/md5.h"

namespace kvelo {
namespace {

// A module host that answers "getmrl" and scripts from fixed texts and records the calls.
class ScriptedModules : public ModuleHost {
 public:
  std::string getmrlAnswer;
  std::string scriptValue;
  std::vector<std::string> calls;
  std::string CallModules(const std::string& action, const std::string& address, const std::string&,
                          int* outIndex, bool, bool) override {
    calls.push_back(action + " " + address);
    if (outIndex) *outIndex = 0;
    return getmrlAnswer;
  }
  std::string EvaluateScript(const std::string& code, bool) override {
    calls.push_back("eval " + code);
    return scriptValue;
  }
  void SetPlaylistScript(const std::string&) override {}
};

struct ResolveCase {
  const char* mrl;
  const char* multicastInterface;
  const char* expected;
};

// Pseudo-schemes, the multicast proxy and the tab rule give the engine addresses of the table.
TEST(ResolveMrl, ResolutionTable) {
  const ResolveCase cases[] = {
      {"udp://@239.1.1.1:1234", "10.0.0.1:4022", "http://10.0.0.1:4022/udp/239.1.1.1:1234"},
      {"udp://@239.1.1.1:1234", "http://10.0.0.1:4022", "http://10.0.0.1:4022/udp/239.1.1.1:1234"},
      {"rtp://@239.1.1.1:5000", "10.0.0.1:4022", "http://10.0.0.1:4022/udp/239.1.1.1:5000"},
      {"udp://@239.1.1.1:1234", "Auto", "udp://@239.1.1.1:1234"},
      {"udp://@239.1.1.1:1234", "192.168.1.5", "udp://@239.1.1.1:1234"},
      {"acestream://0123abcd", "Auto", "http://127.0.0.1:6878/ace/getstream?id=0123abcd"},
      {"http://host/a.ts\tarchive part", "Auto", "http://host/a.ts"},
      {"dshow://Cable-21", "Auto", "dshow://"},
      {"http://h/x.m3u8", "Auto", "http://h/x.m3u8"},
  };
  for (const ResolveCase& c : cases) {
    ResolveContext context;
    context.multicastInterface = c.multicastInterface;
    EXPECT_EQ(ResolveMrl(c.mrl, context).mrl, c.expected)
        << c.mrl << " with " << c.multicastInterface;
  }
}

// An "openurl:" link opens the browser and plays nothing.
TEST(ResolveMrl, OpenUrlOpensBrowserAndPlaysNothing) {
  std::string opened;
  ResolveContext context;
  context.openInBrowser = [&](const std::string& url) { opened = url; };
  EXPECT_EQ(ResolveMrl("openurl:https://example.org/page", context).mrl, "?");
  EXPECT_EQ(opened, "https://example.org/page");
  opened.clear();
  EXPECT_EQ(ResolveMrl("openurl:file:///etc/passwd", context).mrl, "?");
  EXPECT_EQ(opened, "") << "only web links are opened";
}

// A scrambled address is used when its hash matches, and passed on unchanged otherwise.
TEST(ResolveMrl, ScrambledAddressNeedsMatchingHash) {
  const std::string real = "http://10.0.0.7/live/stream.ts";
  ResolveContext context;
  context.scrambleKey = 0x33;
  std::string sid = Base64Encode(XorText(real, 0x33), true);
  std::string good = "enc://x?sid=" + sid + "&hash=" + Md5Hex(real) + "&";
  EXPECT_EQ(ResolveMrl(good, context).mrl, real);
  std::string bad = "enc://x?sid=" + sid + "&hash=00000000000000000000000000000000&";
  EXPECT_EQ(ResolveMrl(bad, context).mrl, bad);
}

// A manifest answer gives its "url" attribute; without one nothing plays and the user is told.
TEST(ResolveMrl, ManifestGivesUrlAttributeOrNothing) {
  std::string fetched, shown;
  ResolveContext context;
  context.fetchManifest = [&](const std::string& url) {
    fetched = url;
    return url.find("missing") != std::string::npos
               ? std::string("<manifest/>")
               : std::string("<manifest url=\"http://cdn/rec.ts\" />");
  };
  context.showMessage = [&](const std::string& text) { shown = text; };
  ResolvedMrl found = ResolveMrl("manifest:http://portal/rec?id=5", context);
  EXPECT_EQ(fetched, "http://portal/rec?id=5");
  EXPECT_EQ(found.mrl, "http://cdn/rec.ts");
  EXPECT_FALSE(found.manifestMissing);
  ResolvedMrl missing = ResolveMrl("manifest:http://portal/missing", context);
  EXPECT_EQ(missing.mrl, "?");
  EXPECT_TRUE(missing.manifestMissing);
  EXPECT_EQ(shown, "Запись не найдена");
}

// Script modules answer "getmrl"; a "#" answer is an error report shown on screen.
TEST(ResolveMrl, ModulesAnswerOrReportErrors) {
  ScriptedModules modules;
  ResolveContext context;
  context.modules = &modules;
  context.modulesLoaded = true;
  std::string shown;
  bool signInReset = false;
  context.showMessage = [&](const std::string& text) { shown = text; };
  context.scriptReportedError = [&] { signInReset = true; };

  modules.getmrlAnswer = "http://resolved/stream";
  EXPECT_EQ(ResolveMrl("provider://ch/1", context).mrl, "http://resolved/stream");
  modules.getmrlAnswer = "";
  EXPECT_EQ(ResolveMrl("provider://ch/1", context).mrl, "provider://ch/1");
  modules.getmrlAnswer = "# account expired ";
  EXPECT_EQ(ResolveMrl("provider://ch/1", context).mrl, "?");
  EXPECT_EQ(shown, "account expired");
  EXPECT_TRUE(signInReset);

  modules.calls.clear();
  modules.scriptValue = "http://from/script";
  EXPECT_EQ(ResolveMrl("javascript:getUrl(5)", context).mrl, "http://from/script");
  ASSERT_EQ(modules.calls.size(), 1u);
  EXPECT_EQ(modules.calls[0], "eval getUrl(5)");
}

// Addresses in the legacy code page reach the engine as UTF-8.
TEST(ResolveMrl, LegacyBytesBecomeUtf8) {
  ResolveContext context;
  std::string legacy = "http://host/\xCA\xE0\xED\xE0\xEB.ts";  // "Канал" in Windows-1251
  EXPECT_EQ(ResolveMrl(legacy, context).mrl, "http://host/Канал.ts");
}

}  // namespace
}  // namespace kvelo
