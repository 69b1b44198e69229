#pragma once
// The logo pictures a channel row can show by name: the program's generic entries ("-TV",
// "-Radio", "-Media", "-Url", drawn by us as SVG and compiled in) and the picture files of
// the external logo folders ("Icons" and "Logos" beside the executable and beside the
// profile's file base, then the guide folder), each named by its file name without the
// extension. The names go into a LogoNames table in that order (the generic entries are
// pictures 0...3), which ResolveLogoPicture searches; the pictures are decoded on first use
// at the size asked for, with the bounds of logo_picture.h, and kept.
//
// Filled once at start-up (the constructor and AddFolder), then only read. names() may then
// be read from any thread; Picture() keeps its decoded pictures and is for the
// user-interface thread only.
#include <QImage>
#include <string>
#include <vector>

#include "channels/logo_lookup.h"

namespace kvelo {

class LogoLibrary {
 public:
  // The four generic entries.
  LogoLibrary();

  // Adds every picture file of the folder (png, jpg, jpeg, gif, bmp, svg; any case), in name
  // order; a name already known keeps its first picture. A missing folder adds nothing.
  // Returns the number of files added.
  int AddFolder(const std::string& folder);

  const LogoNames& names() const { return names_; }
  // Number of pictures (the generic entries and the files added).
  int size() const { return static_cast<int>(sources_.size()); }

  // Picture n at side x side pixels; null for an unknown n or a file that is not a picture
  // (the row's logo square stays empty).
  QImage Picture(int picture, int side) const;

 private:
  std::vector<std::string> sources_;  // resource path or file path of picture n
  LogoNames names_;
  // Decoded pictures at cacheSide_ (a null entry that was tried stays null).
  mutable std::vector<QImage> cache_;
  mutable std::vector<bool> tried_;
  mutable int cacheSide_ = 0;
};

// The external logo folders of this installation, in the order they are searched.
std::vector<std::string> ExternalLogoFolders();

}  // namespace kvelo
