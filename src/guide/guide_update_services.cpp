// The update's default services: the HTTP client, gzip and the in-process archive reader.
#include "guide/guide_update.h"
#include "util/archive.h"
#include "util/gzip.h"
#include "util/http_client.h"

namespace kvelo {

GuideUpdateServices DefaultGuideUpdateServices(std::int64_t unpackLimitBytes) {
  GuideUpdateServices services;
  services.download = [](const std::string& url, const std::string& extraHeaders,
                         const std::string& toFile, const std::atomic<bool>* stop) {
    HttpResponseInfo info;
    HttpRequestOptions options;
    options.cancel = stop;
    options.info = &info;
    HttpRequest(url, FileMethod(toFile), extraHeaders, kProcessDefaultProxy, kProcessDefaultAccess,
                kProcessDefaultTimeout, "", options);
    // A transfer that broke off, or ended short of its announced length, is no guide: a
    // cut XMLTV file would convert into a store with the rest of the guide missing.
    if (!info.error.empty()) return false;
    if (info.contentLength > 0 && info.received < info.contentLength) return false;
    return info.status == 0 || (info.status >= 200 && info.status < 300);
  };
  services.gunzipInPlace = [unpackLimitBytes](const std::string& path) {
    return GunzipFileInPlace(path, unpackLimitBytes);
  };
  services.extract = [unpackLimitBytes](const std::string& archive, GuideContent,
                                        const std::string& folder) {
    return ExtractArchive(archive, folder, "*.*", unpackLimitBytes) > 0;
  };
  return services;
}

}  // namespace kvelo
