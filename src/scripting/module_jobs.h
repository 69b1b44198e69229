#pragma once
// Module calls (and other work that may reach the script modules) off the user-interface
// thread: the work runs on a worker thread of its own, so that a module doing network work
// for seconds never freezes the windows, and its completion runs on the user-interface thread
// through UserInterface::Post.
//
// Threads: construct, Start, CallModules, WaitIdle and destroy on the user-interface thread.
// The work runs on its worker; the completion runs on the user-interface thread, and only
// while the object lives: a completion that comes after the destructor began is dropped. The
// destructor waits for running work (a module call ends within its time-out).
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvelo {

class ModuleHost;
class UserInterface;

// One CallModules call (see ModuleHost::CallModules).
struct ModuleCall {
  std::string action;
  std::string address;
  std::string param;
  bool stopAtFirst = true;
  bool concatenate = false;
};

// What the modules answered: the text (empty: no module answered) and the index of the
// answering module (-1 when none).
struct ModuleAnswer {
  std::string text;
  int index = -1;
};

class ModuleJobs {
 public:
  // ui must outlive the object.
  explicit ModuleJobs(UserInterface& ui);
  ~ModuleJobs();
  ModuleJobs(const ModuleJobs&) = delete;
  ModuleJobs& operator=(const ModuleJobs&) = delete;

  // Runs work on a new worker thread, then completion on the user-interface thread. Returns
  // at once. work must not touch user-interface state; it may call the module host and the
  // HTTP client.
  void Start(std::function<void()> work, std::function<void()> completion);

  // The module call as a job: host.CallModules runs on the worker, completion gets the answer
  // on the user-interface thread. host must outlive the object.
  void CallModules(ModuleHost& host, ModuleCall call,
                   std::function<void(const ModuleAnswer& answer)> completion);

  // Waits until every work started so far has ended (its completion may still be pending on
  // the user-interface thread). For tests and the shutdown.
  void WaitIdle();

 private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void JoinFinished();

  UserInterface& ui_;
  // Completions check it first: it expires when the destructor begins.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
  std::mutex workersLock_;
  std::vector<Worker> workers_;  // guarded by workersLock_
};

}  // namespace kvelo
