#include "channels/channel_settings_store.h"

#include "app/profile.h"
#include "channels/channel.h"
#include "channels/channel_settings.h"
#include "util/case_map.h"
#include "util/files.h"
#include "util/ini_file.h"
#include "util/text.h"

namespace kvelo {
namespace {
constexpr std::string_view kSectionBase = "Settings_MRLs";

std::string MapKey(std::string_view key) { return LowerCase(EscapeIniKey(key)); }
}  // namespace

ChannelSettingsStore::ChannelSettingsStore()
    : file_(FilePath(AppFile::kUserSettings)), section_(SectionName(Profile().profileName)) {}

ChannelSettingsStore::ChannelSettingsStore(std::string file, std::string section)
    : file_(std::move(file)), section_(std::move(section)) {}

std::string ChannelSettingsStore::SectionName(std::string_view profileName) {
  std::string name(kSectionBase);
  if (!profileName.empty()) {
    name += '_';
    name += profileName;
  }
  return name;
}

void ChannelSettingsStore::Load() {
  values_.clear();
  for (auto& [key, value] : IniReadSection(file_, section_))
    values_.emplace(LowerCase(key), std::move(value));
}

std::string ChannelSettingsStore::Read(std::string_view key, std::string_view def) const {
  auto found = values_.find(MapKey(key));
  return found == values_.end() ? std::string(def) : found->second;
}

std::string ChannelSettingsStore::ReadChannelSetting(std::string_view key,
                                                     std::string_view def) const {
  return IniReadText(file_, section_, key, def);
}

bool ChannelSettingsStore::WriteChannelSetting(std::string_view key, std::string_view value) {
  values_[MapKey(key)] = std::string(value);
  return IniWriteText(file_, section_, key, value);
}

bool ChannelSettingsStore::EraseChannelSettings() {
  values_.clear();
  return IniEraseSection(file_, section_);
}

bool ChannelSettingsStore::WriteBack(const ChannelList& list, bool withHashes,
                                     bool eraseWhenLarge) {
  IniValues values;
  values.reserve((list.HighIndex + 1) * (withHashes ? 2 : 1));
  for (int i = 0; i <= list.HighIndex; ++i) {
    const Channel& channel = list[i];
    const std::string key = ChannelKey(list, i);
    std::string value = (channel.Settings != channel.PlaylistSettings || i == 0)
                            ? channel.Settings
                            : std::string(kStoredAsPlaylist);
    values.emplace_back(key, std::move(value));
    if (withHashes && i >= 1 && static_cast<size_t>(i) < list.AttrHash.size())
      values.emplace_back(ChannelHashKey(key), list.AttrHash[i]);
  }
  const bool erase = eraseWhenLarge && list.HighIndex >= kEraseMinChannels &&
                     FileSize64(file_) > kEraseSectionAboveBytes;
  const bool ok = erase ? IniReplaceSection(file_, section_, values)
                        : IniWriteSection(file_, section_, values);
  if (ok) {
    if (erase) values_.clear();
    for (auto& [key, value] : values) values_[MapKey(key)] = value;
  }
  return ok;
}

}  // namespace kvelo
