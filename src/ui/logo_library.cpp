/*
 * Keeps picture sources in one list and their names in a look-up table, joined by index: a name is
 * registered with the position its source is about to take. The constructor puts in the
 * compiled-in entries first, AddFolder appends files, and Picture turns an index into a square
 * image through a cache that holds one size at a time. Because a known name is skipped, folders
 * added earlier win over later ones.
 */
#include "ui/logo_library.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "app/profile.h"
#include "ui/logo_picture.h"
#include "util/case_map.h"

// The resource of a static library must be registered by name from outside any namespace.
static void InitLogoResources() { Q_INIT_RESOURCE(channel_logos); }

namespace kvelo {
namespace {

namespace fs = std::filesystem;

struct GenericLogo {
  std::string_view name;
  const char* resource;
};
constexpr std::array<GenericLogo, 4> kGenericLogos = {{
    {kLogoTv, ":/logos/tv.svg"},
    {kLogoRadio, ":/logos/radio.svg"},
    {kLogoMedia, ":/logos/media.svg"},
    {kLogoUrl, ":/logos/url.svg"},
}};

constexpr std::array<std::string_view, 7> kPictureExtensions = {".png", ".jpg", ".jpeg", ".gif",
                                                                ".bmp", ".svg", ".svgz"};

// The extension is lowered first, so "A.PNG" matches ".png"; a name without an extension gives an
// empty string and is refused.
bool IsPictureFile(const fs::path& path) {
  const std::string extension = AsciiLowerCase(path.extension().string());
  return std::find(kPictureExtensions.begin(), kPictureExtensions.end(), extension) !=
         kPictureExtensions.end();
}

// A backward search from position 0 can match only at the start, so this is a prefix test.
bool IsResource(const std::string& source) { return source.rfind(":/", 0) == 0; }

// Our own SVG pictures are rendered directly at the size asked for.
QImage RenderResource(const std::string& source, int side) {
  QSvgRenderer renderer(QString::fromStdString(source));
  if (!renderer.isValid()) return {};
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter, QRectF(0, 0, side, side));
  return image;
}

}  // namespace

LogoLibrary::LogoLibrary() {
  InitLogoResources();
  for (const GenericLogo& logo : kGenericLogos) {
    // size() still counts the old entries here, which makes it the index the source gets on the
    // next line; the two calls must keep this order.
    names_.Add(logo.name, size());
    sources_.emplace_back(logo.resource);
  }
}

int LogoLibrary::AddFolder(const std::string& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  // A folder that cannot be opened sets the error and ends the loop at once; an entry that cannot
  // be examined has its own error and is merely skipped.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code entryError;
    if (it->is_regular_file(entryError) && IsPictureFile(it->path())) files.push_back(it->path());
  }
  // Directory order is unspecified. Sorting makes the winner repeatable: of "a.jpg" and "a.png"
  // the first is kept.
  std::sort(files.begin(), files.end());
  int added = 0;
  for (const fs::path& file : files) {
    const std::string name = file.stem().string();
    if (name.empty() || names_.Find(name) >= 0) continue;
    names_.Add(name, size());
    sources_.push_back(file.string());
    ++added;
  }
  return added;
}

QImage LogoLibrary::Picture(int picture, int side) const {
  if (picture < 0 || picture >= size() || side <= 0) return {};
  // The cache is sized to the pictures known now, so folders must be added before the first call.
  // Another size discards everything decoded.
  if (side != cacheSide_) {
    cache_.assign(sources_.size(), QImage());
    tried_.assign(sources_.size(), false);
    cacheSide_ = side;
  }
  const auto n = static_cast<std::size_t>(picture);
  if (!tried_[n]) {
    // Marked before decoding, so a picture that fails is not read again at this size.
    tried_[n] = true;
    const std::string& source = sources_[n];
    cache_[n] = IsResource(source) ? RenderResource(source, side) : ReadLogoFile(source, side);
  }
  return cache_[n];
}

std::vector<std::string> ExternalLogoFolders() {
  const ProfileState& profile = Profile();
  std::vector<std::string> folders;
  auto addPair = [&folders](const std::string& base) {
    for (const char* name : {"Icons", "Logos"}) folders.push_back(base + name);
  };
  addPair(profile.programFolder);
  if (profile.useProfileDirectory) {
    // parent_path drops the slash, so "/a/b/x" gives "/a/b" and the slash is put back before the
    // names are appended and the folders compared.
    std::string base = fs::path(profile.fileBase).parent_path().string();
    if (!base.empty() && base.back() != '/') base += '/';
    if (base != profile.programFolder) addPair(base);
  }
  folders.push_back(FilePathNoCreate(AppFile::kGuideFolder));
  return folders;
}

}  // namespace kvelo
