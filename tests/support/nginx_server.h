#pragma once
// A real nginx started by a test (or a benchmark) on free loopback ports, with its own
// configuration, prefix, document root and logs in a folder the caller gives. Plain HTTP
// always; TLS with a self-signed certificate made by openssl on request; extra locations,
// directives and top-level blocks (for example an RTMP block) as configuration text.
// Not thread-safe; one object per server. Uses no test framework, so benchmarks can use it.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace kvelo::test {

// A TCP port on 127.0.0.1 that was free a moment ago (bound to port 0 and read back).
int FreeTcpPort();
// True once a connection to 127.0.0.1:port succeeds within the time given.
bool WaitForTcpPort(int port, std::chrono::milliseconds timeout);

class NginxServer {
 public:
  // folder: an existing scratch folder the server owns (config, docroot "www", logs).
  explicit NginxServer(std::filesystem::path folder);
  ~NginxServer();  // stops the server
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // Configuration, before Start. Texts are nginx configuration, used as given.
  // A location block ("location /x { ... }") for the plain and the TLS server.
  void AddLocation(const std::string& block);
  // A directive for both servers ("gzip on;", "limit_rate 64k;").
  void AddServerDirective(const std::string& text);
  // A directive of the http block.
  void AddHttpDirective(const std::string& text);
  // Text at the top level of the configuration ("load_module ...;", "rtmp { ... }"). Ports it
  // needs come from ReservePort.
  void AddMainBlock(const std::string& text);
  // A TLS server on its own port with a self-signed certificate for commonName (also valid
  // for the names in altNames, "DNS:x" or "IP:y" entries), made with openssl.
  void EnableTls(const std::string& commonName = "localhost",
                 const std::vector<std::string>& altNames = {"DNS:localhost", "IP:127.0.0.1"});
  // gzip for every type, from the first byte.
  void EnableGzip();
  // A free port for the caller's own blocks.
  int ReservePort();

  // Writes the configuration, starts nginx and waits until its ports answer. Retries with
  // new ports when another process took one meanwhile. False (with the reason in error) when
  // nginx is missing or does not come up.
  bool Start(std::string* error = nullptr);
  void Stop();
  bool Running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  int port() const { return port_; }
  int tlsPort() const { return tlsPort_; }
  const std::filesystem::path& folder() const { return folder_; }
  // Files here are served at "/".
  std::filesystem::path docroot() const { return folder_ / "www"; }
  std::filesystem::path certificatePath() const { return folder_ / "cert.pem"; }
  // "http://127.0.0.1:PORT" + path; the TLS form uses the host given (the certificate names
  // localhost and 127.0.0.1).
  std::string Url(const std::string& path) const;
  std::string TlsUrl(const std::string& path, const std::string& host = "localhost") const;
  // The server's error log, for failure messages.
  std::string ErrorLog() const;

 private:
  std::string Config() const;

  std::filesystem::path folder_;
  std::vector<std::string> locations_, serverDirectives_, httpDirectives_, mainBlocks_;
  bool tls_ = false;
  int port_ = 0;
  int tlsPort_ = 0;
  pid_t pid_ = -1;
};

}  // namespace kvelo::test
