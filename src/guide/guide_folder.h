#pragma once
// The guide folder as the update handles it on disk: telling a guide store (a folder this
// program made, which the update may replace whole) from any other folder, building the
// staging folder beside it, swapping the new store in, and clearing the partial files that
// an update killed half-way leaves beside the store.
//
// A store is recognised by its marker file (written into every store the program builds), or,
// for stores built before the marker existed, by the exact "cachedir.tag" the update writes
// (lower-case name, the signature line ending in CR LF and nothing else) together with guide
// files. Everything else is refused: replacing it would delete what someone else keeps there.
//
// Functions may be called from any thread; two updates of the same folder at the same time
// are not supported (the updater runs one at a time).
#include <string>
#include <string_view>

namespace kvelo {

// The marker file of a guide store and its content.
inline constexpr std::string_view kGuideStoreMarkerFileName = ".kvelo-guide-store";
inline constexpr std::string_view kGuideStoreMarkerText =
    "Kvelo Player guide store: every guide update replaces this folder whole.\r\n";

enum class GuideFolderKind {
  kMissing,      // nothing at the path
  kEmpty,        // an empty folder
  kStore,        // a folder with the marker file
  kLegacyStore,  // a store of an earlier version: the update's cachedir.tag and guide files
  kOther,        // anything else (other files, a file instead of a folder, unreadable)
};

GuideFolderKind ExamineGuideFolder(const std::string& path);

// True for the kinds the update may delete or replace (missing, empty, a store).
bool MayReplaceGuideFolder(GuideFolderKind kind);

// Empty when the update may replace the folder at path; else the reason it may not, for the
// user.
std::string GuideFolderRefusal(const std::string& path);

// Makes an empty staging folder at `staging` holding the marker. With keepLive (an earlier
// address of this run already imported) it starts as a copy of the live store: files are
// hard-linked, the appended index is copied. An existing staging folder (left by a killed
// run) is removed first, but only when it is a store or empty; otherwise error tells why and
// false is returned.
bool PrepareGuideStaging(const std::string& staging, const std::string& live, bool keepLive,
                         std::string& error);

// Replaces the live folder by the staging folder in one step and deletes the old store.
// Folders inside the old store that are stores themselves (the stores of named profiles live
// inside the unnamed profile's store) are moved into the new one. Refuses (false, error set)
// when the live path is not replaceable.
bool SwapInGuideStore(const std::string& staging, const std::string& live, std::string& error);

// Deletes what an earlier update that was killed left beside the store: regular files named
// after the download file (store path + ".tmp") followed by "." + a lower-case word + "-" and
// six letters or digits (the temporary files of the download, the unpacking and the atomic
// writes), and the staging folder when it is a store or empty. Returns the number of entries
// removed.
int RemoveStaleGuidePartials(const std::string& live);

}  // namespace kvelo
