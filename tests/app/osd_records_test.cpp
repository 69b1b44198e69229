#include "app/osd_records.h"

#include <gtest/gtest.h>

namespace kvelo {
namespace {

// Records written by the builders read back with every field; other texts are empty boxes.
TEST(OsdRecordsTest, RecordsReadBack) {
  OsdRecord message = ParseOsdRecord(OsdMessageRecord("Нет сигнала | проверьте кабель"));
  EXPECT_EQ(message.kind, OsdRecordKind::kMessage);
  EXPECT_EQ(message.text, "Нет сигнала | проверьте кабель");

  OsdRecord volume = ParseOsdRecord(OsdAdjustmentRecord(0, "Громкость", 37, "37%"));
  EXPECT_EQ(volume.kind, OsdRecordKind::kAdjustment);
  EXPECT_EQ(volume.text, "Громкость: 37%");
  EXPECT_EQ(volume.progress, 370);

  OsdRecord channel = ParseOsdRecord("$ch|12|400|06:00|07:00|Новости|");
  EXPECT_EQ(channel.kind, OsdRecordKind::kChannel);
  EXPECT_EQ(channel.number, 12);
  EXPECT_EQ(channel.progress, 400);
  EXPECT_EQ(channel.left, "06:00");
  EXPECT_EQ(channel.right, "07:00");
  EXPECT_EQ(channel.title, "Новости");

  for (const char* empty : {"", "$ch|12||06:00|07:00|x|", "$ch|12|40", "$other|x|", "plain text",
                            "$vol|x|Громкость|37|37%|", "$ch|99999999999|1|a|b|c|"})
    EXPECT_EQ(ParseOsdRecord(empty).kind, OsdRecordKind::kEmpty) << empty;
}

// A channel record may carry the programme that follows as a seventh field; a bar in its title
// does not cut it, and a record without it reads as before.
TEST(OsdRecordsTest, UpcomingProgrammeField) {
  const std::string record = OsdWithUpcoming("$ch|3|166|21:00|21:30|Новости|", "21:30", "Кино | 2");
  EXPECT_EQ(record, "$ch|3|166|21:00|21:30|Новости|21:30 Кино / 2|");
  const OsdRecord parsed = ParseOsdRecord(record);
  EXPECT_EQ(parsed.kind, OsdRecordKind::kChannel);
  EXPECT_EQ(parsed.title, "Новости");
  EXPECT_EQ(parsed.next, "21:30 Кино / 2");
  EXPECT_EQ(OsdChannelLowerLine(parsed), " 17% Новости");
  EXPECT_EQ(OsdUpcomingLine(parsed), " → 21:30 Кино / 2 ");
  const OsdRecord without = ParseOsdRecord("$ch|3|166|21:00|21:30|Новости|");
  EXPECT_EQ(without.next, "");
  EXPECT_EQ(OsdUpcomingLine(without), "");
  EXPECT_EQ(OsdUpcomingLine(ParseOsdRecord("$info|21:30 Кино|")), "");
}

// The lower line shows the rounded percentage, and no " 0%" without a left time.
TEST(OsdRecordsTest, ChannelLowerLine) {
  EXPECT_EQ(OsdChannelLowerLine(ParseOsdRecord("$ch|1|405|06:00|07:00|Новости|")), " 40% Новости");
  EXPECT_EQ(OsdChannelLowerLine(ParseOsdRecord("$ch|1|0||05:00|film|")), " film");
  EXPECT_EQ(OsdPositionRecord(0, 0.2504, "00:01:15", "00:05:00", "clip"),
            "$ch|0|250|00:01:15|00:05:00|clip|");
  EXPECT_EQ(OsdPositionRecord(0, -0.5, "", "", "live"), "$ch|0|0|||live|");
}

// Adjustment values: volume in percent, brightness and contrast around the middle, zoom.
TEST(OsdRecordsTest, AdjustmentValues) {
  EXPECT_EQ(OsdAdjustmentValue(0, 37), "37%");
  EXPECT_EQ(OsdAdjustmentValue(1, 50), "0");  // the default brightness (slider 100 of 200)
  EXPECT_EQ(OsdAdjustmentValue(1, 55), "+5");
  EXPECT_EQ(OsdAdjustmentValue(2, 47), "-3");
  EXPECT_EQ(OsdAdjustmentValue(3, 20), "+20%");
  EXPECT_EQ(OsdChannelLine(7, "Новости", 0, "12:30"), " 7. Новости  ");
  EXPECT_EQ(OsdChannelLine(7, "Новости", 2, "12:30"), " 7. Новости | 12:30  ");
}

}  // namespace
}  // namespace kvelo
