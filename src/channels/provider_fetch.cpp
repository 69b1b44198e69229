#include "channels/provider_fetch.h"

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "app/app_log.h"
#include "util/files.h"

namespace kvelo {
namespace {

namespace fs = std::filesystem;

std::atomic<int> runningFetches{0};
std::atomic<unsigned> fetchCounter{0};

// A name part no other fetch of this or another process uses at the same time.
std::string NextPartTag() {
  return std::to_string(::getpid()) + "-" + std::to_string(fetchCounter.fetch_add(1) + 1);
}

// The loaded directory's file becomes the provider lists file: a download is renamed into
// place, the preset file is copied.
void InstallListFile(const LoadedDirectory& loaded, const std::string& listFile) {
  if (loaded.file.empty()) return;
  std::error_code error;
  if (loaded.downloaded) {
    fs::rename(loaded.file, listFile, error);
    if (error) fs::remove(loaded.file, error);
  } else if (!WriteFileAtomic(listFile, ReadFileText(loaded.file, kMaxProviderFileBytes))) {
    AppLog::Write("provider list file not written");
  }
}

}  // namespace

struct ProviderFetch::State {
  std::atomic<bool> stop{false};  // tells the transfer to end; also set by the size limit
  std::mutex lock;
  // guarded by lock
  bool abandoned = false;
  bool finished = false;  // the completion ran (or is about to run under the lock)
};

namespace {

// Runs one fetch on a detached thread. The job owns its state reference and copies, and is
// destroyed on that thread before the running count drops, so a waiter that sees the count
// at 0 knows nothing of the fetch is left.
template <typename Work>
bool StartDetached(Work work) {
  auto job = std::make_unique<Work>(std::move(work));
  runningFetches.fetch_add(1);
  try {
    std::thread([job = std::move(job)]() mutable {
      (*job)();
      job.reset();
      runningFetches.fetch_sub(1);
    }).detach();
  } catch (const std::system_error&) {
    runningFetches.fetch_sub(1);
    AppLog::Write("provider fetch thread not started");
    return false;
  }
  return true;
}

}  // namespace

ProviderFetch::~ProviderFetch() { Abandon(); }

bool ProviderFetch::StartDirectory(ProviderSources sources, std::string directoryAddress,
                                   DirectoryDone done) {
  if (Busy()) return false;
  auto state = std::make_shared<State>();
  auto work = [state, sources = std::move(sources), address = std::move(directoryAddress),
               tag = NextPartTag(), done = std::move(done)] {
    LoadedDirectory loaded = LoadProviderList(sources, address, tag, state->stop);
    std::lock_guard lock(state->lock);
    if (state->abandoned) {
      std::error_code ignored;
      if (loaded.downloaded) fs::remove(loaded.file, ignored);
      return;
    }
    InstallListFile(loaded, sources.listFile);
    state->finished = true;
    done(std::move(loaded.directory));
  };
  if (!StartDetached(std::move(work))) return false;
  state_ = std::move(state);
  return true;
}

bool ProviderFetch::StartRecord(std::string url, RecordDone done) {
  if (Busy()) return false;
  auto state = std::make_shared<State>();
  auto work = [state, url = std::move(url), done = std::move(done)] {
    std::optional<std::string> record = DownloadProviderText(url, "", state->stop);
    std::optional<std::string> address;
    if (record) address = ChannelListAddressFromRecord(*record);
    std::lock_guard lock(state->lock);
    if (state->abandoned) return;
    state->finished = true;
    done(std::move(address));
  };
  if (!StartDetached(std::move(work))) return false;
  state_ = std::move(state);
  return true;
}

void ProviderFetch::Abandon() {
  if (!state_) return;
  state_->stop.store(true);
  std::lock_guard lock(state_->lock);
  state_->abandoned = true;
}

bool ProviderFetch::Busy() const {
  if (!state_) return false;
  std::lock_guard lock(state_->lock);
  return !state_->abandoned && !state_->finished;
}

int RunningProviderFetches() { return runningFetches.load(); }

}  // namespace kvelo
