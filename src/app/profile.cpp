#include "app/profile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "app/app_log.h"
#include "util/case_map.h"
#include "util/files.h"
#include "util/ini_file.h"
#include "util/md5.h"
#include "util/text.h"

namespace kvelo {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSettingsSection = "Settings";
constexpr std::string_view kChannelSection = "Settings_MRLs";

// Written by InitProfile before other threads exist; read-only afterwards.
ProfileState state;

// guarded by titleLock
std::mutex titleLock;
std::optional<std::string> cachedTitle;

std::string FileNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Folder of a path with a trailing "/" (empty for a bare name).
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Absolute(const std::string& path) {
  if (path.empty()) return path;
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) return path;
  return absolute.lexically_normal().string();
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// True when something other than a folder (a file, a link to one, a dangling link) has the
// name. Such a thing is not ours: it is never deleted to make room for a folder.
bool NonFolderInTheWay(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && !IsFolder(path);
}

// Creates the folder (with its parents) unless it exists. Fails, deleting nothing, when a
// file or anything else that is not a folder stands where it should be.
bool EnsureFolder(const std::string& path) {
  if (IsFolder(path)) return true;
  if (NonFolderInTheWay(path)) return false;
  std::error_code error;
  fs::create_directories(path, error);
  return IsFolder(path);
}

// A folder of the XDG base directory rules: the variable when it holds an absolute path,
// else the home folder followed by the fallback (".config", ".cache").
std::string XdgHome(const char* variable, std::string_view fallback) {
  const char* xdg = std::getenv(variable);
  if (xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  std::string homeDir = home && *home ? home : "";
  if (homeDir.empty()) {
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir)
      homeDir = entry->pw_dir;
  }
  return homeDir + "/" + std::string(fallback);
}

std::string ConfigHome() { return XdgHome("XDG_CONFIG_HOME", ".config"); }
std::string CacheHome() { return XdgHome("XDG_CACHE_HOME", ".cache"); }

// "<prefix>/share/kvelo-player/" for an executable in "<prefix>/bin/" whose prefix holds
// that folder (an installed program); empty otherwise (the build tree, a portable copy).
std::string InstalledDataFolder(const std::string& programFolder) {
  constexpr std::string_view kBin = "/bin/";
  if (!programFolder.ends_with(kBin)) return {};
  const std::string prefix = programFolder.substr(0, programFolder.size() - kBin.size() + 1);
  const std::string data = prefix + std::string(kInstalledDataFolder);
  return IsFolder(data) ? data + "/" : std::string();
}

bool IsCacheFile(AppFile file) {
  return file == AppFile::kPlaylistCache || file == AppFile::kGuideFolder ||
         file == AppFile::kGuideIndex || file == AppFile::kLogoCache;
}

std::string WithoutTrailingSlash(std::string path) {
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The profile name as it appears inside file and folder names. The name comes from provider
// lists, so it must not climb out of the profile: separators become "_", and a name made of
// dots only (".", "..") has its dots replaced.
std::string NameForPath(const std::string& profileName) {
  std::string name = profileName;
  bool onlyDots = !name.empty();
  for (char& c : name) {
    if (c == '/' || c == '\\' || c == '\0') c = '_';
    if (c != '.') onlyDots = false;
  }
  if (onlyDots) name.assign(name.size(), '_');
  return name;
}

std::string ComputeFileBase() {
  return state.useProfileDirectory ? state.profileDirectory + "/" + FileNameOf(state.executablePath)
                                   : state.executablePath;
}

// The base of the cache files' names, as fileBase is of the others.
std::string CacheBase() {
  return state.useProfileDirectory ? state.cacheDirectory + "/" + FileNameOf(state.executablePath)
                                   : state.executablePath;
}

void EnsureFolderOf(AppFile file) {
  if (!state.useProfileDirectory) return;
  EnsureFolder(IsCacheFile(file) ? state.cacheDirectory : state.profileDirectory);
}

// True when the folder has no entries (an unreadable one counts as not empty).
bool IsEmptyFolder(const std::string& path) {
  std::error_code error;
  bool empty = fs::is_empty(path, error);
  return !error && empty;
}

// The caches of a moved profile that belong in the cache folder.
bool IsLegacyCacheName(const std::string& name, const std::string& executableName) {
  if (name == "TVGuide" || name == kLogoCacheFolderName) return true;
  const std::string base = ReplaceExtension(executableName, "");
  return name.ends_with(".m3u") && (name == base + ".m3u" || name.starts_with(base + "_"));
}

// The argument after the last "/pd" (case-insensitive), or nullopt when there is none.
std::optional<std::string> ProfileSwitchValue(const std::vector<std::string>& args) {
  for (size_t i = args.size(); i > 0; --i) {
    if (EqualsNoCase(args[i - 1], "/pd")) return i < args.size() ? args[i] : std::string();
  }
  return std::nullopt;
}

}  // namespace

std::string ReplaceExtension(const std::string& path, std::string_view newExtension) {
  size_t slash = path.rfind('/');
  size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  size_t dot = path.rfind('.');
  std::string result = (dot != std::string::npos && dot >= nameStart) ? path.substr(0, dot) : path;
  result.append(newExtension);
  return result;
}

ProfileInitResult InitProfile(const std::string& executablePath,
                              const std::vector<std::string>& args) {
  ProfileInitResult result;
  state = ProfileState();
  {
    std::lock_guard lock(titleLock);
    cachedTitle.reset();
  }
  state.executablePath = Absolute(executablePath);
  state.programFolder = FolderOf(state.executablePath);
  const std::string exeName = FileNameOf(state.executablePath);

  // The key of this installation comes from the executable's path; the marker file beside it
  // asks for the per-user folder instead of the program folder.
  state.instanceKey = Md5Hex(LowerCase(state.executablePath));
  // An installed program keeps its shipped files below its prefix and never writes beside
  // itself (its folder may be writable, for root or in a private prefix).
  const std::string installedData = InstalledDataFolder(state.programFolder);
  state.installed = !installedData.empty();
  state.dataFolder = state.installed ? installedData : state.programFolder;
  state.useProfileDirectory =
      state.installed || Exists(state.programFolder + std::string(kUseProfileMarker));
  state.profileDirectory = ConfigHome() + "/" + std::string(kProfileFolderName);
  state.cacheDirectory = CacheHome() + "/" + std::string(kProfileFolderName);
  bool defaultFolder = true;

  // "/pd FOLDER" goes into the environment variable, which children inherit; the variable
  // then selects the folder. A relative value is made absolute here, because the process
  // changes its working directory right after this and its children start elsewhere.
  const std::string envName(kProfileEnvVariable);
  if (std::optional<std::string> folder = ProfileSwitchValue(args))
    ::setenv(envName.c_str(), Absolute(*folder).c_str(), 1);
  if (const char* value = std::getenv(envName.c_str()); value && *value) {
    std::string folder = Absolute(value);
    if (folder != value) ::setenv(envName.c_str(), folder.c_str(), 1);
    state.profileDirectory = WithoutTrailingSlash(folder);
    state.cacheDirectory = state.profileDirectory;
    state.useProfileDirectory = true;
    defaultFolder = false;
    state.instanceKey = Md5Hex(LowerCase(state.profileDirectory + "/" + exeName));
  }
  state.fileBase = ComputeFileBase();

  // A program folder we cannot write to sends the files to the profile folder: one test file
  // is created and removed to find out.
  if (!state.useProfileDirectory) {
    const std::string userFile = FilePathNoCreate(AppFile::kUserSettings);
    if (!Exists(FilePathNoCreate(AppFile::kPlaylistCache)) && !Exists(userFile)) {
      int fd = ::open(userFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) ::close(fd);
      if (fd < 0 || !Exists(userFile)) {
        state.useProfileDirectory = true;
        state.fileBase = ComputeFileBase();
      } else {
        ::unlink(userFile.c_str());
      }
    }
  }

  // A portable installation keeps its caches beside itself too.
  if (!state.useProfileDirectory) state.cacheDirectory = WithoutTrailingSlash(state.programFolder);

  // The default per-user profile of the earlier layout moves to its new place once; when it
  // cannot be moved, it stays in use where it is, caches and all.
  LegacyProfileMove move;
  if (state.useProfileDirectory && defaultFolder) {
    move = MoveLegacyProfile(ConfigHome() + "/" + std::string(kLegacyProfileFolderName),
                             state.profileDirectory, state.cacheDirectory, exeName);
    if (move.failed) {
      state.profileDirectory = ConfigHome() + "/" + std::string(kLegacyProfileFolderName);
      state.cacheDirectory = state.profileDirectory;
      state.fileBase = ComputeFileBase();
    }
  }

  // Without its folder the profile cannot be used at all, so the start ends here.
  if (state.useProfileDirectory && !EnsureFolder(state.profileDirectory)) {
    result.status = ProfileStatus::kCannotCreateProfileFolder;
    result.message = "Не удаётся создать папку профиля!\n\n<" + state.profileDirectory + ">";
    if (NonFolderInTheWay(state.profileDirectory))
      result.message += std::string("\n\n") + std::string(kNotAFolderText);
    return result;
  }

  // The log is written only when its file exists; the profile name prefixes the keys of the
  // provider-dependent settings.
  AppLog::Open(FilePathNoCreate(AppFile::kLog));
  state.loggingEnabled = AppLog::Enabled();
  if (!move.logLine.empty()) AppLog::Write(move.logLine);
  std::string prefix =
      IniReadText(FilePathNoCreate(AppFile::kUserSettings), kSettingsSection, "prefix", "-");
  state.profileName = prefix == "-" ? std::string() : prefix;
  return result;
}

const ProfileState& Profile() { return state; }

LegacyProfileMove MoveLegacyProfile(const std::string& legacyFolder,
                                    const std::string& profileFolder,
                                    const std::string& cacheFolder,
                                    const std::string& executableName) {
  LegacyProfileMove result;
  if (legacyFolder == profileFolder || !IsFolder(legacyFolder)) return result;
  // A profile already at the new place is in use: the earlier one is left alone.
  if (NonFolderInTheWay(profileFolder)) return result;
  if (IsFolder(profileFolder)) {
    if (!IsEmptyFolder(profileFolder) || ::rmdir(profileFolder.c_str()) != 0) return result;
  }
  EnsureFolder(FolderOf(profileFolder));
  if (::rename(legacyFolder.c_str(), profileFolder.c_str()) != 0) {
    const int error = errno;
    result.failed = true;
    result.logLine = "profile folder not moved from " + legacyFolder + ": " + std::strerror(error);
    return result;
  }
  result.moved = true;
  result.logLine = "profile folder moved from " + legacyFolder + " to " + profileFolder;
  if (cacheFolder == profileFolder || !EnsureFolder(cacheFolder)) return result;
  for (const fs::directory_entry& entry : FolderEntries(profileFolder)) {
    const std::string name = entry.path().filename().string();
    if (!IsLegacyCacheName(name, executableName)) continue;
    const std::string target = cacheFolder + "/" + name;
    struct stat info;
    if (::lstat(target.c_str(), &info) == 0) continue;
    (void)::rename(entry.path().c_str(), target.c_str());
  }
  return result;
}

std::string FilePathForProfileName(AppFile file, const std::string& profileName) {
  const std::string& base = state.fileBase;
  const std::string cacheBase = CacheBase();
  const std::string name = NameForPath(profileName);
  switch (file) {
    case AppFile::kBase:
      return ReplaceExtension(base, "");
    case AppFile::kPlaylistCache:
      return ReplaceExtension(cacheBase, name.empty() ? ".m3u" : "_" + name + ".m3u");
    case AppFile::kOldTaskFile:
      return ReplaceExtension(base, ".Shed.ini");
    case AppFile::kUserSettings:
      return ReplaceExtension(base, ".User.ini");
    case AppFile::kEngineSettings:
      return ReplaceExtension(base, ".Vlc.ini");
    case AppFile::kProviderLists:
      return ReplaceExtension(base, ".ProvList.ini");
    case AppFile::kLog:
      return ReplaceExtension(base, ".log");
    case AppFile::kProviderPreset: {
      std::string beside = FolderOf(base) + "Provider.ini";
      return Exists(beside) ? beside : state.dataFolder + "Provider.ini";
    }
    case AppFile::kGuideFolder:
      return FolderOf(cacheBase) + "TVGuide" + (name.empty() ? "" : "/" + name);
    case AppFile::kGuideIndex:
      return FilePathForProfileName(AppFile::kGuideFolder, profileName) + "/.index";
    case AppFile::kTranslation:
      if (state.installed)
        return state.dataFolder + ReplaceExtension(FileNameOf(state.executablePath), ".lng");
      return ReplaceExtension(state.executablePath, ".lng");
    case AppFile::kLogoCache:
      return FolderOf(cacheBase) + std::string(kLogoCacheFolderName);
  }
  return {};
}

std::string FilePathNoCreate(AppFile file) {
  return FilePathForProfileName(file, state.profileName);
}

std::string FilePath(AppFile file) {
  EnsureFolderOf(file);
  return FilePathNoCreate(file);
}

std::string FileFolder(AppFile file) { return FolderOf(FilePath(file)); }

namespace {
// Makes a private temporary folder: created 0700, and an existing one is accepted only when
// it is a real folder (no link) owned by this user, so another user of a shared temporary
// folder cannot plant it. Anything else of that name is left alone (never deleted), and the
// folder counts as not made.
bool EnsurePrivateFolder(const std::string& path) {
  struct stat info;
  if (::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) return false;
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    std::error_code error;
    fs::create_directories(path, error);
  }
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid();
}

}  // namespace

TempFolderResult TempFolder(bool showError, std::string_view suffix) {
  TempFolderResult result;
  const char* tmpdir = std::getenv("TMPDIR");
  std::string system = WithoutTrailingSlash(tmpdir && *tmpdir ? tmpdir : "/tmp");
  EnsureFolder(system);
  std::string name = ReplaceExtension(FileNameOf(state.executablePath), "");
  const std::string key = AsciiUpperCase(state.instanceKey.substr(0, 4));
  const std::string candidate = system + "/" + FirstUtf8Chars(name, 4) + key + std::string(suffix);
  if (EnsurePrivateFolder(candidate)) {
    result.path = candidate + "/";
    return result;
  }
  const std::string fallback = ReplaceExtension(FilePath(AppFile::kUserSettings), suffix);
  result.path = fallback + "/";
  if (EnsurePrivateFolder(fallback)) return result;
  result.created = false;
  if (showError)
    result.error = "Не удаётся создать папку для временных файлов!\n\n<" + candidate + ">";
  return result;
}

std::string AppTitle() {
  std::lock_guard lock(titleLock);
  if (cachedTitle) return *cachedTitle;
  const std::string provider = FilePathNoCreate(AppFile::kProviderPreset);
  std::string title = IniReadText(provider, kSettingsSection, "apptitle1", kDefaultAppTitle) +
                      IniReadText(provider, kSettingsSection, "apptitle2", "");
  // Runs of blanks become one blank (repeated replacement of two blanks by one).
  const std::string collapsed = ReplaceText(Trim(title), "  ", " ");
  cachedTitle = collapsed;
  return collapsed;
}

bool RemoveProfileData(const std::string& profileName) {
  if (profileName.empty()) return true;
  std::error_code ignored;
  fs::remove(FilePathForProfileName(AppFile::kPlaylistCache, profileName), ignored);
  const std::string guide = FilePathForProfileName(AppFile::kGuideFolder, profileName);
  fs::remove_all(guide + ".tmp", ignored);
  fs::remove_all(guide, ignored);

  // One rewrite of the user settings file: the per-channel section of the name, every line
  // that starts with "<name>_" (as written, or as the settings writes store it: escaped, see
  // IniStoredKey), and every section "[..._<name>]" with its lines (dropping only the header
  // would hand its keys to the section above it).
  const std::string keyPrefix = profileName + "_";
  const std::string storedPrefix = IniStoredKey(keyPrefix);
  const std::string headerPattern = "[*_" + profileName + "]";
  const std::string channelSection = std::string(kChannelSection) + "_" + profileName;
  return IniEditLines(FilePath(AppFile::kUserSettings), [&](std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    kept.reserve(lines.size());
    bool skipping = false;
    for (std::string& line : lines) {
      const std::string trimmed = TrimChars(line, " \t");
      bool header = !trimmed.empty() && trimmed.front() == '[';
      if (header) {
        std::string inner(trimmed.substr(1));
        if (size_t close = inner.find(']'); close != std::string::npos) inner.resize(close);
        skipping = WildcardMatch(line, headerPattern) || EqualsNoCase(Trim(inner), channelSection);
        if (skipping) continue;
      }
      if (skipping) continue;
      if (line.starts_with(keyPrefix) || line.starts_with(storedPrefix)) continue;
      kept.push_back(std::move(line));
    }
    lines = std::move(kept);
  });
}

}  // namespace kvelo
