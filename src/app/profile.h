#pragma once
// The profile: where the program keeps its files (next to the executable, or in the per-user
// profile folder), the InstanceKey that tells installations apart, the profile name that
// selects one provider configuration, and the name of every file and folder.
//
// InitProfile runs once at the start of every process (player, agent, recorders, watchdog,
// kvelo-tool), before other threads exist. Afterwards Profile() never changes and every
// function here may be called from any thread. Tests may call InitProfile again; that is not
// thread-safe against concurrent readers.
//
// Paths are UTF-8 texts with "/" separators.
#include <string>
#include <string_view>
#include <vector>

namespace kvelo {

// The product identifier that window endpoints, locks and the environment variable build on.
inline constexpr std::string_view kProductId = "KveloPlayer";
// Name of the profile folder below the user's configuration folder, and of the cache folder
// below the user's cache folder.
inline constexpr std::string_view kProfileFolderName = "kvelo-player";
// The profile folder's name of earlier versions ("~/.config/Kvelo Player"); a profile found
// there is moved to the new place once (MoveLegacyProfile).
inline constexpr std::string_view kLegacyProfileFolderName = "Kvelo Player";
// Name of the downloaded logos' disk cache folder, beside the other caches.
inline constexpr std::string_view kLogoCacheFolderName = "Logos cache";
// The folder of an installed program's read-only files, below its prefix ("<prefix>/bin/.."):
// its presence marks an installed executable.
inline constexpr std::string_view kInstalledDataFolder = "share/kvelo-player";
// Environment variable that selects the profile folder for this process and its children.
inline constexpr std::string_view kProfileEnvVariable = "KveloPlayerProfile";
// A file of this name in the program folder forces the profile folder.
inline constexpr std::string_view kUseProfileMarker = "UseProfile";
// Caption of the early error messages (the title setting is not readable yet).
inline constexpr std::string_view kDefaultAppTitle = "Kvelo Player";

struct ProfileState {
  std::string programFolder;         // folder of the executable, with a trailing "/"
  std::string executablePath;        // full path of the executable
  std::string fileBase;              // executable path, or profile folder + "/" + its file name
  bool useProfileDirectory = false;  // files live in profileDirectory, not beside the program
  std::string profileDirectory;      // per-user profile folder, no trailing "/"
  // Where the caches live (playlist cache, guide store, logo cache), no trailing "/": the
  // user's cache folder + "/kvelo-player" for the default per-user profile, otherwise the
  // folder of fileBase (a portable installation and "/pd" keep everything in one folder).
  std::string cacheDirectory;
  // The read-only files shipped with the program (provider preset, translation), with a
  // trailing "/": "<prefix>/share/kvelo-player/" for an installed executable, otherwise the
  // program folder.
  std::string dataFolder;
  bool installed = false;       // the executable sits in "<prefix>/bin" beside that data folder
  std::string instanceKey;      // 32 lower-case hexadecimal digits
  std::string profileName;      // the "prefix" setting; empty when none ("-")
  bool loggingEnabled = false;  // the log file existed at start
};

enum class ProfileStatus {
  kOk,
  kCannotCreateProfileFolder,  // message holds the text to show; the process should end
};

// Added to the message when a file (or anything that is not a folder) has the profile
// folder's name: "it is a file, not a folder; it is not deleted".
inline constexpr std::string_view kNotAFolderText =
    "Это имя занято файлом, а не папкой; файл не удаляется.";

struct ProfileInitResult {
  ProfileStatus status = ProfileStatus::kOk;
  // "Не удаётся создать папку профиля!\n\n<path>" on failure, followed by "\n\n" and
  // kNotAFolderText when a file stands where the folder should be.
  std::string message;
  bool ok() const { return status == ProfileStatus::kOk; }
};

// The early initialisation of the profile, in this order: InstanceKey from the executable
// path; the "UseProfile" marker, or an installed executable (one in "<prefix>/bin" whose
// prefix holds "share/kvelo-player"), which never keeps files beside itself; the profile
// folder ($XDG_CONFIG_HOME or ~/.config, plus "/kvelo-player") and the cache folder
// ($XDG_CACHE_HOME or ~/.cache, plus "/kvelo-player"); "/pd FOLDER" among args (made absolute
// against the current working directory and stored in the environment variable
// KveloPlayerProfile for this process and its children) and the variable itself, which moves
// every file, caches included, to that folder and derives InstanceKey from it; the
// writable-program-folder test with one test file; for the default profile folder, the move
// of an earlier layout's profile (MoveLegacyProfile); creation of the profile folder; the log
// switch (AppLog::Open on the log file, then the move's log line); the profile name from the
// "prefix" setting. Fails only when the profile folder cannot be created.
// executablePath need not exist (kvelo-tool passes the player beside it).
ProfileInitResult InitProfile(const std::string& executablePath,
                              const std::vector<std::string>& args);

// The state settled by InitProfile (all empty before it ran).
const ProfileState& Profile();

// The files and folders of the profile, numbered as the program has always numbered them.
enum class AppFile {
  kBase = 0,            // FileBase without its extension
  kPlaylistCache = 1,   // "_<ProfileName>.m3u" or ".m3u"
  kOldTaskFile = 2,     // ".Shed.ini"
  kUserSettings = 3,    // ".User.ini"
  kEngineSettings = 4,  // ".Vlc.ini"
  kProviderLists = 5,   // ".ProvList.ini"
  kLog = 6,             // ".log"
  kProviderPreset = 7,  // "Provider.ini" beside FileBase when present, else in the program folder
  kGuideFolder = 8,     // "TVGuide" beside FileBase, plus "/<ProfileName>" when set
  kGuideIndex = 9,      // guide folder + "/.index"
  kTranslation = 10,    // executable path with ".lng" for its extension (for an installed
                        // executable: its file name with ".lng" in the data folder)
  kLogoCache = 11,      // "Logos cache" folder beside the playlist cache
};

// Path of file n. The playlist cache, the guide folder and index and the logo cache live in
// the cache folder, everything else in the profile folder (both the same folder unless the
// default per-user profile is used). When the file's folder is one of those and is missing, it
// is created first; a file standing where it should be is never deleted (failures are
// ignored: the caller's own file access then fails). Thread-safe.
std::string FilePath(AppFile file);
// The same path without the folder check (for reads, which never create anything).
std::string FilePathNoCreate(AppFile file);
// The same for another profile name (profile removal; the current one otherwise).
std::string FilePathForProfileName(AppFile file, const std::string& profileName);
// Folder of FilePath(file), with a trailing "/".
std::string FileFolder(AppFile file);

// What MoveLegacyProfile did.
struct LegacyProfileMove {
  bool moved = false;   // the earlier profile folder is now the profile folder
  bool failed = false;  // it is there but could not be moved: keep using it
  std::string logLine;  // the log line to write (empty when there was nothing to move)
};
// Moves the profile folder of the earlier layout (legacyFolder, "~/.config/Kvelo Player") to
// profileFolder, once: only when the former is a real folder and the latter is missing or an
// empty folder, so a profile already in use is never replaced. It is one rename, so the
// settings files keep their names and content (the channel settings are a section of the
// user settings file) and nothing is left half-copied. Then the caches found in it (the
// playlist caches "<executable name>*.m3u", "TVGuide", "Logos cache") move on to cacheFolder
// when that differs and they are not there yet; a cache that cannot be moved stays behind (it
// is only a cache). When the rename fails (another file system), failed is set and the caller
// keeps the earlier folder as its profile folder, so no setting is lost. Not thread-safe
// (InitProfile calls it before other threads exist).
LegacyProfileMove MoveLegacyProfile(const std::string& legacyFolder,
                                    const std::string& profileFolder,
                                    const std::string& cacheFolder,
                                    const std::string& executableName);

// `FileBase` with its extension replaced ("replace the extension" of the file table).
// An extension is the part of the file name from its last dot; a name without a dot gets the
// text appended.
std::string ReplaceExtension(const std::string& path, std::string_view newExtension);

struct TempFolderResult {
  std::string path;     // with a trailing "/"
  bool created = true;  // false when no candidate folder could be made
  std::string error;  // "Не удаётся создать папку для временных файлов!\n\n<path>" when
                      // showError was set and creation failed; the caller shows it and ends
};
// The program's temporary folder: system temp ($TMPDIR or /tmp) + four letters of the
// executable name + four letters of InstanceKey (upper case) + suffix; when that cannot be
// made (or is not a folder owned by this user, or a file has its name: files are never
// deleted to make room), the user settings file with its extension replaced by the suffix.
// Without showError the path is returned even when it was not created. Thread-safe.
TempFolderResult TempFolder(bool showError, std::string_view suffix);

// The application title: provider values "apptitle1" (default "Kvelo Player") and
// "apptitle2" (default empty) joined, trimmed, runs of blanks collapsed to one blank. Built on
// first use and kept for the life of the process (InitProfile forgets it). Thread-safe.
std::string AppTitle();

// Deletes what belongs to a profile name: its playlist cache file, the guide folder + ".tmp",
// the guide folder with its files, its per-channel section, and then every line of the user
// settings file that starts with profileName + "_" (as given, or escaped as the settings
// file stores key names: IniStoredKey) and every section whose header matches
// "[*_<profileName>]" (header and its lines), in one atomic rewrite. Does nothing for an
// empty name. Returns false when the settings file could not be rewritten. Thread-safe.
bool RemoveProfileData(const std::string& profileName);

}  // namespace kvelo
