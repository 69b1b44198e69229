#pragma once
// A loader wired to a scratch folder: its own cache file, settings file and log, a recording
// user interface and a module host that answers what a test tells it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_log.h"
#include "channels/channel.h"
#include "channels/channel_settings_store.h"
#include "channels/playlist_loader.h"
#include "scripting/module_host.h"
#include "support/fake_user_interface.h"
#include "support/test_support.h"
#include "util/ini_file.h"

namespace kvelo::test {

// Answers "getlist" and script evaluations with fixed texts and records the embedded
// script sources handed to it.
class ScriptedModules final : public ModuleHost {
 public:
  std::string getListAnswer;
  std::string scriptAnswer;
  std::vector<std::string> playlistScripts;
  std::vector<std::string> evaluated;
  std::string CallModules(const std::string& action, const std::string&, const std::string&,
                          int* outIndex, bool, bool) override {
    if (outIndex) *outIndex = -1;
    return action == "getlist" ? getListAnswer : std::string();
  }
  std::string EvaluateScript(const std::string& code, bool) override {
    evaluated.push_back(code);
    return scriptAnswer;
  }
  void SetPlaylistScript(const std::string& source) override { playlistScripts.push_back(source); }
};

class LoaderTest : public ::testing::Test {
 protected:
  LoaderTest() {
    WriteFile(dir_ / "test.log", "");
    AppLog::Open(dir_ / "test.log");
    Reset();
  }

  // A fresh list and loader (as after a restart of the program), same files.
  void Reset() {
    list_ = std::make_unique<ChannelList>();
    loader_ = std::make_unique<PlaylistLoader>(*list_, ui_, modules_);
    loader_->SetCacheFile(CacheFile());
    loader_->SetSettingsFile(SettingsFile());
  }

  std::string CacheFile() const { return (dir_ / "cache.m3u").string(); }
  std::string SettingsFile() const { return (dir_ / "user.ini").string(); }
  std::string ListFile(const std::string& name = "list.m3u") const {
    return (dir_ / name).string();
  }
  // Writes a list file and makes it the playlist address.
  void UseList(const std::string& text, const std::string& name = "list.m3u") {
    WriteFile(ListFile(name), text);
    loader_->Options().playlistAddress = ListFile(name);
  }
  std::string Stored(const std::string& key) const {
    return IniReadText(SettingsFile(), "Settings_MRLs", key, "<none>");
  }
  std::string Log() const { return ReadFile(dir_ / "test.log"); }
  int CountInLog(const std::string& what) const {
    const std::string log = Log();
    int count = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++count;
    return count;
  }
  // The shutdown's write-back of the settings the user changed.
  void SaveSettings() {
    ChannelSettingsStore store(SettingsStore(SettingsFile(), "", ""));
    store.WriteBack(*list_, false);
  }

  ScratchDir dir_{"loader"};
  FakeUserInterface ui_;
  ScriptedModules modules_;
  std::unique_ptr<ChannelList> list_;
  std::unique_ptr<PlaylistLoader> loader_;
};

}  // namespace kvelo::test
