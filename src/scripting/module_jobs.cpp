/*
 * Runs each job on a thread of its own and posts its completion to the user-interface thread.
 * Start keeps every thread beside a done flag; the next Start lets JoinFinished reap those whose
 * flag is set, and WaitIdle joins the rest. CallModules is a Start job whose two halves share one
 * heap-held answer.
 */
#include "scripting/module_jobs.h"

#include <atomic>

#include "app/user_interface.h"
#include "scripting/module_host.h"

namespace kvelo {

ModuleJobs::ModuleJobs(UserInterface& ui) : ui_(ui) {}

ModuleJobs::~ModuleJobs() {
  // Completions still queued on the user-interface thread see the token expired; the
  // destructor runs on that thread, so none of them is running now.
  alive_.reset();
  WaitIdle();
}

void ModuleJobs::Start(std::function<void()> work, std::function<void()> completion) {
  JoinFinished();
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::weak_ptr<const bool> alive = alive_;
  UserInterface* ui = &ui_;
  std::lock_guard lock(workersLock_);
  workers_.push_back(
      {std::thread([ui, alive, done, work = std::move(work), completion = std::move(completion)] {
         if (work) work();
         if (completion) {
           // Captures the token and the completion but not this, so the posted function can still
           // run once the object is gone.
           ui->Post([alive, completion] {
             if (!alive.expired()) completion();
           });
         }
         *done = true;
       }),
       done});
}

void ModuleJobs::CallModules(ModuleHost& host, ModuleCall call,
                             std::function<void(const ModuleAnswer& answer)> completion) {
  auto answer = std::make_shared<ModuleAnswer>();
  Start(
      [&host, call = std::move(call), answer] {
        answer->text = host.CallModules(call.action, call.address, call.param, &answer->index,
                                        call.stopAtFirst, call.concatenate);
      },
      [answer, completion = std::move(completion)] {
        if (completion) completion(*answer);
      });
}

void ModuleJobs::JoinFinished() {
  std::lock_guard lock(workersLock_);
  std::erase_if(workers_, [](Worker& worker) {
    // The flag is the worker's last statement, so the join below hardly waits.
    if (!*worker.done) return false;
    worker.thread.join();
    return true;
  });
}

void ModuleJobs::WaitIdle() {
  std::vector<Worker> running;
  {
    // Takes the list out under the lock and joins after releasing it, so a long job never holds
    // the lock.
    std::lock_guard lock(workersLock_);
    running.swap(workers_);
  }
  for (Worker& worker : running) worker.thread.join();
}

}  // namespace kvelo
