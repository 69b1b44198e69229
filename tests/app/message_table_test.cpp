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

// The help text names the extra keys, the mouse and the switches, one per CR LF line.
TEST(MessageTable, HelpText) {
  const std::string help = HelpText();
  EXPECT_EQ(help.rfind("  Дополнительные клавиши", 0), 0u);
  EXPECT_NE(help.find("F6 - соотношение сторон, F7 - вписать по ширине\r\n"), std::string::npos);
  EXPECT_NE(help.find("/ch N - включить N-ный канал\r\n"), std::string::npos);
  EXPECT_EQ(help.find('\n', 0) - 1, help.find('\r', 0));
}

}  // namespace
}  // namespace kvelo
