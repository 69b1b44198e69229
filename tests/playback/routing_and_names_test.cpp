// Preprocessor routing, the program's own multicast membership, the multicast interface
// choice at start-up, and the file names and command lines of recordings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/process_launcher.h"
#include "playback/multicast_membership.h"
#include "playback/playback_settings.h"
#include "playback/preprocessor_route.h"
#include "playback/recording_names.h"
#include "support/udp_streamer.h"
#include "util/date_time.h"
#include "util/text.h"

namespace kvelo {
namespace {

// Which addresses go through the preprocessor: "hls:" always, other HLS and RTMP addresses
// only while "hlsget" is on, everything else never.
TEST(PreprocessorRoute, RoutingTable) {
  struct Case {
    const char* mrl;
    bool hlsget;
    bool routed;
  } cases[] = {
      {"http://h/live/index.m3u8", true, true},      {"http://h/live/index.m3u8", false, false},
      {"hls:http://h/live/index.m3u8", false, true}, {"HLS:http://h/a.m3u8", false, false},
      {"https://h/a.M3U8?token=1", true, true},      {"http://h/get?type=m3u8&x", true, true},
      {"rtmp://h/app/stream", true, true},           {"rtmp://h/app/stream", false, false},
      {"http://h/stream.ts", true, false},           {"udp://@239.1.1.1:1234", true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RoutesThroughPreprocessor(c.mrl, c.hlsget), c.routed)
        << c.mrl << " hlsget=" << c.hlsget;
  for (int i = 0; i < 50; ++i) {
    int port = PreprocessorFirstPort();
    EXPECT_GE(port, 40000);
    EXPECT_LE(port, 41000);
  }
}

// A routed address becomes the preprocessor's loopback port; a start that fails plays the
// address unchanged and hides the log line, which was first shown as " ... "; the context's
// hand-over reaches the preprocessor.
TEST(PreprocessorRoute, RoutedAddressOrUnchangedOnFailure) {
  std::vector<std::string> shown;
  std::string startedFor, handedOver;
  int answerPort = 40123;
  RouteContext context;
  context.showLog = true;
  context.showLine = [&](const std::string& text) { shown.push_back(text); };
  context.handOver = [&](const std::string& address) { handedOver = address; };
  context.start = [&](const std::string& mrl, TVLCPlugin*, int firstPort,
                      std::function<void(const std::string&)> log, std::function<void()>,
                      std::function<void(const std::string&)> handOver) {
    startedFor = mrl;
    if (handOver) handOver("http://h/a.m3u8");
    EXPECT_GE(firstPort, 40000);
    if (log) {
      log("#HLS: start 0m 0m");
      log("#HLS: seg 1m 0m");
    }
    PreprocessorStart started;
    started.port = answerPort;
    return started;
  };
  EXPECT_EQ(RouteThroughPreprocessor("hls:http://h/a.m3u8", nullptr, context),
            "tcp://127.0.0.1:40123");
  EXPECT_EQ(startedFor, "hls:http://h/a.m3u8");
  EXPECT_EQ(handedOver, "http://h/a.m3u8");
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0], " ... ");
  EXPECT_EQ(shown[2], "#HLS: seg 1m 0m\r#HLS: start 0m 0m\r") << "newest line on top";
  shown.clear();
  answerPort = 0;
  EXPECT_EQ(RouteThroughPreprocessor("hls:http://h/a.m3u8", nullptr, context),
            "hls:http://h/a.m3u8");
  EXPECT_EQ(shown.back(), "") << "the log line is hidden again";
  startedFor.clear();
  EXPECT_EQ(RouteThroughPreprocessor("http://h/a.ts", nullptr, context), "http://h/a.ts");
  EXPECT_EQ(startedFor, "") << "a plain address starts nothing";
}

// The program's own membership joins the group on the named interface, leaving drops it and
// closes the socket; unicast listening addresses and other forms join nothing.
TEST(MulticastMembership, JoinAndLeaveOnTheNamedInterface) {
  std::string group = "239.255.78." + std::to_string(getpid() % 250 + 1);
  std::string mrl = "udp://@" + group + ":" + std::to_string(test::FreeUdpPort());
  int socket = JoinMulticast(mrl, "127.0.0.1");
  ASSERT_GT(socket, 0);
  EXPECT_EQ(test::MulticastUsers("lo", group), 1);
  int second = JoinMulticast(mrl, "127.0.0.1");  // the engine's socket binds the same port
  EXPECT_GT(second, 0) << "the port is shared";
  EXPECT_EQ(test::MulticastUsers("lo", group), 2);
  LeaveMulticast(mrl, "127.0.0.1", second);
  EXPECT_EQ(second, 0);
  LeaveMulticast(mrl, "127.0.0.1", socket);
  EXPECT_EQ(socket, 0);
  EXPECT_EQ(test::MulticastUsers("lo", group), 0);
  int none = 0;
  LeaveMulticast(mrl, "127.0.0.1", none);  // nothing to leave: no effect
  EXPECT_EQ(none, 0);

  EXPECT_EQ(JoinMulticast("udp://@127.0.0.1:1234", "127.0.0.1"), 0) << "not a group";
  EXPECT_EQ(JoinMulticast("udp://@:1234", "127.0.0.1"), 0);
  EXPECT_EQ(JoinMulticast("http://239.1.1.1:80/x", "127.0.0.1"), 0);
  EXPECT_EQ(InterfaceNameForAddress("127.0.0.1"), "lo");
  EXPECT_EQ(InterfaceNameForAddress("203.0.113.77"), "");
}

// At start-up an unlisted "miff" value becomes the first local address in "lansubnet", or
// "Auto"; proxies, listed entries and lists stay.
TEST(PlaybackSettings, MulticastInterfaceIsSettled) {
  std::vector<std::string> local = {"10.1.2.3", "192.168.5.7"};
  EXPECT_EQ(SettleMulticastInterface("?", "192.168.0.0/16", local), "192.168.5.7");
  EXPECT_EQ(SettleMulticastInterface("?", "172.16.0.0/12", local), "Auto");
  EXPECT_EQ(SettleMulticastInterface("?", "", local), "Auto");
  EXPECT_EQ(SettleMulticastInterface("10.9.9.9", "10.0.0.0/8", local), "10.1.2.3");
  EXPECT_EQ(SettleMulticastInterface("10.1.2.3", "192.168.0.0/16", local), "10.1.2.3");
  EXPECT_EQ(SettleMulticastInterface("Auto", "192.168.0.0/16", local), "Auto");
  EXPECT_EQ(SettleMulticastInterface("10.0.0.1:4022", "192.168.0.0/16", local), "10.0.0.1:4022");
  EXPECT_EQ(SettleMulticastInterface("a,b", "192.168.0.0/16", local), "a,b");
}

// Recording file names: folder, prefix, the channel name made safe, date, time, extension;
// an absolute background prefix replaces the folder.
TEST(RecordingNames, FileNamesAndPrefixes) {
  DateTime when = TryEncodeDateTime(2026, 3, 7, 21, 5, 9).value();
  EXPECT_EQ(RecordingFileName("/rec/", "", "News: 24/7?", when, "ts"),
            "/rec/News_ 24_7_-20260307-210509.ts");
  EXPECT_EQ(RecordingFileName("/rec/", "task-", "A", when, "mpg"),
            "/rec/task-A-20260307-210509.mpg");
  EXPECT_EQ(RecordingFileName("/rec/", BackgroundRecordingPrefix("Show"), "A", when, "dump.ts"),
            "/rec/Show - A-20260307-210509.dump.ts");
  EXPECT_EQ(RecordingFileName("/rec/", BackgroundRecordingPrefix("/mnt/tv/"), "A", when, "ts"),
            "/mnt/tv/A-20260307-210509.ts");
  EXPECT_EQ(RecordingFileName("/rec/", BackgroundRecordingPrefix("D:\\TV\\"), "A", when, "ts"),
            "D:\\TV\\A-20260307-210509.ts");
  EXPECT_EQ(SnapshotFileName("/rec/", "A|B", when), "/rec/A_B-20260307-210509.png");
}

// The recorder's description has nine '|'-terminated fields; a quote in it is escaped so it
// stays one argument; the duplicate chain quotes the path with '/' separators.
TEST(RecordingNames, RecorderDescriptionAndChain) {
  BackgroundRecordingFields fields;
  fields.mrl = "udp://@239.1.1.1:1234";
  fields.container = "dump";
  fields.outputFile = "/rec/a.dump.ts";
  fields.minutes = 0;
  fields.name = "fbgrec";
  fields.multicastInterface = RecorderInterfaceField("10.0.0.1:4022");
  fields.engineArguments = "x=\"1\"";
  EXPECT_EQ(BackgroundRecordingDescription(fields),
            "|udp://@239.1.1.1:1234|dump|/rec/a.dump.ts|0|fbgrec|0.0.0.0|0|-1|x=\"1\"|");
  EXPECT_EQ(
      BackgroundRecorderArguments(fields),
      "/bgrec \"|udp://@239.1.1.1:1234|dump|/rec/a.dump.ts|0|fbgrec|0.0.0.0|0|-1|x=\\\"1\\\"|\"");
  EXPECT_EQ(RecorderInterfaceField("192.168.1.5"), "192.168.1.5");
  EXPECT_EQ(DuplicateRecordingChain("ts", "C:\\rec\\a b.ts"),
            "#duplicate{dst=display,dst=std{access=file,mux=ts,dst=\"C:/rec/a b.ts\"}}");
}

// An address or a channel name from a list cannot move the recorder's fields nor add
// arguments: a '|' in them is escaped, and quotes and backslashes survive the splitting of
// the argument text as one argument.
TEST(RecordingNames, ListTextsCannotChangeTheRecorderFields) {
  BackgroundRecordingFields fields;
  fields.mrl = "http://h/a\\\" /pd /tmp/x \"|ts|/home/u/.profile|0|x|Auto|0|4|";
  fields.container = "ts";
  fields.outputFile = "/rec/a.ts";
  fields.name = "News|Auto|0|4";
  fields.multicastInterface = "Auto";
  fields.engineArguments = "dir=C:\\tv\\";
  std::string description = BackgroundRecordingDescription(fields);
  EXPECT_EQ(GetField(description, '|', 1),
            "http://h/a\\\" /pd /tmp/x \"%7Cts%7C/home/u/.profile%7C0%7Cx%7CAuto%7C0%7C4%7C");
  EXPECT_EQ(GetField(description, '|', 3), "/rec/a.ts");
  EXPECT_EQ(GetField(description, '|', 5), "News_Auto_0_4");
  EXPECT_EQ(GetField(description, '|', 8), "-1");
  EXPECT_EQ(GetField(description, '|', 9), "dir=C:\\tv\\");
  std::vector<std::string> arguments = SplitCommandLine(BackgroundRecorderArguments(fields));
  ASSERT_EQ(arguments.size(), 2u);
  EXPECT_EQ(arguments[0], "/bgrec");
  EXPECT_EQ(arguments[1], description);
}

}  // namespace
}  // namespace kvelo
