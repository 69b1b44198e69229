/*
 * Builds an nginx configuration from pieces the test adds, then starts, watches and stops the
 * process. The Add and Enable methods only collect settings, so they have to come before Start,
 * which picks the ports and writes the file. Start polls both for the child's exit and for its
 * ports, and retries on new ports when an address was taken. pid_ is positive only while there is
 * a child to reap, and Stop relies on that.
 */
#include "support/nginx_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "support/tied_child.h"

namespace kvelo::test {
namespace fs = std::filesystem;
namespace {

// Applies to each attempt, so five attempts that all time out would take about 75 seconds.
constexpr auto kStartTimeout = std::chrono::seconds(15);
constexpr int kStartAttempts = 5;

// Runs a program to its end with output discarded; returns its exit status (-1 on failure).
int RunQuietly(const std::vector<std::string>& argv) {
  ChildStreams streams;
  streams.out = kNullStream;
  streams.err = kNullStream;
  pid_t pid = SpawnTiedChild(argv, streams);
  if (pid < 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A program ended by a signal has no exit status and also counts as -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that can't be opened gives an empty string, so the logs can be read before nginx has
// written any.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

int FreeTcpPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // 0 stands for "no port found", here and when bind or getsockname fails.
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

bool WaitForTcpPort(int port, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  // The time is checked before each try, so a zero timeout returns false without connecting. With
  // 50 ms there is room for about three tries, 20 ms apart.
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

NginxServer::NginxServer(fs::path folder) : folder_(std::move(folder)) {
  fs::create_directories(docroot());
  // nginx creates its log files and the last level of its temp paths, but not the parent folders,
  // so these must exist before it starts.
  fs::create_directories(folder_ / "temp");
  fs::create_directories(folder_ / "logs");
}

NginxServer::~NginxServer() { Stop(); }

// Pieces are kept in the order added and written out unchecked; a syntax error in one shows up
// only when Start fails.
void NginxServer::AddLocation(const std::string& block) { locations_.push_back(block); }
void NginxServer::AddServerDirective(const std::string& text) { serverDirectives_.push_back(text); }
void NginxServer::AddHttpDirective(const std::string& text) { httpDirectives_.push_back(text); }
void NginxServer::AddMainBlock(const std::string& text) { mainBlocks_.push_back(text); }
// Nothing holds the port after this returns, so it is free only until some process binds it.
int NginxServer::ReservePort() { return FreeTcpPort(); }

void NginxServer::EnableGzip() {
  // The zero minimum length, "any" and "*" lift nginx's usual limits, so even tiny, proxied or
  // non-HTML responses are compressed when the client accepts gzip.
  AddServerDirective("gzip on; gzip_min_length 0; gzip_proxied any; gzip_types *;");
}

void NginxServer::EnableTls(const std::string& commonName,
                            const std::vector<std::string>& altNames) {
  tls_ = true;
  std::string alt;
  for (const std::string& name : altNames) alt += (alt.empty() ? "" : ",") + name;
  // An EC key: made in milliseconds, where RSA keys take a noticeable time.
  std::vector<std::string> argv = {"openssl",
                                   "req",
                                   "-x509",
                                   "-newkey",
                                   "ec",
                                   "-pkeyopt",
                                   "ec_paramgen_curve:prime256v1",
                                   "-nodes",
                                   "-keyout",
                                   (folder_ / "key.pem").string(),
                                   "-out",
                                   certificatePath().string(),
                                   "-days",
                                   "2",
                                   "-subj",
                                   "/CN=" + commonName};
  // An empty subjectAltName would be rejected by openssl, so the extension is left out when there
  // are no names.
  if (!alt.empty()) {
    argv.push_back("-addext");
    argv.push_back("subjectAltName=" + alt);
  }
  // The result is not looked at here; Start checks for the certificate file and reports the error.
  RunQuietly(argv);
}

// Reads port_ and tlsPort_, so the text is right only for the attempt whose ports were just
// chosen.
std::string NginxServer::Config() const {
  std::ostringstream c;
  std::string dir = folder_.string();
  // Main blocks come first because nginx accepts load_module only ahead of the blocks such as
  // events and http.
  for (const std::string& block : mainBlocks_) c << block << "\n";
  c << "daemon off;\nmaster_process on;\nworker_processes 1;\n";
  if (geteuid() == 0) c << "user root root;\n";
  c << "error_log " << dir << "/logs/error.log info;\n"
    << "pid " << dir << "/nginx.pid;\n"
    << "events { worker_connections 512; }\n"
    << "http {\n"
    << "  default_type application/octet-stream;\n"
    << "  types { text/html html; text/plain txt; application/json json; "
       "application/vnd.apple.mpegurl m3u8; video/mp2t ts; application/xml xml; }\n"
    << "  access_log " << dir << "/logs/access.log;\n"
    << "  client_body_temp_path " << dir << "/temp/body;\n"
    << "  proxy_temp_path " << dir << "/temp/proxy;\n"
    << "  fastcgi_temp_path " << dir << "/temp/fastcgi;\n"
    << "  uwsgi_temp_path " << dir << "/temp/uwsgi;\n"
    << "  scgi_temp_path " << dir << "/temp/scgi;\n"
    << "  sendfile on;\n  keepalive_timeout 30;\n";
  for (const std::string& text : httpDirectives_) c << "  " << text << "\n";
  // Used for both servers, so the plain and the TLS port get the same directives and locations and
  // serve the same content.
  auto server = [&](int port, bool tls) {
    c << "  server {\n    listen 127.0.0.1:" << port << (tls ? " ssl" : "") << ";\n"
      << "    server_name localhost;\n    root " << dir << "/www;\n";
    if (tls)
      c << "    ssl_certificate " << certificatePath().string() << ";\n"
        << "    ssl_certificate_key " << (folder_ / "key.pem").string() << ";\n";
    for (const std::string& text : serverDirectives_) c << "    " << text << "\n";
    for (const std::string& block : locations_) c << "    " << block << "\n";
    c << "  }\n";
  };
  server(port_, false);
  if (tls_) server(tlsPort_, true);
  c << "}\n";
  return c.str();
}

bool NginxServer::Start(std::string* error) {
  // Running "nginx -v" first tells a missing program apart from one that fails to start.
  if (RunQuietly({"nginx", "-v"}) != 0) {
    if (error) *error = "nginx is missing: install the Debian package 'nginx'";
    return false;
  }
  if (tls_ && !fs::exists(certificatePath())) {
    if (error) *error = "openssl could not make the test certificate (Debian package 'openssl')";
    return false;
  }
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    // Fresh ports for each attempt; the configuration below is rewritten to match.
    port_ = FreeTcpPort();
    tlsPort_ = tls_ ? FreeTcpPort() : 0;
    fs::path config = folder_ / "nginx.conf";
    {
      // The stream's scope ends before the spawn, which flushes and closes the file by the time
      // nginx reads it.
      std::ofstream out(config, std::ios::trunc);
      out << Config();
    }
    std::string stderrPath = (folder_ / "logs/stderr.log").string();
    // Appending keeps the output of earlier attempts for the error message at the end.
    int stderrFd = ::open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // "-e" sends messages from before the configuration is read to the same error log that Config
    // names.
    std::vector<std::string> argv = {"nginx",
                                     "-p",
                                     folder_.string() + "/",
                                     "-c",
                                     config.string(),
                                     "-e",
                                     (folder_ / "logs/error.log").string()};
    ChildStreams streams;
    streams.out = kNullStream;
    streams.err = stderrFd >= 0 ? stderrFd : kNullStream;
    pid_t pid = SpawnTiedChild(argv, streams);
    // The parent has no use for its copy once the child is started, and each attempt opens a new
    // one.
    if (stderrFd >= 0) ::close(stderrFd);
    if (pid < 0) {
      if (error) *error = "cannot start nginx";
      return false;
    }
    pid_ = pid;
    auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    bool up = false, exited = false;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      // Checked before the ports, so an nginx that exits at once, for example on a bad directive,
      // ends the wait early instead of using up the full timeout.
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited = true;
        // The child is reaped, so its pid must not be signalled or waited for again.
        pid_ = -1;
        break;
      }
      // Short port waits keep the loop coming back to the exit check. With TLS both ports have to
      // answer in the same round.
      if (WaitForTcpPort(port_, std::chrono::milliseconds(50)) &&
          (!tls_ || WaitForTcpPort(tlsPort_, std::chrono::milliseconds(50)))) {
        up = true;
        break;
      }
    }
    if (up) return true;
    // Ends an nginx that is running but never answered, so that no child is left over when the
    // next attempt overwrites pid_.
    if (!exited) Stop();
    // A port taken by someone else between the probe and nginx's bind: try new ports.
    if (ErrorLog().find("Address already in use") == std::string::npos) break;
  }
  // Joins both logs, since messages may reach stderr, the error log or both.
  if (error) *error = "nginx did not start: " + ErrorLog() + ReadAll(folder_ / "logs/stderr.log");
  return false;
}

void NginxServer::Stop() {
  // Lets Stop be called before Start or twice, as when the destructor follows an explicit call.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Gives nginx about five seconds, 500 rounds of 10 ms, to end on SIGTERM before it is killed.
  for (int i = 0; i < 500; ++i) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  // SIGKILL can't be ignored, so this blocking wait ends and leaves no zombie.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string NginxServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string NginxServer::TlsUrl(const std::string& path, const std::string& host) const {
  return "https://" + host + ":" + std::to_string(tlsPort_) + path;
}

std::string NginxServer::ErrorLog() const { return ReadAll(folder_ / "logs/error.log"); }

}  // namespace kvelo::test
