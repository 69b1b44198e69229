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
    HttpRequestParams request;
    request.url = url;
    request.sink = HttpBodySink::File(toFile);
    request.headers = extraHeaders;
    // An endless answer would otherwise fill the disk; a capped download is a failure.
    request.maxBytes = HttpClientSettings::DownloadByteCap();
    request.cancel = stop;
    request.info = &info;
    HttpRequest(request);
    // A transfer that broke off, ended short of its announced length or passed the cap is no
    // guide (the client then leaves no file): a cut XMLTV file would convert into a store
    // with the rest of the guide missing.
    if (!info.complete) return false;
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
