#pragma once
// The provider dialog's downloads on their own thread: the directory fetch (LoadProviderList)
// and the provider record fetch of OK. Either can be abandoned at any moment (Cancel, or the
// dialog closing) without waiting for the network.
//
// Lifetime and threads: each fetch runs on a detached thread that owns a shared state and
// copies of everything it reads, so it may outlive the ProviderFetch and the dialog that
// started it. It is detached rather than joined because a transfer notices the stop request
// only at its next progress check (up to about a second while the server sends nothing), and
// a closing dialog must not freeze for that long. The completion runs on the fetch thread
// under the state's lock and only while the fetch is not abandoned; Abandon takes that lock,
// so once Abandon returns the completion is neither running nor ever called. The completion
// must therefore be short and must not block (the dialog posts the result to its own thread)
// or call back into this object. RunningProviderFetches counts the threads still running,
// abandoned ones included, for a shutdown (or a test) that wants to wait for them.
//
// ProviderFetch itself belongs to one thread (the user-interface thread); it is not
// thread-safe. RunningProviderFetches is thread-safe.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "channels/provider_directory.h"

namespace kvelo {

class ProviderFetch {
 public:
  // Receives the loaded directory (no entries when nothing could be loaded).
  using DirectoryDone = std::function<void(ProviderDirectory directory)>;
  // Receives the channel-list address of the record, nullopt when it has none (or the
  // download failed).
  using RecordDone = std::function<void(std::optional<std::string> address)>;

  ProviderFetch() = default;
  ~ProviderFetch();  // abandons a running fetch
  ProviderFetch(const ProviderFetch&) = delete;
  ProviderFetch& operator=(const ProviderFetch&) = delete;

  // Starts LoadProviderList (attempts 1 and 2) for the directory address (empty: the preset
  // file or the built-in addresses). When it ends, not abandoned, the directory's file becomes
  // the provider lists file and done runs on the fetch thread. False (nothing started) while
  // another fetch runs or when no thread could be started.
  bool StartDirectory(ProviderSources sources, std::string directoryAddress, DirectoryDone done);
  // Fetches the provider record at url and takes its channel-list address
  // (ChannelListAddressFromRecord); done runs on the fetch thread. False as above.
  bool StartRecord(std::string url, RecordDone done);

  // Stops the running fetch: its transfer is told to stop, its result is dropped, a
  // directory it downloaded is deleted, and its completion is never called after this
  // returns. Does nothing when no fetch runs.
  void Abandon();
  // A fetch was started and has not delivered its result (nor been abandoned).
  bool Busy() const;

 private:
  struct State;
  std::shared_ptr<State> state_;  // of the latest fetch; null before the first
};

// Number of fetch threads still running in the process (abandoned ones included).
// Thread-safe.
int RunningProviderFetches();

}  // namespace kvelo
