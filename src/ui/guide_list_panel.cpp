/*
 * Turns the rows that BuildGuideList makes into a list view with a model, a delegate and cached
 * row heights. Fill stores its arguments, builds the rows, resets the model, then measures,
 * selects and scrolls. The model copies the texts but reads the archive bounds through a pointer
 * to the panel's view_, so both must be renewed together. A double click hands the row's number to
 * ArchivePlaybackText and emits the text it returns.
 */
#include "ui/guide_list_panel.h"

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "util/numbers.h"

namespace kvelo {

namespace {

constexpr int kFontPixels = 13;
constexpr int kMaxRowHeight = 255;
constexpr int kRowPadding = 4;
// The time column: the time with blanks around it, the archive mark in the blanks before.
const QString kTimeColumnSample = QStringLiteral("    00:00  ");
// These four blanks also open kTimeColumnSample, and TimeText ends with the same two. Keep them in
// step: GuideRowHeight measures with the sample while paint places the title after TimeText, so a
// difference would wrap titles at another width than was measured.
const QString kTimeIndent = QStringLiteral("    ");

QString TimeText(const QString& text) { return kTimeIndent + text.left(5) + QStringLiteral("  "); }

// Skips "HH:mm ": "20:15 News" gives "News", and a bare "20:15" gives an empty title, which still
// takes one line.
QString TitleOf(const QString& text) { return text.mid(6); }

}  // namespace

// The size is tested first because text[2] needs at least three characters; an empty row is
// therefore a plain row.
bool IsGuideProgrammeRow(const QString& text) { return text.size() > 2 && text[2] == ':'; }

int GuideRowHeight(const QString& text, const QFontMetrics& metrics, int listWidth) {
  const int a = metrics.height();
  if (!IsGuideProgrammeRow(text)) return a + kRowPadding;
  const QString title = TitleOf(text);
  // At least 1, since the width divides below and a list can be narrower than the time column.
  const int w = std::max(listWidth - metrics.horizontalAdvance(kTimeColumnSample), 1);
  const int titleWidth = metrics.horizontalAdvance(title);
  int lines = titleWidth <= w ? 1 : titleWidth / w + 1;
  // Word wrapping leaves the ends of lines unused, so a title may need a line more than its
  // width says; the row grows to what the wrapped title really takes, so nothing is cut.
  const QRect wrapped = metrics.boundingRect(QRect(0, 0, w, 1 << 20), Qt::TextWordWrap, title);
  lines = std::max(
      lines, qRound(static_cast<double>(wrapped.height()) / std::max(metrics.lineSpacing(), 1)));
  const int maxLines = std::max(1, static_cast<int>(RoundHalfEven(251.0 / a)));
  // Wrapped lines are a line spacing apart, which may exceed the line height by the font's
  // leading: the row is as high as the wrapped title when that is more.
  const int wrappedHeight = lines > 1 && lines <= maxLines ? wrapped.height() : 0;
  lines = std::min(lines, maxLines);
  // With a line height of 16, maxLines is 16, and 16 * 16 + 4 = 260 is cut to 255. With a of 15,
  // three lines and a wrapped height of 49, the row gets max(45, 49) + 4 = 53.
  return std::min(std::max(a * lines, wrappedHeight) + kRowPadding, kMaxRowHeight);
}

// The rows as a list model: the text, and whether the row lies within the archive bounds.
class GuideRowsModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  // Copies the texts but only borrows the view, which must stay alive and in step with them until
  // the next Reset.
  void Reset(const GuideListView* view) {
    beginResetModel();
    view_ = view;
    texts_.clear();
    for (const GuideRow& row : view->rows) texts_.push_back(QString::fromStdString(row.text));
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(texts_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole) return texts_[static_cast<size_t>(index.row())];
    return {};
  }
  const QString& Text(int row) const { return texts_[static_cast<size_t>(row)]; }
  bool InArchive(int row) const {
    return view_ && view_->firstArchiveRow >= 0 && row >= view_->firstArchiveRow &&
           row <= view_->lastArchiveRow && view_->rows[static_cast<size_t>(row)].number > 0;
  }

 private:
  // Null until the first Reset, which InArchive allows for. Within the archive bounds, a row whose
  // number is not positive still counts as outside the archive.
  const GuideListView* view_ = nullptr;
  std::vector<QString> texts_;
};

// Paints the rows and answers size queries from heights_. Relayout must run after a model reset or
// a change of width, or the heights belong to other rows.
class GuideRowPainter : public QAbstractItemDelegate {
 public:
  GuideRowPainter(const GuideRowsModel* rows, QObject* parent)
      : QAbstractItemDelegate(parent), rows_(rows) {
    font_.setPixelSize(kFontPixels);
  }

  const QFont& font() const { return font_; }
  void SetColors(const QColor& background, const QColor& text) {
    background_ = background;
    text_ = text;
  }
  // Heights for a list of this width.
  void Relayout(int width) {
    const QFontMetrics metrics(font_);
    heights_.clear();
    for (int row = 0; row < rows_->rowCount(); ++row)
      heights_.push_back(GuideRowHeight(rows_->Text(row), metrics, width));
  }
  int Height(int row) const {
    return row >= 0 && row < static_cast<int>(heights_.size()) ? heights_[static_cast<size_t>(row)]
                                                               : 0;
  }

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    return QSize(1, Height(index.row()));
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QRect rect = option.rect;
    const int row = index.row();
    const QString& text = rows_->Text(row);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter->save();
    painter->setFont(font_);
    // A selected row swaps the colours: the fill shades from a lighter to a darker tone of the
    // text colour, and the text takes the background's.
    if (selected) {
      QLinearGradient shade(rect.topLeft(), rect.bottomLeft());
      shade.setColorAt(0, text_.lighter(115));
      shade.setColorAt(1, text_.darker(135));
      painter->fillRect(rect, shade);
      painter->setPen(background_);
    } else {
      painter->fillRect(rect, background_);
      painter->setPen(text_);
    }
    const QFontMetrics metrics(font_);
    const int a = metrics.height();
    if (!IsGuideProgrammeRow(text)) {
      painter->drawText(rect.adjusted(1, 1, 0, 0),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                        metrics.elidedText(text, Qt::ElideRight, rect.width() - 1));
    } else {
      const QString time = TimeText(text);
      const int timeWidth = metrics.horizontalAdvance(time);
      painter->drawText(QRect(rect.left() + 1, rect.top() + 1, timeWidth, a),
                        Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, time);
      const QRect titleBox(rect.left() + 1 + timeWidth, rect.top() + 1,
                           rect.width() - 1 - timeWidth, rect.height() - 2);
      painter->drawText(titleBox, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, TitleOf(text));
      if (rows_->InArchive(row)) PaintArchiveMark(painter, rect, metrics, selected);
    }
    painter->restore();
  }

 private:
  // A right-pointing triangle in the blanks before the time.
  void PaintArchiveMark(QPainter* painter, const QRect& rect, const QFontMetrics& metrics,
                        bool selected) const {
    // For a line height of 16 and blanks 16 wide, side is 8 and the triangle 6.4 wide, so it
    // starts 1 + (16 - 6.4) / 2 = 5.8 from the left and 1 + (16 - 8) / 2 = 5 from the top.
    const qreal side = std::max(5.0, metrics.height() * 0.5);
    const qreal indent = metrics.horizontalAdvance(kTimeIndent);
    const qreal x = rect.left() + 1 + (indent - side * 0.8) / 2;
    const qreal y = rect.top() + 1 + (metrics.height() - side) / 2;
    QPainterPath triangle;
    triangle.moveTo(x, y);
    triangle.lineTo(x + side * 0.8, y + side / 2);
    triangle.lineTo(x, y + side);
    triangle.closeSubpath();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(selected ? background_ : QColor(230, 80, 80));
    painter->drawPath(triangle);
  }

  const GuideRowsModel* rows_;
  QFont font_;
  QColor background_{0, 0, 0};
  QColor text_{255, 255, 255};
  std::vector<int> heights_;
};

GuideListPanel::GuideListPanel(QWidget* parent)
    : QListView(parent),
      rows_(new GuideRowsModel(this)),
      painter_(new GuideRowPainter(rows_, this)),
      now_([] { return LocalNow(); }) {
  setModel(rows_);
  setItemDelegate(painter_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setFrameShape(QFrame::NoFrame);
  setUniformItemSizes(false);
  SetColors(QColor(0, 0, 0), QColor(255, 255, 255));
}

GuideListPanel::~GuideListPanel() = default;

void GuideListPanel::SetScrollBarShown(bool shown) {
  setVerticalScrollBarPolicy(shown ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void GuideListPanel::SetColors(const QColor& background, const QColor& text) {
  // The painter fills the rows, while the palette's base colour fills the viewport where there are
  // no rows.
  painter_->SetColors(background, text);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, background);
  colours.setColor(QPalette::Text, text);
  setPalette(colours);
  viewport()->update();
}

void GuideListPanel::ShowGuide(const GuideChannel& channel, ProgrammeList programmes,
                               int shiftHours, const std::string& archiveTemplate, DateTime now) {
  // The other arguments are dropped here, so new programmes for the channel already on show need
  // Fill. Testing for an index of 0 or more keeps the unset channel, -1, from counting as shown.
  if (isVisible() && channel.index == channel_.index && channel_.index >= 0) {
    setFocus();
    return;
  }
  Fill(channel, std::move(programmes), shiftHours, archiveTemplate, now);
  show();
  setFocus();
}

void GuideListPanel::Fill(const GuideChannel& channel, ProgrammeList programmes, int shiftHours,
                          const std::string& archiveTemplate, DateTime now) {
  channel_ = channel;
  programmes_ = std::move(programmes);
  shiftHours_ = shiftHours;
  archiveTemplate_ = archiveTemplate;
  const int depth = archiveTemplate.empty() ? 0 : channel.archiveDepth;
  // Order matters: the model points at view_, Relayout measures the model's new texts, and
  // scrollTo needs the positions from that layout.
  view_ = BuildGuideList(programmes_, shiftHours, now, depth);
  rows_->Reset(&view_);
  Relayout();
  // A negative selectedRow leaves the list without a current row, as the model reset cleared it.
  if (view_.selectedRow >= 0) setCurrentIndex(rows_->index(view_.selectedRow));
  // The running programme sits six rows below the top.
  scrollTo(rows_->index(std::max(view_.topRow, 0)), QAbstractItemView::PositionAtTop);
}

QRect GuideListPanel::RowRect(int row) const { return visualRect(rows_->index(row)); }

int GuideListPanel::RowHeight(int row) const { return painter_->Height(row); }

void GuideListPanel::Relayout() {
  painter_->Relayout(viewport()->width());
  doItemsLayout();
  viewport()->update();
}

void GuideListPanel::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  // Another width wraps the titles differently, so the cached heights no longer fit.
  Relayout();
}

void GuideListPanel::mouseDoubleClickEvent(QMouseEvent* event) {
  QListView::mouseDoubleClickEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex current = currentIndex();
  if (!current.isValid() || !rows_->InArchive(current.row())) return;
  const int number = view_.rows[static_cast<size_t>(current.row())].number;
  // The clock is read at the click, not at the fill, since the panel may have stood open for a
  // while; when no text comes back, nothing is emitted.
  const std::optional<std::string> text =
      ArchivePlaybackText(archiveTemplate_, channel_, programmes_, shiftHours_, number, now_());
  if (text) emit archiveRequested(channel_.index, QString::fromStdString(*text));
}

}  // namespace kvelo
