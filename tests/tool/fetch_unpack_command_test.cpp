// kvelo-tool fetch and unpack as users and scripts run them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "support/nginx_server.h"
#include "support/scripted_http_server.h"
#include "support/test_support.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::RunProcess;
using test::ScratchDir;
using test::WriteFile;

test::ProcessResult Tool(std::vector<std::string> args) {
  args.insert(args.begin(), test::ToolPath().string());
  return RunProcess(args, {}, 60);
}

// fetch prints the body, writes it to a file with -o, prints the header block with --head,
// sends header lines and a POST body, and exits 1 when nothing was received.
TEST(FetchCommandNetworkTest, FetchesLikeHttpRequest) {
  ScratchDir dir("tool-fetch");
  test::NginxServer server(dir / "nginx");
  WriteFile(server.docroot() / "list.m3u", "#EXTM3U\n#EXTINF:-1,One\nhttp://one/\n");
  server.AddLocation("location = /echo { return 200 \"$request_method x=$http_x\"; }");
  std::string error;
  ASSERT_TRUE(server.Start(&error)) << error;

  test::ProcessResult body = Tool({"fetch", server.Url("/list.m3u")});
  EXPECT_EQ(body.exitCode, 0) << body.err;
  EXPECT_EQ(body.out, "#EXTM3U\n#EXTINF:-1,One\nhttp://one/\n");

  std::string file = (dir / "saved.m3u").string();
  test::ProcessResult saved = Tool({"fetch", server.Url("/list.m3u"), "-o", file});
  EXPECT_EQ(saved.exitCode, 0) << saved.err;
  EXPECT_EQ(saved.out, "");
  EXPECT_EQ(ReadFile(file), body.out);

  // A body that cannot be written to the file is a failure, not a success.
  test::ProcessResult unwritten =
      Tool({"fetch", server.Url("/list.m3u"), "-o", (dir / "missing/saved.m3u").string()});
  EXPECT_EQ(unwritten.exitCode, 1);
  EXPECT_NE(unwritten.err.find("cannot write"), std::string::npos) << unwritten.err;
  EXPECT_FALSE(fs::exists(dir / "missing"));

  test::ProcessResult head = Tool({"fetch", "--head", server.Url("/list.m3u")});
  EXPECT_EQ(head.exitCode, 0);
  EXPECT_TRUE(head.out.starts_with("HTTP/1.1 200 OK\r\n")) << head.out;
  EXPECT_TRUE(head.out.ends_with("\r\n\r\n"));

  test::ProcessResult post = Tool({"fetch", server.Url("/echo"), "-H", "X: 1", "-H", "Y: 2",
                                   "--post", "a=1", "--timeout", "10"});
  EXPECT_EQ(post.out, "POST x=1");

  std::string refused = "http://127.0.0.1:" + std::to_string(test::FreeTcpPort()) + "/";
  test::ProcessResult nothing = Tool({"fetch", refused, "--timeout", "5"});
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_EQ(nothing.out, "");
  EXPECT_NE(nothing.err.find("nothing received"), std::string::npos) << nothing.err;

  EXPECT_EQ(Tool({"fetch"}).exitCode, 64);
  EXPECT_EQ(Tool({"fetch", server.Url("/"), "--head", "--geti"}).exitCode, 64);
  EXPECT_EQ(Tool({"fetch", server.Url("/"), "--timeout", "soon"}).exitCode, 64);
}

// fetch reports a body that is not whole as a failure: a cut-off body exits 1 and never
// replaces the -o file (printed output keeps what arrived), as do a body over --max-bytes and
// a request past --deadline; --method takes the client's method texts.
TEST(FetchCommandNetworkTest, IncompleteBodiesFail) {
  ScratchDir dir("tool-fetch-incomplete");
  test::ScriptedHttpServer server(
      [](test::ScriptedHttpServer& self, int fd, const std::string& request) {
        using S = test::ScriptedHttpServer;
        if (request.starts_with("GET /short ")) {
          S::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n" +
                          std::string(600, 'b'));
        } else if (request.starts_with("GET /endless ")) {
          if (!S::Send(fd, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) return;
          while (self.Sleep(std::chrono::milliseconds(0)) && S::Send(fd, std::string(65536, 'e'))) {
          }
        } else if (request.starts_with("GET /trickle ")) {
          if (!S::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n")) return;
          while (self.Sleep(std::chrono::milliseconds(300)) && S::Send(fd, "t")) {
          }
        } else {
          std::string verb = request.substr(0, request.find(' '));
          S::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(verb.size()) +
                          "\r\nConnection: close\r\n\r\n" + verb);
        }
      });
  const std::string file = (dir / "list.m3u").string();
  WriteFile(file, "previous list");
  test::ProcessResult saved = Tool({"fetch", server.Url("/short"), "-o", file});
  EXPECT_EQ(saved.exitCode, 1);
  EXPECT_NE(saved.err.find("incomplete: body shorter than announced (600 of 1000 bytes)"),
            std::string::npos)
      << saved.err;
  EXPECT_EQ(ReadFile(file), "previous list");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  test::ProcessResult printed = Tool({"fetch", server.Url("/short")});
  EXPECT_EQ(printed.exitCode, 1);
  EXPECT_EQ(printed.out, std::string(600, 'b'));

  test::ProcessResult capped = Tool({"fetch", server.Url("/endless"), "--max-bytes", "100000"});
  EXPECT_EQ(capped.exitCode, 1);
  EXPECT_EQ(capped.out, "");
  EXPECT_NE(capped.err.find("body larger than 100000 bytes"), std::string::npos) << capped.err;

  test::ProcessResult late = Tool({"fetch", server.Url("/trickle"), "--deadline", "1"});
  EXPECT_EQ(late.exitCode, 1);
  EXPECT_NE(late.err.find("deadline of 1000 ms passed"), std::string::npos) << late.err;

  EXPECT_EQ(Tool({"fetch", server.Url("/"), "--method", "PUT", "--post", "x"}).out, "PUT");
  EXPECT_EQ(Tool({"fetch", server.Url("/"), "--method", "fifo:\r0\r2\r"}).out, "GET");
  test::ProcessResult headed = Tool({"fetch", server.Url("/"), "--method", "GETI"});
  EXPECT_TRUE(headed.out.starts_with("HTTP/1.1 200 OK\r\n")) << headed.out;
  EXPECT_TRUE(headed.out.ends_with("\r\n\r\nGET"));
  EXPECT_EQ(Tool({"fetch", server.Url("/"), "--method", "HEAD", "--head"}).exitCode, 64);
  EXPECT_EQ(Tool({"fetch", server.Url("/"), "--max-bytes", "lots"}).exitCode, 64);
}

// -o puts a new file in place of FILE, for a plain body and for --geti alike: a symbolic link
// at FILE is replaced, never written through, and no temporary file stays beside it.
TEST(FetchCommandNetworkTest, OutputFileIsReplacedInOneStep) {
  ScratchDir dir("tool-fetch-replace");
  test::ScriptedHttpServer server([](test::ScriptedHttpServer&, int fd, const std::string&) {
    test::ScriptedHttpServer::Send(
        fd, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\nbody");
  });
  const fs::path kept = dir / "kept.txt";
  const fs::path link = dir / "out.txt";
  for (const bool withHeaders : {false, true}) {
    SCOPED_TRACE(withHeaders ? "--geti" : "body");
    WriteFile(kept, "kept");
    fs::remove(link);
    fs::create_symlink(kept, link);
    std::vector<std::string> args = {"fetch", server.Url("/"), "-o", link.string()};
    if (withHeaders) args.push_back("--geti");
    test::ProcessResult saved = Tool(args);
    EXPECT_EQ(saved.exitCode, 0) << saved.err;
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_TRUE(ReadFile(link).ends_with("body")) << ReadFile(link);
    EXPECT_EQ(ReadFile(link).starts_with("HTTP/1.1 200 OK\r\n"), withHeaders);
    EXPECT_EQ(ReadFile(kept), "kept");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
  }
}

// unpack prints the number of files extracted, decompresses gzip files, and exits 1 for a
// file that is no archive.
TEST(UnpackCommandTest, UnpacksArchives) {
  if (!test::RequireProgram("zip", "zip") || !test::RequireProgram("gzip", "gzip")) return;
  ScratchDir dir("tool-unpack");
  WriteFile(dir / "src/a.ndx", "ndx");
  WriteFile(dir / "src/a.pdt", "pdt");
  ASSERT_EQ(RunProcess({"sh", "-c",
                        "cd '" + (dir / "src").string() + "' && zip -q ../jtv.zip a.ndx a.pdt"})
                .exitCode,
            0);
  test::ProcessResult zip = Tool({"unpack", (dir / "jtv.zip").string(), (dir / "out").string()});
  EXPECT_EQ(zip.exitCode, 0) << zip.err;
  EXPECT_EQ(zip.out, "2\n");
  EXPECT_EQ(ReadFile(dir / "out/a.pdt"), "pdt");

  WriteFile(dir / "guide.xml", "<tv/>");
  ASSERT_EQ(RunProcess({"gzip", (dir / "guide.xml").string()}).exitCode, 0);
  test::ProcessResult gz =
      Tool({"unpack", (dir / "guide.xml.gz").string(), (dir / "out").string()});
  EXPECT_EQ(gz.out, "1\n");
  EXPECT_EQ(ReadFile(dir / "out/guide.xml"), "<tv/>");

  // Damaged gzip data leaves the archive and an earlier result as they were; a gzip file that
  // would be decompressed over itself is refused and kept.
  WriteFile(dir / "out/guide.xml", "<previous/>");
  std::string damaged = ReadFile(dir / "guide.xml.gz");
  damaged.resize(damaged.size() - 6);
  WriteFile(dir / "out/guide.xml.gz", damaged);
  test::ProcessResult bad =
      Tool({"unpack", (dir / "out/guide.xml.gz").string(), (dir / "out").string()});
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_EQ(ReadFile(dir / "out/guide.xml.gz"), damaged);
  EXPECT_EQ(ReadFile(dir / "out/guide.xml"), "<previous/>");
  fs::copy_file(dir / "guide.xml.gz", dir / "out/plain");
  test::ProcessResult self = Tool({"unpack", (dir / "out/plain").string(), (dir / "out").string()});
  EXPECT_EQ(self.exitCode, 1);
  EXPECT_EQ(ReadFile(dir / "out/plain"), ReadFile(dir / "guide.xml.gz"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), 5)
      << "no temporary file is left";

  test::ProcessResult text = Tool({"unpack", (dir / "src/a.ndx").string(), (dir / "out").string()});
  EXPECT_EQ(text.exitCode, 1);
  EXPECT_EQ(Tool({"unpack", (dir / "jtv.zip").string()}).exitCode, 64);
}

// A symbolic-link loop given as the archive or as the target folder ends with status 1 and a
// message naming the problem, never with an uncaught exception (an abort).
TEST(UnpackCommandTest, SymbolicLinkLoopIsAnError) {
  if (!test::RequireProgram("zip", "zip")) return;
  ScratchDir dir("tool-unpack-loop");
  fs::create_symlink(dir / "loop", dir / "loop");
  test::ProcessResult archive = Tool({"unpack", (dir / "loop").string(), (dir / "out").string()});
  EXPECT_EQ(archive.exitCode, 1) << archive.err;
  EXPECT_NE(archive.err.find("Too many levels of symbolic links"), std::string::npos)
      << archive.err;
  EXPECT_EQ(archive.err.find("terminate"), std::string::npos) << archive.err;

  WriteFile(dir / "a.txt", "a");
  ASSERT_EQ(
      RunProcess({"sh", "-c", "cd '" + dir.path().string() + "' && zip -q a.zip a.txt"}).exitCode,
      0);
  test::ProcessResult folder = Tool({"unpack", (dir / "a.zip").string(), (dir / "loop").string()});
  EXPECT_EQ(folder.exitCode, 1) << folder.err;
  EXPECT_NE(folder.err.find("cannot extract"), std::string::npos) << folder.err;
}

// The profile's "unpack-limit-mb" (with /pd) caps what one unpacking writes: a gzip bomb and a
// ZIP bomb above it end with status 1 and a message about the limit, leaving no output and no
// temporary file; without /pd the default limit lets them through.
TEST(UnpackCommandTest, ByteLimitFromTheProfile) {
  if (!test::RequireProgram("zip", "zip") || !test::RequireProgram("gzip", "gzip")) return;
  ScratchDir dir("tool-unpack-limit");
  WriteFile(dir / "profile/kvelo-player.User.ini", "[Settings]\nunpack-limit-mb=1\n");
  const std::string zeros(3 << 20, '\0');
  WriteFile(dir / "src/zeros.xml", zeros);
  ASSERT_EQ(RunProcess({"sh", "-c",
                        "cd '" + (dir / "src").string() +
                            "' && zip -q9 ../bomb.zip zeros.xml && gzip -k zeros.xml"})
                .exitCode,
            0);
  const std::string profile = (dir / "profile").string();
  for (const std::string archive : {"src/zeros.xml.gz", "bomb.zip"}) {
    const fs::path out = dir / ("out-" + fs::path(archive).filename().string());
    test::ProcessResult limited =
        Tool({"unpack", (dir / archive).string(), out.string(), "/pd", profile});
    EXPECT_EQ(limited.exitCode, 1) << archive << limited.out;
    EXPECT_NE(limited.err.find("limit of 1048576 bytes"), std::string::npos) << limited.err;
    EXPECT_TRUE(fs::is_empty(out)) << archive;
    test::ProcessResult plain = Tool({"unpack", (dir / archive).string(), out.string()});
    EXPECT_EQ(plain.exitCode, 0) << archive << plain.err;
    EXPECT_EQ(plain.out, "1\n");
    EXPECT_TRUE(ReadFile(out / "zeros.xml") == zeros) << archive;
  }
}

}  // namespace
}  // namespace kvelo
