// Endpoints over Unix-domain stream sockets in the private meeting folder.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/ipc_endpoint.h"
#include "platform/runtime_folder.h"
#include "util/files.h"
#include "util/unique_fd.h"

namespace kvelo {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::uint32_t kMagic = 0x4B56454C;  // "KVEL"
constexpr std::size_t kRequestSize = 24;      // magic, kind, param, param2
constexpr std::size_t kReplyHeaderSize = 16;  // magic, text length, result
// How long the server waits for a connected client to send its message or take the reply,
// so that a client that connects and then stalls cannot block the endpoint for long.
constexpr int kServerIoTimeoutMs = 2000;
constexpr const char* kSocketSuffix = ".sock";

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

bool FillAddress(const fs::path& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string& text = path.native();
  if (text.empty() || text.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, text.data(), text.size());
  return true;
}

int MillisecondsLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::int64_t>(0, left.count()));
}

// Waits until fd is ready for the events or the deadline passes.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd entry{fd, events, 0};
    int rc = ::poll(&entry, 1, MillisecondsLeft(deadline));
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool ReadFull(int fd, char* buffer, std::size_t size, Clock::time_point deadline) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::recv(fd, buffer + done, size - done, MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!WaitFor(fd, POLLIN, deadline)) return false;
  }
  return true;
}

bool WriteFull(int fd, const char* buffer, std::size_t size, Clock::time_point deadline) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::send(fd, buffer + done, size - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!WaitFor(fd, POLLOUT, deadline)) return false;
  }
  return true;
}

template <typename T>
void Put(char* at, T value) {
  std::memcpy(at, &value, sizeof value);
}
template <typename T>
T Get(const char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Credentials of the process at the other end of a connected socket.
bool PeerCredentials(int fd, ucred& credentials) {
  socklen_t length = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0;
}

enum class ConnectResult { kConnected, kNoListener, kFailed };

// Connects a non-blocking socket to the endpoint, retrying while its queue is full, until
// the deadline. The socket stays non-blocking.
ConnectResult Connect(const fs::path& endpoint, Clock::time_point deadline, UniqueFd& socketFd) {
  sockaddr_un address;
  if (!FillAddress(endpoint, address)) return ConnectResult::kFailed;
  for (;;) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return ConnectResult::kFailed;
    if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      socketFd.reset(fd.release());
      return ConnectResult::kConnected;
    }
    if (errno == ECONNREFUSED || errno == ENOENT || errno == ENOTSOCK)
      return ConnectResult::kNoListener;
    if (errno != EAGAIN && errno != EINTR) return ConnectResult::kFailed;
    // The listener's queue is full: the server is busy (or hung). Try again shortly.
    if (MillisecondsLeft(deadline) <= 0) return ConnectResult::kFailed;
    ::usleep(5000);
  }
}

// True when a process of this user listens on the endpoint. A listener whose queue is full
// (busy or hung) still counts: the window exists even when it does not respond.
bool Probe(const fs::path& endpoint) {
  sockaddr_un address;
  if (!FillAddress(endpoint, address)) return false;
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (fd.get() < 0) return false;
  if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
    ucred credentials{};
    return PeerCredentials(fd.get(), credentials) && credentials.uid == ::geteuid();
  }
  if (errno != EAGAIN) return false;
  struct stat info {};
  return ::lstat(endpoint.c_str(), &info) == 0 && info.st_uid == ::geteuid();
}

}  // namespace

fs::path EndpointPath(std::string_view endpointName) {
  if (endpointName.empty() || endpointName.find('/') != std::string_view::npos) return {};
  fs::path folder = IpcRuntimeFolder();
  if (folder.empty()) return {};
  fs::path path = folder / (std::string(endpointName) + kSocketSuffix);
  sockaddr_un address;
  if (!FillAddress(path, address)) return {};
  return path;
}

EndpointServer::~EndpointServer() { Stop(); }

bool EndpointServer::Listen(std::string_view endpointName, Handler handler, std::string* error) {
  if (Listening()) {
    SetError(error, "this endpoint object already listens");
    return false;
  }
  std::string folderError;
  fs::path folder = IpcRuntimeFolder(&folderError);
  if (folder.empty()) {
    SetError(error, folderError);
    return false;
  }
  fs::path path = EndpointPath(endpointName);
  if (path.empty()) {
    SetError(error, "the endpoint name '" + std::string(endpointName) +
                        "' does not give a usable socket path below " + folder.string());
    return false;
  }
  sockaddr_un address;
  FillAddress(path, address);

  UniqueFd listenFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (listenFd.get() < 0) {
    SetError(error, std::string("cannot create a socket: ") + std::strerror(errno));
    return false;
  }
  {
    // Replacing a stale socket file is "look, unlink, bind": the folder lock keeps two
    // processes from doing it at once and removing each other's fresh socket.
    UniqueFd folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() >= 0) ::flock(folderFd.get(), LOCK_EX);
    int rc = ::bind(listenFd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (rc != 0 && errno == EADDRINUSE) {
      if (Probe(path)) {
        SetError(error, "another process listens on " + path.string());
        return false;
      }
      // Only a stale socket is replaced; anything else of that name is not ours to delete.
      struct stat stale {};
      if (::lstat(path.c_str(), &stale) != 0 || !S_ISSOCK(stale.st_mode)) {
        SetError(error, path.string() + " is in the way and is not a socket");
        return false;
      }
      ::unlink(path.c_str());
      rc = ::bind(listenFd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (rc != 0) {
      SetError(error, "cannot bind " + path.string() + ": " + std::strerror(errno));
      return false;
    }
  }
  struct stat fileInfo {};
  if (::lstat(path.c_str(), &fileInfo) == 0) {
    fileDevice_ = fileInfo.st_dev;
    fileInode_ = fileInfo.st_ino;
  }
  if (::listen(listenFd.get(), 16) != 0) {
    SetError(error, "cannot listen on " + path.string() + ": " + std::strerror(errno));
    ::unlink(path.c_str());
    return false;
  }
  UniqueFd wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (wakeFd.get() < 0) {
    SetError(error, std::string("cannot create an eventfd: ") + std::strerror(errno));
    ::unlink(path.c_str());
    return false;
  }
  path_ = path;
  handler_ = std::move(handler);
  listenFd_ = listenFd.release();
  wakeFd_ = wakeFd.release();
  stopping_ = false;
  worker_ = std::thread([this] { Run(); });
  return true;
}

void EndpointServer::Stop() {
  if (!worker_.joinable()) return;
  stopping_ = true;
  std::uint64_t one = 1;
  ssize_t written = ::write(wakeFd_, &one, sizeof one);
  (void)written;
  worker_.join();
  // Remove the socket file only while it is still ours (a successor may have replaced a
  // file it took for stale; never delete its endpoint).
  struct stat fileInfo {};
  if (::lstat(path_.c_str(), &fileInfo) == 0 && fileInfo.st_dev == fileDevice_ &&
      fileInfo.st_ino == fileInode_) {
    ::unlink(path_.c_str());
  }
  ::close(listenFd_);
  ::close(wakeFd_);
  listenFd_ = wakeFd_ = -1;
  handler_ = nullptr;
}

void EndpointServer::Run() {
  while (!stopping_) {
    pollfd entries[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int rc = ::poll(entries, 2, -1);
    if (rc < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (entries[1].revents) break;
    if (!(entries[0].revents & POLLIN)) continue;
    UniqueFd connection(::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
    if (connection.get() < 0) continue;
    Serve(connection.get());
  }
}

void EndpointServer::Serve(int connection) {
  // Only the same user may drive the program: a connection from another user id is
  // dropped before anything is read.
  ucred credentials{};
  if (!PeerCredentials(connection, credentials) || credentials.uid != ::geteuid()) return;
  auto deadline = Clock::now() + std::chrono::milliseconds(kServerIoTimeoutMs);
  char request[kRequestSize];
  if (!ReadFull(connection, request, sizeof request, deadline)) return;  // probe or stall
  if (Get<std::uint32_t>(request) != kMagic) return;
  IpcMessage message;
  message.kind = static_cast<IpcMessageKind>(Get<std::uint32_t>(request + 4));
  message.param = Get<std::int64_t>(request + 8);
  message.param2 = Get<std::int64_t>(request + 16);
  message.senderPid = credentials.pid;
  std::optional<IpcReply> reply = handler_ ? handler_(message) : std::nullopt;
  if (!reply) return;
  std::size_t textSize = std::min(reply->text.size(), kMaxReplyText);
  std::string bytes(kReplyHeaderSize + textSize, '\0');
  Put<std::uint32_t>(bytes.data(), kMagic);
  Put<std::uint32_t>(bytes.data() + 4, static_cast<std::uint32_t>(textSize));
  Put<std::int64_t>(bytes.data() + 8, reply->result);
  std::memcpy(bytes.data() + kReplyHeaderSize, reply->text.data(), textSize);
  deadline = Clock::now() + std::chrono::milliseconds(kServerIoTimeoutMs);
  WriteFull(connection, bytes.data(), bytes.size(), deadline);
}

std::optional<fs::path> FindEndpoint(std::string_view endpointName) {
  fs::path path = EndpointPath(endpointName);
  if (path.empty() || !Probe(path)) return std::nullopt;
  return path;
}

std::vector<fs::path> FindEndpoints(std::string_view namePrefix) {
  std::vector<fs::path> found;
  fs::path folder = IpcRuntimeFolder();
  if (folder.empty()) return found;
  for (const auto& entry : FolderEntries(folder)) {
    std::string name = entry.path().filename().string();
    std::string_view suffix = kSocketSuffix;
    if (name.size() <= suffix.size() || !name.starts_with(namePrefix) || !name.ends_with(suffix))
      continue;
    if (Probe(entry.path())) found.push_back(entry.path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::optional<IpcReply> SendEndpointMessage(const fs::path& endpoint, const IpcMessage& message,
                                            int timeoutMs) {
  auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  UniqueFd fd;
  if (Connect(endpoint, deadline, fd) != ConnectResult::kConnected) return std::nullopt;
  // The meeting folder is private, but check the listener too: never hand a message to a
  // process of another user.
  ucred credentials{};
  if (!PeerCredentials(fd.get(), credentials) || credentials.uid != ::geteuid())
    return std::nullopt;
  char request[kRequestSize];
  Put<std::uint32_t>(request, kMagic);
  Put<std::uint32_t>(request + 4, static_cast<std::uint32_t>(message.kind));
  Put<std::int64_t>(request + 8, message.param);
  Put<std::int64_t>(request + 16, message.param2);
  if (!WriteFull(fd.get(), request, sizeof request, deadline)) return std::nullopt;
  char header[kReplyHeaderSize];
  if (!ReadFull(fd.get(), header, sizeof header, deadline)) return std::nullopt;
  if (Get<std::uint32_t>(header) != kMagic) return std::nullopt;
  std::uint32_t textSize = Get<std::uint32_t>(header + 4);
  if (textSize > kMaxReplyText) return std::nullopt;
  IpcReply reply;
  reply.result = Get<std::int64_t>(header + 8);
  reply.text.resize(textSize);
  if (textSize > 0 && !ReadFull(fd.get(), reply.text.data(), textSize, deadline))
    return std::nullopt;
  reply.serverPid = credentials.pid;
  return reply;
}

}  // namespace kvelo
