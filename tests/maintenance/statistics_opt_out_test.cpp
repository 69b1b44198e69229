#include "maintenance/statistics_opt_out.h"

#include <gtest/gtest.h>

#include <string>

#include "util/md5.h"

namespace kvelo {
namespace {

// Opting out appends the digest of each set address followed by "|"; a list longer than 1024
// characters is first cut to its part from the 512th character on.
TEST(StatisticsOptOutTest, ListGrowsByTheDigestsAndIsCutWhenLong) {
  const std::string stat = "http://stat.example.net/report";
  const std::string log = "http://log.example.net/upload";
  EXPECT_EQ(OptOutList("", stat, log), Md5Hex(stat) + "|" + Md5Hex(log) + "|");
  EXPECT_EQ(OptOutList("a|", "", log), "a|" + Md5Hex(log) + "|");
  EXPECT_EQ(OptOutList("a|", "", ""), "a|");

  std::string longList;
  for (int i = 0; i < 1100; ++i) longList.push_back(static_cast<char>('a' + i % 26));
  const std::string cut = OptOutList(longList, stat, "");
  EXPECT_EQ(cut, longList.substr(511) + Md5Hex(stat) + "|");
  EXPECT_EQ(longList.substr(511).size(), 589u);
  const std::string exactly1024(1024, 'x');
  EXPECT_EQ(OptOutList(exactly1024, "", ""), exactly1024);
}

// An address is opted out when its digest with the "|" occurs in the list; an empty address
// never is.
TEST(StatisticsOptOutTest, OptedOutFindsTheDigest) {
  const std::string stat = "http://stat.example.net/report";
  const std::string list = "0123|" + Md5Hex(stat) + "|";
  EXPECT_TRUE(OptedOut(list, stat));
  EXPECT_FALSE(OptedOut(list, "http://other.example.net/"));
  EXPECT_FALSE(OptedOut(Md5Hex(stat), stat));  // without its "|"
  EXPECT_FALSE(OptedOut(list, ""));
}

}  // namespace
}  // namespace kvelo
