// The TV-guide list beside the video: row heights (plain rows one line, long titles wrapped
// onto the lines they need), the running programme selected, the archive triangle on the
// rows the archive can replay, and a double click on such a row asking for its replay.
#include "ui/guide_list_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QSignalSpy>

#include "channel_widgets_support.h"
#include "ui_app.h"
#include "util/date_time.h"

namespace kvelo {
namespace {

constexpr char kTemplate[] = "http://archive.example/%tvg%?start=%utcstart%&end=%utcend%";
const QColor kArchiveMark(230, 80, 80);

class GuideListPanelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(test::UiApp(), nullptr);
    SetDateLanguage(DateLanguage::kRussian);
    now_ = EncodeDate(2024, 3, 7) + 12.25 / 24;  // Thursday 7 March, 12:15
    std::vector<TProg> programmes;
    const char* titles[] = {"Доброе утро",
                            "Новости",
                            "Документальный фильм о строительстве самого длинного моста через "
                            "пролив, снятый за пять лет работы съёмочной группы",
                            "Погода",
                            "Художественный фильм",
                            "Вечерние новости"};
    // Yesterday 18:00 and 21:00, then today from 06:00 every three hours.
    programmes.push_back({EncodeDate(2024, 3, 6) + 18.0 / 24, "Вчерашний сериал"});
    programmes.push_back({EncodeDate(2024, 3, 6) + 21.0 / 24, "Вчерашнее ток-шоу"});
    for (int i = 0; i < 6; ++i)
      programmes.push_back({EncodeDate(2024, 3, 7) + (6.0 + 3 * i) / 24, titles[i]});
    programmes_ = test::MakeProgrammes(programmes);
    channel_.index = 3;
    channel_.name = "Первый";
    channel_.guideId = "one";
    channel_.mrl = "http://live.example/one";
    channel_.archiveDepth = 24;
    panel_ = std::make_unique<GuideListPanel>();
    panel_->SetClock([this] { return now_; });
    panel_->resize(300, 560);
  }

  void DoubleClick(int row) {
    const QPoint pos = panel_->RowRect(row).center();
    QWidget* viewport = panel_->viewport();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                              QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, QPointF(pos), QPointF(viewport->mapToGlobal(pos)), Qt::LeftButton,
                        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                        Qt::NoModifier);
      QApplication::sendEvent(viewport, &event);
    }
  }

  int RowOfProgramme(int number) const {
    const auto& rows = panel_->guideRows().rows;
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].number == number) return static_cast<int>(i);
    return -1;
  }

  DateTime now_ = 0;
  ProgrammeList programmes_;
  GuideChannel channel_;
  std::unique_ptr<GuideListPanel> panel_;
};

// Plain rows are one line high and programme rows as many lines as their wrapped title
// takes; the running programme is selected; archive rows carry the triangle; the screenshot
// shows it all.
TEST_F(GuideListPanelTest, RowsHeightsSelectionAndArchiveMarks) {
  panel_->ShowGuide(channel_, programmes_, 0, kTemplate, now_);
  ASSERT_TRUE(test::PumpUntil([&] { return panel_->isVisible(); }, 2000));
  test::PumpEvents(50);
  const GuideListView& view = panel_->guideRows();
  // Programmes 1, 2 yesterday, 3...8 today; 5 ("Документальный фильм ...") runs 12:00-15:00.
  const int running = RowOfProgramme(5);
  ASSERT_GE(running, 0);
  EXPECT_EQ(view.selectedRow, running);
  EXPECT_EQ(panel_->currentIndex().row(), running);
  // The archive runs from yesterday 18:00 (within 24 hours of now) to the programme before.
  EXPECT_EQ(view.firstArchiveRow, RowOfProgramme(1));
  EXPECT_EQ(view.lastArchiveRow, running - 1);

  QFont font;
  font.setPixelSize(13);
  const QFontMetrics metrics(font);
  const int a = metrics.height();
  EXPECT_EQ(panel_->RowRect(0).height(), a + 4) << "an empty row";
  EXPECT_EQ(panel_->RowRect(RowOfProgramme(6)).height(), a + 4) << "a short title";
  const int wrapped = panel_->RowRect(running).height();
  EXPECT_GE(wrapped, 3 * a + 4) << "the long title is not wrapped onto its lines";
  EXPECT_LE(wrapped, 255);
  // The whole wrapped title fits below the row's top margin: nothing is cut off.
  const QString title = QString::fromStdString(view.rows[running].text).mid(6);
  const int titleWidth =
      panel_->viewport()->width() - 1 - metrics.horizontalAdvance(QStringLiteral("    00:00  "));
  EXPECT_LE(
      metrics.boundingRect(QRect(0, 0, titleWidth, 10000), Qt::TextWordWrap, title).height() + 1,
      wrapped);
  EXPECT_EQ(wrapped, GuideRowHeight(QString::fromStdString(view.rows[running].text), metrics,
                                    panel_->viewport()->width()));
  // A title that would need more than round(251 / a) lines stops there.
  const QString endless = QStringLiteral("10:00 ") + QString("слово ").repeated(400);
  EXPECT_EQ(GuideRowHeight(endless, metrics, 300),
            std::min(a * static_cast<int>(std::lround(251.0 / a)) + 4, 255));

  const QImage shot = panel_->grab().toImage();
  const std::string path = test::SaveArtifact(shot, "guide_list_archive.png");
  const auto markPixels = [&](int row) {
    const QRect rect = panel_->RowRect(row);
    return test::CountPixels(shot, QRect(rect.left(), rect.top(), 26, a + 2), kArchiveMark, 40);
  };
  EXPECT_GT(markPixels(RowOfProgramme(1)), 6) << path;
  EXPECT_GT(markPixels(running - 1), 6) << path;
  EXPECT_EQ(markPixels(running), 0) << "the running programme is marked: " << path;
  EXPECT_EQ(markPixels(RowOfProgramme(7)), 0) << "a future programme is marked: " << path;
  // The selected row is drawn with the gradient: its top lighter than its bottom.
  const QRect selected = panel_->RowRect(running);
  EXPECT_GT(shot.pixelColor(selected.right() - 2, selected.top() + 1).lightness(),
            shot.pixelColor(selected.right() - 2, selected.bottom() - 1).lightness());
}

// A double click on an archive row asks for that programme's replay with the playback text
// the archive gives; the running programme and later ones are not replayed.
TEST_F(GuideListPanelTest, DoubleClickOnArchiveRowRequestsTheReplay) {
  panel_->ShowGuide(channel_, programmes_, 0, kTemplate, now_);
  ASSERT_TRUE(test::PumpUntil([&] { return panel_->isVisible(); }, 2000));
  QSignalSpy requested(panel_.get(), &GuideListPanel::archiveRequested);
  const int news = RowOfProgramme(4);  // "Новости" 09:00-12:00, ended
  DoubleClick(news);
  ASSERT_EQ(requested.count(), 1);
  const auto expected = ArchivePlaybackText(kTemplate, channel_, programmes_, 0,
                                            panel_->guideRows().rows[news].number, now_);
  ASSERT_TRUE(expected);
  EXPECT_EQ(requested.at(0).at(0).toInt(), 3);
  EXPECT_EQ(requested.at(0).at(1).toString().toStdString(), *expected);
  EXPECT_NE(expected->find("\t09:00-12:00 Новости"), std::string::npos) << *expected;

  DoubleClick(RowOfProgramme(5));
  DoubleClick(RowOfProgramme(7));
  DoubleClick(1);  // the day header
  EXPECT_EQ(requested.count(), 1);

  // Without an archive template nothing is marked or replayed.
  panel_->Fill(channel_, programmes_, 0, "", now_);
  EXPECT_EQ(panel_->guideRows().firstArchiveRow, -1);
  DoubleClick(news);
  EXPECT_EQ(requested.count(), 1);
}

// Shown again for the channel it shows, the list is only focused; for another channel, or a
// hidden list, it is built anew; without a guide it says so.
TEST_F(GuideListPanelTest, RebuiltOnlyForAnotherChannel) {
  panel_->ShowGuide(channel_, programmes_, 0, kTemplate, now_);
  ASSERT_TRUE(test::PumpUntil([&] { return panel_->isVisible(); }, 2000));
  const size_t rows = panel_->guideRows().rows.size();
  panel_->ShowGuide(channel_, nullptr, 0, kTemplate, now_);
  EXPECT_EQ(panel_->guideRows().rows.size(), rows);
  GuideChannel other = channel_;
  other.index = 4;
  panel_->ShowGuide(other, nullptr, 0, kTemplate, now_);
  ASSERT_EQ(panel_->guideRows().rows.size(), 1u);
  EXPECT_EQ(panel_->guideRows().rows[0].text, "   Нет информации");
  EXPECT_EQ(panel_->channelIndex(), 4);
}

}  // namespace
}  // namespace kvelo
