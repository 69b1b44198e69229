#pragma once
// The TV-guide list beside the video: the rows of BuildGuideList for one channel (day
// headers, empty rows, one row per programme), owner-drawn with rows of variable height.
// Plain rows are one line high (a + 4, a = the font's line height); a programme row
// ("HH:mm Title") shows the time in a column and the title word-wrapped beside it, as many
// lines as the title needs (at most round(251 / a), at most 255 pixels). The row of the
// running programme is selected and drawn with a gradient; programmes that the provider's
// archive can replay carry a triangle before their time, and a double click on one emits
// archiveRequested with the playback text that replays it (ArchivePlaybackText): the owner
// closes the panel and switches to the channel with that text in place of its address.
//
// User-interface thread only.
#include <QColor>
#include <QListView>
#include <functional>
#include <string>
#include <vector>

#include "guide/guide_lookup.h"
#include "guide/guide_store.h"
#include "util/date_time.h"

class QFontMetrics;

namespace kvelo {

class GuideRowPainter;
class GuideRowsModel;

// The height of a guide row of this text in a list `listWidth` pixels wide.
int GuideRowHeight(const QString& text, const QFontMetrics& metrics, int listWidth);

// True for a programme row: its third character is ':' (the text begins "HH:mm ").
bool IsGuideProgrammeRow(const QString& text);

class GuideListPanel : public QListView {
  Q_OBJECT

 public:
  explicit GuideListPanel(QWidget* parent = nullptr);
  ~GuideListPanel() override;

  // Shows the guide of a channel: the rows are built anew unless the panel is visible and
  // shows that channel already (then it is only focused). The channel's archive rows are
  // marked when an archive template is set and the channel has an archive depth.
  void ShowGuide(const GuideChannel& channel, ProgrammeList programmes, int shiftHours,
                 const std::string& archiveTemplate, DateTime now);
  // Builds the rows anew, whatever the panel shows.
  void Fill(const GuideChannel& channel, ProgrammeList programmes, int shiftHours,
            const std::string& archiveTemplate, DateTime now);

  // The channel shown (-1 before the first fill).
  int channelIndex() const { return channel_.index; }
  const GuideListView& guideRows() const { return view_; }
  // Row r as laid out.
  QRect RowRect(int row) const;
  int RowHeight(int row) const;

  // "playlist-scroll": the list shows a scroll bar.
  void SetScrollBarShown(bool shown);
  // The video window's background and the list's text colour.
  void SetColors(const QColor& background, const QColor& text);
  // Where the time for the archive check of a double click comes from (the local clock by
  // default; tests fix it).
  void SetClock(std::function<DateTime()> now) { now_ = std::move(now); }

 signals:
  // The archive programme of a double-clicked row: the channel and the playback text
  // ("address\tname shown").
  void archiveRequested(int channel, const QString& playText);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  static GuideChannel NoChannel() {
    GuideChannel none;
    none.index = -1;
    return none;
  }
  void Relayout();

  GuideRowsModel* rows_;      // owned (QObject child)
  GuideRowPainter* painter_;  // owned (QObject child)
  GuideChannel channel_ = NoChannel();
  ProgrammeList programmes_;
  int shiftHours_ = 0;
  std::string archiveTemplate_;
  GuideListView view_;
  std::function<DateTime()> now_;
};

}  // namespace kvelo
