#include "app/message_table.h"

#include <gtest/gtest.h>

namespace kvelo {
namespace {

// Message boxes show "\n" as line breaks and put the value in place of "%s".
TEST(MessageTable, BoxTextBreaksLinesAndFillsValue) {
  EXPECT_STREQ(MessageSource(5), "Громкость");
  EXPECT_STREQ(MessageSource(18), "Файл или поток");
  EXPECT_STREQ(MessageSource(40), "");
  EXPECT_STREQ(MessageSource(-1), "");
  EXPECT_EQ(MessageBoxText(33, "http://example.org/"),
            "Доступно обновление плеера\nИсточник - http://example.org/\n\nХотите установить?");
  EXPECT_EQ(MessageBoxText(25, "Провайдер"), "Подключение к Провайдер");
  EXPECT_EQ(MessageText(6), "-");
}

}  // namespace
}  // namespace kvelo
