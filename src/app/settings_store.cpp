/*
 * Keeps settings in one section of a user file, with an optional provider file as a second source,
 * and channel settings in a further section of the user file. Reads that bring their own default
 * and source end in ReadFrom. Reads that name just a key find its table row and end in ReadRow,
 * which takes source, prefix, default and limits from that row. Writes gather in WriteMany or
 * WriteChannelSettings. The object caches no values, so nothing has to be flushed or reloaded
 * between a write and the next read.
 */
#include "app/settings_store.h"

#include "app/profile.h"
#include "util/numbers.h"

namespace kvelo {
namespace {

// An optionally signed run of decimal digits and nothing else.
bool IsInteger(std::string_view text) {
  size_t start = (!text.empty() && (text[0] == '+' || text[0] == '-')) ? 1 : 0;
  // Catches both empty text (0 == 0) and a lone sign: for "-" start is 1 and so is the size.
  if (start == text.size()) return false;
  for (size_t i = start; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

}  // namespace

// Leaves providerFile_ empty, because ProviderFile() asks for the path anew when the store is
// bound to the profile. The user file name and profile name are fixed here, so Profile() must
// already be filled in.
SettingsStore::SettingsStore()
    : boundToProfile_(true),
      userFile_(FilePathNoCreate(AppFile::kUserSettings)),
      profileName_(Profile().profileName) {}

SettingsStore::SettingsStore(std::string userFile, std::string providerFile,
                             std::string profileName)
    : userFile_(std::move(userFile)),
      providerFile_(std::move(providerFile)),
      profileName_(std::move(profileName)) {}

std::string SettingsStore::UserFile() const { return userFile_; }

std::string SettingsStore::ProviderFile() const {
  return boundToProfile_ ? FilePathNoCreate(AppFile::kProviderPreset) : providerFile_;
}

// For the two-level sources the provider's answer becomes the default of the user lookup. With
// default "0", provider "1" and no user entry the result is "1"; a user entry "0" wins over both.
// The last two sources are read alike here, since the store cannot know whether a module has set a
// value.
std::string SettingsStore::ReadFrom(std::string_view key, std::string_view defaultValue,
                                    SettingSource source) const {
  switch (source) {
    case SettingSource::kUser:
      return IniReadText(userFile_, kSettingsSection, key, defaultValue);
    case SettingSource::kProvider: {
      std::string provider = ProviderFile();
      if (provider.empty()) return std::string(defaultValue);
      return IniReadText(provider, kSettingsSection, key, defaultValue);
    }
    case SettingSource::kProviderThenUser:
    case SettingSource::kUserOrProviderUntilModule: {
      std::string fromProvider = ReadFrom(key, defaultValue, SettingSource::kProvider);
      return IniReadText(userFile_, kSettingsSection, key, fromProvider);
    }
  }
  return std::string(defaultValue);
}

std::string SettingsStore::ReadText(std::string_view key, std::string_view defaultValue,
                                    SettingSource source) const {
  return ReadFrom(key, defaultValue, source);
}

int SettingsStore::ReadInt(std::string_view key, int defaultValue, SettingSource source) const {
  // The default travels as text through the same lookup and is parsed back, 5 to "5" to 5. It
  // replaces a missing entry, not one that is present but holds no number.
  return ParseLeadingInt(ReadFrom(key, std::to_string(defaultValue), source));
}

bool SettingsStore::ReadBool(std::string_view key, bool defaultValue, SettingSource source) const {
  return ReadInt(key, defaultValue ? 1 : 0, source) != 0;
}

// With the profile name "Home" the key "volume" becomes "Home_volume". The result is already
// complete: passing it to a ...Prefixed method would add the name twice.
std::string SettingsStore::PrefixedKey(std::string_view key) const {
  if (profileName_.empty()) return std::string(key);
  std::string stored = profileName_;
  stored.push_back('_');
  stored.append(key);
  return stored;
}

std::string SettingsStore::ReadTextPrefixed(std::string_view key, std::string_view defaultValue,
                                            SettingSource source) const {
  return ReadText(PrefixedKey(key), defaultValue, source);
}

bool SettingsStore::ReadBoolPrefixed(std::string_view key, bool defaultValue,
                                     SettingSource source) const {
  return ReadBool(PrefixedKey(key), defaultValue, source);
}

int SettingsStore::ReadIntPrefixed(std::string_view key, int defaultValue,
                                   SettingSource source) const {
  return ReadInt(PrefixedKey(key), defaultValue, source);
}

bool SettingsStore::WriteMany(const IniValues& values) const {
  // A store of the current profile re-creates a vanished profile folder first.
  const std::string file = boundToProfile_ ? FilePath(AppFile::kUserSettings) : userFile_;
  return IniWriteSection(file, kSettingsSection, values);
}

bool SettingsStore::WriteText(std::string_view key, std::string_view value) const {
  return WriteMany({{std::string(key), std::string(value)}});
}

bool SettingsStore::WriteBool(std::string_view key, bool value) const {
  return WriteText(key, value ? "1" : "0");
}

bool SettingsStore::WriteInt(std::string_view key, int value) const {
  return WriteText(key, std::to_string(value));
}

bool SettingsStore::WriteTextPrefixed(std::string_view key, std::string_view value) const {
  return WriteText(PrefixedKey(key), value);
}

bool SettingsStore::WriteBoolPrefixed(std::string_view key, bool value) const {
  return WriteBool(PrefixedKey(key), value);
}

bool SettingsStore::WriteIntPrefixed(std::string_view key, int value) const {
  return WriteInt(PrefixedKey(key), value);
}

// Fills in a missing valueOf so that computed defaults can read other keys through this store; a
// valueOf given by the caller stays. The lambda captures this, so the result must not outlive the
// store.
SettingDefaultContext SettingsStore::StoreContext(const SettingDefaultContext* context) const {
  SettingDefaultContext result = context ? *context : SettingDefaultContext();
  if (!result.valueOf) {
    // Other keys are read with the same surroundings (video-height follows video-width).
    SettingDefaultContext inner = result;
    // inner was copied before valueOf was set, so the nested Read builds its own lookup in turn.
    // Computed defaults must therefore not depend on each other in a circle, or the calls would
    // nest without end.
    result.valueOf = [this, inner](std::string_view key) { return Read(key, &inner); };
  }
  return result;
}

std::string SettingsStore::DefaultOf(const SettingKey& row,
                                     const SettingDefaultContext* context) const {
  // A fixed default needs no surroundings, which spares building the context.
  if (row.rule == SettingDefaultRule::kFixed) return std::string(row.defaultValue);
  return ComputeSettingDefault(row, StoreContext(context));
}

std::string SettingsStore::Read(std::string_view key, const SettingDefaultContext* context) const {
  const SettingKey* row = FindSettingKey(key);
  return row ? ReadRow(*row, context) : std::string();
}

// Resolves a row in order: forced default, user file, provider file, default. The text found is
// then normalised by type, so a stored flag "7" reads as "1" and an integer is brought within the
// row's limits.
std::string SettingsStore::ReadRow(const SettingKey& row,
                                   const SettingDefaultContext* context) const {
  // A forced row ignores what is stored without erasing it, so the stored value counts again once
  // the forcing ends. This return also bypasses the normalising below.
  if (SettingForcedToDefault(row, context ? *context : SettingDefaultContext()))
    return DefaultOf(row, context);
  const std::string stored = row.prefixed ? PrefixedKey(row.key) : std::string(row.key);
  // The stored value first; the default (which may read other keys) only when none is.
  std::optional<std::string> value;
  // Provider-only rows skip the user file, so an entry there under the same key has no effect;
  // user-only rows skip the provider file in the same way.
  if (row.source != SettingSource::kProvider)
    value = IniReadOptional(userFile_, kSettingsSection, stored);
  if (!value && row.source != SettingSource::kUser) {
    const std::string provider = ProviderFile();
    if (!provider.empty()) value = IniReadOptional(provider, kSettingsSection, stored);
  }
  if (!value) value = DefaultOf(row, context);
  switch (row.type) {
    case SettingType::kText:
      return std::move(*value);
    case SettingType::kInt:
      return std::to_string(ApplySettingLimits(row, ParseLeadingInt(*value)));
    case SettingType::kFlag:
      return ParseLeadingInt(*value) != 0 ? "1" : "0";
  }
  return std::move(*value);
}

int SettingsStore::ReadInt(std::string_view key) const { return ParseLeadingInt(Read(key)); }

bool SettingsStore::ReadBool(std::string_view key) const { return ParseLeadingInt(Read(key)) != 0; }

// Looks in one file only: a two-level row whose value comes just from the provider file counts as
// not stored, although ReadRow returns that value.
bool SettingsStore::IsStored(const SettingKey& row) const {
  const std::string stored = row.prefixed ? PrefixedKey(row.key) : std::string(row.key);
  if (row.source == SettingSource::kProvider) {
    std::string provider = ProviderFile();
    return !provider.empty() && IniKeyExists(provider, kSettingsSection, stored);
  }
  return IniKeyExists(userFile_, kSettingsSection, stored);
}

// Checks the row before touching the file, so a refused value leaves the file as it was. Numbers
// are stored in plain form: "+5" becomes "5", and a flag given as "2" becomes "1".
SettingWriteStatus SettingsStore::Write(std::string_view key, std::string_view value) const {
  const SettingKey* row = FindSettingKey(key);
  if (!row) return SettingWriteStatus::kUnknownKey;
  if (row->source == SettingSource::kProvider) return SettingWriteStatus::kProviderOnly;
  const std::string stored = row->prefixed ? PrefixedKey(row->key) : std::string(row->key);
  std::string text(value);
  if (row->type != SettingType::kText) {
    // The whole text must be a number, so "12abc" is refused here although a read would accept its
    // leading 12. Limits are not applied on writing; ReadRow applies them.
    if (!IsInteger(value)) return SettingWriteStatus::kBadValue;
    int number = ParseLeadingInt(value);
    text = row->type == SettingType::kFlag ? (number != 0 ? "1" : "0") : std::to_string(number);
  }
  return WriteText(stored, text) ? SettingWriteStatus::kOk : SettingWriteStatus::kWriteFailed;
}

// Gives each profile name its own section, such as "Settings_MRLs_Home", so profiles sharing a
// file keep separate channel settings. Reads, writes and the erase must all take the name from
// here.
std::string SettingsStore::ChannelSectionName() const {
  std::string section(kChannelSettingsSection);
  if (!profileName_.empty()) section += "_" + profileName_;
  return section;
}

std::string SettingsStore::ReadChannelSetting(std::string_view key,
                                              std::string_view defaultValue) const {
  return IniReadText(userFile_, ChannelSectionName(), key, defaultValue);
}

bool SettingsStore::WriteChannelSetting(std::string_view key, std::string_view value) const {
  return WriteChannelSettings({{std::string(key), std::string(value)}});
}

IniValues SettingsStore::ReadChannelSettings() const {
  return IniReadSection(userFile_, ChannelSectionName());
}

bool SettingsStore::WriteChannelSettings(const IniValues& values) const {
  const std::string file = boundToProfile_ ? FilePath(AppFile::kUserSettings) : userFile_;
  return IniWriteSection(file, ChannelSectionName(), values);
}

bool SettingsStore::EraseChannelSettings() const {
  // Uses the stored name rather than FilePath, since erasing has no need to create a folder.
  return IniEraseSection(userFile_, ChannelSectionName());
}

std::int64_t UnpackLimitBytes(const SettingsStore& store) {
  // Widened to 64 bits before the shift: 4096 MB gives 4294967296 bytes, which a 32-bit int could
  // not hold.
  return std::int64_t{store.ReadInt("unpack-limit-mb")} << 20;
}

}  // namespace kvelo
