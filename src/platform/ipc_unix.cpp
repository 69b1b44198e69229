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

constexpr const char* kSocketSuffix = ".sock";
// Connections accepted in one go before the acceptor looks at the ones it reads.
constexpr int kAcceptBurst = 16;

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
  if (::listen(listenFd.get(), static_cast<int>(kMaxConnections)) != 0) {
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
  workersStop_ = false;
  for (int i = 0; i < kWorkerThreads; ++i) workers_.emplace_back([this] { Work(); });
  acceptor_ = std::thread([this] { AcceptAndRead(); });
  return true;
}

void EndpointServer::Stop() {
  if (!acceptor_.joinable()) return;
  stopping_ = true;
  std::uint64_t one = 1;
  ssize_t written = ::write(wakeFd_, &one, sizeof one);
  (void)written;
  acceptor_.join();
  {
    std::lock_guard lock(jobsLock_);
    workersStop_ = true;
  }
  jobsWake_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  workers_.clear();
  for (Job& job : jobs_) ::close(job.connection);
  jobs_.clear();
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

namespace {

// A connection whose message is still being read.
struct Incoming {
  int fd = -1;
  pid_t peer = 0;
  std::string bytes;
  Clock::time_point deadline;
};

// Sends a short reply on a socket that has just been read from: it fits the empty send
// buffer, so a non-blocking send either takes it whole or the client is gone.
void SendShortReply(int fd, IpcReplyStatus status) {
  IpcReply reply;
  reply.status = status;
  std::string bytes = EncodeReply(reply);
  ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
  (void)sent;
}

// Reads what the connection has to give, up to the message's end. Returns the decoder's
// verdict; kNeedMore while the client is still sending.
WireStatus ReadSome(Incoming& incoming, bool& closed) {
  for (;;) {
    DecodedRequest decoded = DecodeRequest(incoming.bytes);
    if (decoded.status != WireStatus::kNeedMore) return decoded.status;
    const std::size_t have = incoming.bytes.size();
    incoming.bytes.resize(decoded.needed);
    ssize_t n =
        ::recv(incoming.fd, incoming.bytes.data() + have, decoded.needed - have, MSG_DONTWAIT);
    if (n > 0) {
      incoming.bytes.resize(have + static_cast<std::size_t>(n));
      continue;
    }
    incoming.bytes.resize(have);
    if (n < 0 && errno == EINTR) continue;
    closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
    return WireStatus::kNeedMore;
  }
}

}  // namespace

void EndpointServer::AcceptAndRead() {
  std::vector<Incoming> incoming;
  std::vector<pollfd> entries;
  while (!stopping_) {
    entries.clear();
    entries.push_back({wakeFd_, POLLIN, 0});
    entries.push_back({listenFd_, POLLIN, 0});
    auto soonest = Clock::time_point::max();
    for (const Incoming& each : incoming) {
      entries.push_back({each.fd, POLLIN, 0});
      soonest = std::min(soonest, each.deadline);
    }
    int timeout = soonest == Clock::time_point::max() ? -1 : MillisecondsLeft(soonest) + 1;
    int rc = ::poll(entries.data(), entries.size(), timeout);
    if (rc < 0 && errno != EINTR) break;
    if (rc > 0 && entries[0].revents) break;

    // Read first, then accept: the entries match the connections known before this round.
    std::vector<Incoming> still;
    still.reserve(incoming.size());
    const auto now = Clock::now();
    for (std::size_t i = 0; i < incoming.size(); ++i) {
      Incoming& each = incoming[i];
      WireStatus status = WireStatus::kNeedMore;
      bool closed = false;
      if (rc > 0 && entries[i + 2].revents) status = ReadSome(each, closed);
      if (status == WireStatus::kComplete) {
        DecodedRequest decoded = DecodeRequest(each.bytes);
        decoded.message.senderPid = each.peer;
        Enqueue(each.fd, std::move(decoded.message));
        continue;
      }
      if (status == WireStatus::kTooLarge) SendShortReply(each.fd, IpcReplyStatus::kRefused);
      // Invalid bytes, a client that went away, or one that stalled past its time.
      if (status != WireStatus::kNeedMore || closed || now >= each.deadline) {
        ::close(each.fd);
        continue;
      }
      still.push_back(std::move(each));
    }
    incoming.swap(still);

    if (rc <= 0 || !(entries[1].revents & POLLIN)) continue;
    for (int burst = 0; burst < kAcceptBurst; ++burst) {
      int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) break;
      // Only the same user may drive the program: a connection from another user id is
      // dropped before anything is read.
      ucred credentials{};
      if (!PeerCredentials(fd, credentials) || credentials.uid != ::geteuid() ||
          incoming.size() >= kMaxConnections) {
        ::close(fd);
        continue;
      }
      incoming.push_back(
          {fd, credentials.pid, {}, Clock::now() + std::chrono::milliseconds(kReadTimeoutMs)});
    }
  }
  for (Incoming& each : incoming) ::close(each.fd);
}

void EndpointServer::Enqueue(int connection, IpcMessage message) {
  {
    std::lock_guard lock(jobsLock_);
    if (jobs_.size() < kMaxQueued) {
      jobs_.push_back({connection, std::move(message)});
      jobsWake_.notify_one();
      return;
    }
  }
  SendShortReply(connection, IpcReplyStatus::kBusy);
  ::close(connection);
}

void EndpointServer::Work() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(jobsLock_);
      jobsWake_.wait(lock, [this] { return workersStop_ || !jobs_.empty(); });
      if (workersStop_) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    Serve(job);
    ::close(job.connection);
  }
}

void EndpointServer::Serve(const Job& job) {
  std::optional<IpcReply> reply = handler_ ? handler_(job.message) : std::nullopt;
  if (!reply) return;
  std::string bytes = EncodeReply(*reply);
  auto deadline = Clock::now() + std::chrono::milliseconds(kWriteTimeoutMs);
  WriteFull(job.connection, bytes.data(), bytes.size(), deadline);
}

std::optional<fs::path> FindEndpoint(std::string_view endpointName) {
  fs::path path = EndpointPath(endpointName);
  if (path.empty() || !Probe(path)) return std::nullopt;
  return path;
}

bool EndpointLive(const fs::path& endpoint) { return Probe(endpoint); }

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
  std::optional<std::string> request = EncodeRequest(message);
  if (!request) return std::nullopt;
  auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  UniqueFd fd;
  if (Connect(endpoint, deadline, fd) != ConnectResult::kConnected) return std::nullopt;
  // The meeting folder is private, but check the listener too: never hand a message to a
  // process of another user.
  ucred credentials{};
  if (!PeerCredentials(fd.get(), credentials) || credentials.uid != ::geteuid())
    return std::nullopt;
  if (!WriteFull(fd.get(), request->data(), request->size(), deadline)) return std::nullopt;
  std::string bytes(kReplyHeaderSize, '\0');
  if (!ReadFull(fd.get(), bytes.data(), bytes.size(), deadline)) return std::nullopt;
  DecodedReply decoded = DecodeReply(bytes);
  if (decoded.status == WireStatus::kNeedMore) {
    const std::size_t have = bytes.size();
    bytes.resize(decoded.needed);
    if (!ReadFull(fd.get(), bytes.data() + have, decoded.needed - have, deadline))
      return std::nullopt;
    decoded = DecodeReply(bytes);
  }
  if (decoded.status != WireStatus::kComplete) return std::nullopt;
  IpcReply reply = std::move(decoded.reply);
  reply.serverPid = credentials.pid;
  return reply;
}

}  // namespace kvelo
