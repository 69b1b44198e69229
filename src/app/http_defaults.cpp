/*
 * Splits the host list from the settings and hands it, with the download cap, to the HTTP client
 * as process-wide defaults.
 */
#include "app/http_defaults.h"

#include "util/http_client.h"
#include "util/text.h"

namespace kvelo {

std::vector<std::string> ParseHostList(std::string_view text) {
  std::vector<std::string> hosts;
  std::string current;
  for (char c : text) {
    if (c == ';' || c == ',' || IsBlank(c)) {
      if (!current.empty()) hosts.push_back(std::move(current));
      // A moved-from string has unspecified contents, so it is emptied before the next name.
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) hosts.push_back(std::move(current));
  return hosts;
}

void InitHttpDefaults(const SettingsStore& store) {
  HttpRequest(HttpRequestParams{});  // the empty address builds the agent and library version
  SetRelaxedCertHosts(ParseHostList(store.Read(kRelaxedCertHostsKey)));
  constexpr int kBytesPerMiBShift = 20;
  // Widened before the shift: 2048 MiB is 2147483648 bytes, one more than a 32-bit int holds.
  HttpClientSettings::SetDownloadByteCap(int64_t{store.ReadInt(kDownloadMaxMbKey)}
                                         << kBytesPerMiBShift);
}

}  // namespace kvelo
