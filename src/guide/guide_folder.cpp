/*
 * Decides from a folder's contents whether it may be replaced, and on that verdict builds, swaps
 * in and clears guide stores on disk. PrepareGuideStaging comes first, and SwapInGuideStore
 * follows once the staging folder has been filled. Whole folders are deleted only after
 * ExamineGuideFolder and MayReplaceGuideFolder have accepted them. The swap works by renaming, so
 * staging and live must lie on the same file system. Failures come back as false with a text in
 * error.
 */
#include "guide/guide_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "guide/guide_store.h"
#include "util/case_map.h"
#include "util/files.h"
#include "util/text.h"

namespace kvelo {

namespace {

namespace fs = std::filesystem;

bool IsRegularFile(const fs::path& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a link to a regular file does not count; a failed
  // query gives another type and so false.
  return fs::symlink_status(path, ec).type() == fs::file_type::regular;
}

// The cachedir.tag exactly as the update writes it.
bool IsUpdateCacheTag(const fs::path& path) {
  if (!IsRegularFile(path)) return false;
  const std::string expected = std::string(kCacheDirTagText) + "\r\n";
  // Asks for one byte more than expected, so that a file that continues after the tag compares
  // unequal.
  return ReadFileText(path.string(), static_cast<std::int64_t>(expected.size()) + 1) == expected;
}

bool IsGuideFileName(const std::string& name) {
  if (name == kGuideIndexFileName) return true;
  const std::string ext = LowerCase(fs::path(name).extension().string());
  return ext == ".pdt" || ext == ".ndx" || ext == ".txt";
}

std::string RefusalText(const std::string& path, std::string_view role) {
  return std::string(role) + " " + path +
         " is not a guide store made by this program (it holds other files, or is not a plain "
         "folder); it is left as it is: use an empty or new folder";
}

bool WriteMarker(const std::string& folder) {
  const std::string path = folder + "/" + std::string(kGuideStoreMarkerFileName);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(kGuideStoreMarkerText.data(), 1, kGuideStoreMarkerText.size(),
                                   f) == kGuideStoreMarkerText.size();
  // fclose stands first so that the file is closed even after a short write, and because buffered
  // data may fail to reach the disk only then.
  return std::fclose(f) == 0 && written;
}

// Removes a folder left by an earlier run at `path` when it may be replaced; false (error
// set) when something else is there.
bool ClearLeftover(const std::string& path, std::string_view role, std::string& error) {
  const GuideFolderKind kind = ExamineGuideFolder(path);
  if (kind == GuideFolderKind::kMissing) return true;
  if (!MayReplaceGuideFolder(kind)) {
    error = RefusalText(path, role);
    return false;
  }
  // An empty folder is removed too, since PrepareGuideStaging must create the folder itself.
  if (!RemoveDirectoryTree(path)) {
    error = "cannot remove " + path;
    return false;
  }
  return true;
}

// Moves the stores inside `from` (the old store) into `to` (the new one), unless the new
// store has an entry of that name.
void CarryNestedStores(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  for (const auto& entry : FolderEntries(from)) {
    // A link to a folder is not a directory here, so it is not moved.
    if (entry.symlink_status(ec).type() != fs::file_type::directory) continue;
    const GuideFolderKind kind = ExamineGuideFolder(entry.path().string());
    if (kind != GuideFolderKind::kStore && kind != GuideFolderKind::kLegacyStore) continue;
    const fs::path target = to / entry.path().filename();
    if (fs::exists(fs::symlink_status(target, ec))) continue;
    fs::rename(entry.path(), target, ec);
  }
}

// "[a-z]+-" followed by six letters or digits: the suffix of the temporary files made
// beside a target ("part-Ab12Cd", "tmp-Xy34Zw").
bool IsTemporarySuffix(std::string_view rest) {
  const std::size_t dash = rest.find('-');
  // For "part-Ab12Cd" dash is 4 and 11 - 4 - 1 = 6 characters follow, which passes; "-Ab12Cd"
  // fails because the word is empty.
  if (dash == 0 || dash == std::string_view::npos || rest.size() - dash - 1 != 6) return false;
  for (std::size_t i = 0; i < dash; ++i) {
    if (rest[i] < 'a' || rest[i] > 'z') return false;
  }
  for (std::size_t i = dash + 1; i < rest.size(); ++i) {
    const char c = rest[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace

GuideFolderKind ExamineGuideFolder(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  // Tested before ec, because a missing path may set ec as well and would otherwise count as
  // kOther.
  if (status.type() == fs::file_type::not_found) return GuideFolderKind::kMissing;
  if (ec || status.type() != fs::file_type::directory) return GuideFolderKind::kOther;
  bool empty = true, guideFiles = false, cacheTag = false;
  fs::directory_iterator it(path, ec);
  if (ec) return GuideFolderKind::kOther;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return GuideFolderKind::kOther;
    empty = false;
    const fs::path& entry = it->path();
    const std::string name = entry.filename().string();
    // The marker settles the kind at once, whatever else the folder holds.
    if (name == kGuideStoreMarkerFileName && IsRegularFile(entry)) return GuideFolderKind::kStore;
    if (name == kCacheDirTagFileName) cacheTag = IsUpdateCacheTag(entry);
    if (IsGuideFileName(name) && IsRegularFile(entry)) guideFiles = true;
  }
  // A failed increment turns the iterator into the end iterator, which leaves the loop before the
  // check inside it; without this test a partly read folder could pass as empty or as a store.
  if (ec) return GuideFolderKind::kOther;
  if (empty) return GuideFolderKind::kEmpty;
  // Neither sign is enough alone: a cachedir.tag without guide files, or .txt files without the
  // exact tag, leaves the folder kOther.
  return cacheTag && guideFiles ? GuideFolderKind::kLegacyStore : GuideFolderKind::kOther;
}

bool MayReplaceGuideFolder(GuideFolderKind kind) { return kind != GuideFolderKind::kOther; }

std::string GuideFolderRefusal(const std::string& path) {
  return MayReplaceGuideFolder(ExamineGuideFolder(path)) ? std::string()
                                                         : RefusalText(path, "guide folder");
}

bool PrepareGuideStaging(const std::string& staging, const std::string& live, bool keepLive,
                         std::string& error) {
  if (!ClearLeftover(staging, "staging folder", error)) return false;
  std::error_code ec;
  fs::create_directories(fs::path(staging).parent_path(), ec);
  // create_directory returns false for a folder that already exists, so this relies on
  // ClearLeftover having removed it. The marker is written before any guide file, so a run killed
  // later leaves a folder that the next one recognises and may delete.
  if (!fs::create_directory(staging, ec) || !WriteMarker(staging)) {
    error = "cannot create " + staging;
    return false;
  }
  if (!keepLive) return true;
  for (const auto& entry : FolderEntries(live)) {
    // Subfolders are not copied; nested stores stay in the live folder until CarryNestedStores
    // moves them at the swap.
    if (!entry.is_regular_file(ec)) continue;
    const std::string name = entry.path().filename().string();
    if (name == kGuideStoreMarkerFileName) continue;
    const fs::path target = fs::path(staging) / name;
    std::error_code linkError;
    // A hard link shares its content with the live file, so appending to a linked index would
    // change the live store too. Linked files must likewise be replaced in the staging folder, not
    // written in place.
    if (name != kGuideIndexFileName) {
      fs::create_hard_link(entry.path(), target, linkError);
    } else {
      // A made-up link error sends the index down the same copy path as a file that could not be
      // linked.
      linkError = std::make_error_code(std::errc::operation_not_supported);
    }
    if (linkError && !fs::copy_file(entry.path(), target, ec)) {
      error = "cannot copy " + entry.path().string();
      return false;
    }
  }
  return true;
}

bool SwapInGuideStore(const std::string& staging, const std::string& live, std::string& error) {
  // The live folder is examined anew at the moment of the swap, so files that have appeared since
  // an earlier check can still cause a refusal.
  const GuideFolderKind kind = ExamineGuideFolder(live);
  if (!MayReplaceGuideFolder(kind)) {
    error = RefusalText(live, "guide folder");
    return false;
  }
  std::error_code ec;
  // An exchange needs both paths to exist, so a first store is put in place by a plain rename.
  if (kind == GuideFolderKind::kMissing) {
    fs::create_directories(fs::path(live).parent_path(), ec);
    if (::rename(staging.c_str(), live.c_str()) == 0) return true;
    error = "cannot rename " + staging + " to " + live;
    return false;
  }
  if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, live.c_str(), RENAME_EXCHANGE) == 0) {
    // Must run before the removal below, which would delete the nested stores along with the old
    // one.
    CarryNestedStores(staging, live);  // staging now holds the old store
    RemoveDirectoryTree(staging);
    return true;
  }
  // No exchange on this file system: move the old store aside first.
  const std::string old = live + ".old";
  if (!ClearLeftover(old, "folder", error)) return false;
  if (::rename(live.c_str(), old.c_str()) != 0) {
    error = "cannot rename " + live;
    return false;
  }
  // At this point nothing is at the live path; if the new store cannot move in, the old one is
  // renamed back.
  if (::rename(staging.c_str(), live.c_str()) != 0) {
    ::rename(old.c_str(), live.c_str());
    error = "cannot rename " + staging + " to " + live;
    return false;
  }
  CarryNestedStores(old, live);
  RemoveDirectoryTree(old);
  return true;
}

int RemoveStaleGuidePartials(const std::string& live) {
  const fs::path livePath(live);
  const std::string prefix = livePath.filename().string() + ".tmp.";
  int removed = 0;
  std::error_code ec;
  // A bare relative name such as "guide" has an empty parent path, so the current folder is
  // searched.
  const fs::path parent = livePath.has_parent_path() ? livePath.parent_path() : fs::path(".");
  for (const auto& entry : FolderEntries(parent)) {
    const std::string name = entry.path().filename().string();
    // With the store "guide", "guide.tmp.part-Ab12Cd" is removed, while "guide.tmp.txt" stays
    // because its rest has no dash.
    if (!StartsWith(name, prefix) ||
        !IsTemporarySuffix(std::string_view(name).substr(prefix.size())))
      continue;
    if (!IsRegularFile(entry.path())) continue;
    std::error_code removeError;
    if (fs::remove(entry.path(), removeError)) ++removed;
  }
  for (const std::string& leftover : {live + ".new", live + ".old"}) {
    const GuideFolderKind kind = ExamineGuideFolder(leftover);
    if (kind == GuideFolderKind::kMissing || !MayReplaceGuideFolder(kind)) continue;
    if (RemoveDirectoryTree(leftover)) ++removed;
  }
  return removed;
}

}  // namespace kvelo
