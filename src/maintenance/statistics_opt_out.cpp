/*
 * Keeps refused addresses as digest entries in one text; both functions build entries with the
 * same helper, so what one appends the other finds.
 */
#include "maintenance/statistics_opt_out.h"

#include "util/md5.h"

namespace kvelo {
namespace {

constexpr size_t kLongestList = 1024;
constexpr size_t kKeptFrom = 511;  // the 512th character, counted from 1

std::string Entry(std::string_view address) { return Md5Hex(address) + "|"; }

}  // namespace

std::string OptOutList(std::string_view sroff, std::string_view statisticsAddress,
                       std::string_view logAddress) {
  std::string list(sroff);
  // Erases the first 511 characters: 1025 become 514. The cut can split an entry, whose remainder
  // then matches no address.
  if (list.size() > kLongestList) list.erase(0, kKeptFrom);
  if (!statisticsAddress.empty()) list += Entry(statisticsAddress);
  if (!logAddress.empty()) list += Entry(logAddress);
  return list;
}

bool OptedOut(std::string_view sroff, std::string_view address) {
  return !address.empty() && sroff.find(Entry(address)) != std::string_view::npos;
}

}  // namespace kvelo
