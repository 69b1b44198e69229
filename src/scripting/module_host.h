#pragma once
// What the rest of the system asks of the script modules. The module host (scripting/)
// implements it; until modules are loaded, NoModules answers nothing.
// Implementations are thread-safe: calls come from worker threads (the play thread, the guide
// update thread, the jobs of scripting/module_jobs.h) and may run side by side. A call may
// take seconds (a module doing network work), so the user-interface thread does not call
// CallModules or EvaluateScript itself: it starts a ModuleJobs job and gets the answer in the
// job's completion. (Start-up "init" and shutdown "quit", which the start-up and shutdown
// order places, are the exceptions; the channel-list loader's "getlist" still runs on the
// user-interface thread until the loader moves to a job.)
#include <string>

namespace kvelo {

class ModuleHost {
 public:
  virtual ~ModuleHost() = default;
  // Asks the modules for an action ("init", "auth", "getlist", "getmrl", "gettvg", "quit") on an
  // address. outIndex, when given, receives the index of the answering module (-1 when none).
  // With stopAtFirst the first non-empty answer wins; with concatenate the answers are joined.
  // An empty text means no module answered.
  virtual std::string CallModules(const std::string& action, const std::string& address,
                                  const std::string& param, int* outIndex, bool stopAtFirst,
                                  bool concatenate) = 0;
  // Evaluates a script snippet (a "javascript:" address without its prefix) and gives its value
  // as text; with asPlaylist the value is turned into an M3U text first. Empty on failure.
  virtual std::string EvaluateScript(const std::string& code, bool asPlaylist) = 0;
  // Hands the source of a script embedded in a channel list to the playlist module slot.
  virtual void SetPlaylistScript(const std::string& source) = 0;
};

// The host used while no module is loaded: every call answers nothing.
class NoModules final : public ModuleHost {
 public:
  std::string CallModules(const std::string&, const std::string&, const std::string&, int* outIndex,
                          bool, bool) override {
    if (outIndex) *outIndex = -1;
    return {};
  }
  std::string EvaluateScript(const std::string&, bool) override { return {}; }
  void SetPlaylistScript(const std::string&) override {}
};

}  // namespace kvelo
