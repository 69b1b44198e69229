#pragma once
// The user's opt-out from the usage statistics and the engine-log reports: the setting
// "sroff" lists the MD5 digests of the report addresses the user refused, each followed by
// "|". Pure functions; thread-safe.
#include <string>
#include <string_view>

namespace kvelo {

// "sroff" after opting out of both addresses: a list longer than 1024 characters is first cut
// to its part from the 512th character on (so it cannot grow without end), then the
// lower-case hexadecimal MD5 of each non-empty address followed by "|" is appended.
std::string OptOutList(std::string_view sroff, std::string_view statisticsAddress,
                       std::string_view logAddress);

// True when the address is not empty and its digest occurs in the list: nothing is reported
// to it in this run.
bool OptedOut(std::string_view sroff, std::string_view address);

}  // namespace kvelo
