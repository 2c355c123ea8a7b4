#include "app/CircleLinesView.h"

#include "util/CircleLines.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <climits>

namespace {
constexpr int kMargin = 3; // pixels left of every line
} // namespace

QString RunMemo::Line(size_t k) const
{
    if (!map)
        return text.text(k);
    std::string line;
    AppendCircleLine(line, map->holes.Thousandths(holeOf[k]));
    return QString::fromLatin1(line.data(), static_cast<qsizetype>(line.size()));
}

long long RunMemo::LineOfHole(size_t hole) const
{
    if (!map)
        return -1;
    const auto at = std::find(holeOf.begin(), holeOf.end(), static_cast<uint32_t>(hole));
    return at == holeOf.end() ? -1 : static_cast<long long>(at - holeOf.begin());
}

void CircleLinesModel::SetLines(const CircleLines* lines)
{
    beginResetModel();
    m_lines = lines;
    m_memo.reset();
    endResetModel();
}

void CircleLinesModel::SetMemo(std::shared_ptr<const RunMemo> memo)
{
    beginResetModel();
    m_lines = nullptr;
    m_memo = std::move(memo);
    endResetModel();
}

int CircleLinesModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    const size_t rows = m_memo ? m_memo->size() : m_lines ? m_lines->size() : 0;
    return rows > size_t(INT_MAX) ? INT_MAX : static_cast<int>(rows);
}

QVariant CircleLinesModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return QVariant();
    const size_t row = static_cast<size_t>(index.row());
    return m_memo ? m_memo->Line(row) : m_lines->text(row);
}

CircleLinesView::CircleLinesView(QWidget* parent) : QAbstractScrollArea(parent), m_model(this)
{
    setFocusPolicy(Qt::NoFocus); // lies outside the client area: Tab must never land here
    setAcceptDrops(false);       // a drop over it goes to the window's intake
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(1); // the vertical bar counts rows, the horizontal pixels
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] { ModelReset(); });
    UpdateScrollBars();
}

QString CircleLinesView::Line(int row) const
{
    return m_model.data(m_model.index(row)).toString();
}

QModelIndex CircleLinesView::currentIndex() const
{
    return m_current >= 0 ? m_model.index(m_current) : QModelIndex();
}

void CircleLinesView::setCurrentIndex(const QModelIndex& index)
{
    m_current = index.isValid() && index.model() == &m_model ? index.row() : -1;
    viewport()->update();
}

void CircleLinesView::scrollTo(const QModelIndex& index, QAbstractItemView::ScrollHint hint)
{
    if (!index.isValid() || index.model() != &m_model)
        return;
    const int row = index.row();
    const int top = verticalScrollBar()->value();
    const int rows = RowsInSight();
    switch (hint) {
    case QAbstractItemView::PositionAtTop:
        verticalScrollBar()->setValue(row);
        break;
    case QAbstractItemView::PositionAtBottom:
        verticalScrollBar()->setValue(row - rows + 1);
        break;
    case QAbstractItemView::PositionAtCenter:
        verticalScrollBar()->setValue(row - rows / 2);
        break;
    case QAbstractItemView::EnsureVisible:
        if (row < top)
            verticalScrollBar()->setValue(row);
        else if (row >= top + rows)
            verticalScrollBar()->setValue(row - rows + 1);
        break;
    }
}

int CircleLinesView::RowHeight() const
{
    return std::max(1, fontMetrics().lineSpacing() + 2);
}

int CircleLinesView::RowsInSight() const
{
    return std::max(1, viewport()->height() / RowHeight());
}

void CircleLinesView::UpdateScrollBars()
{
    const int rows = RowsInSight();
    verticalScrollBar()->setPageStep(rows);
    verticalScrollBar()->setRange(0, std::max(0, LineCount() - rows));
    const int width = m_widest + 2 * kMargin;
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
    horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
}

void CircleLinesView::ModelReset()
{
    m_current = -1;
    m_widest = 0;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

void CircleLinesView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const int height = RowHeight();
    const int first = verticalScrollBar()->value();
    const int last = std::min(LineCount() - 1, first + viewport()->height() / height);
    const int left = kMargin - horizontalScrollBar()->value();
    const QFontMetrics metrics = fontMetrics();
    const int widestBefore = m_widest;
    for (int row = first; row <= last; ++row) {
        const QString text = Line(row);
        const QRect line(0, (row - first) * height, viewport()->width(), height);
        if (row == m_current) {
            painter.fillRect(line, palette().brush(QPalette::Highlight));
            painter.setPen(palette().color(QPalette::HighlightedText));
        } else {
            painter.setPen(palette().color(QPalette::Text));
        }
        painter.drawText(line.adjusted(left, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        m_widest = std::max(m_widest, metrics.horizontalAdvance(text));
    }
    if (m_widest != widestBefore)
        UpdateScrollBars(); // a wider line came into sight: the horizontal bar reaches it
}

void CircleLinesView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void CircleLinesView::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_widest = 0;
        UpdateScrollBars();
    }
}

void CircleLinesView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void CircleLinesView::mousePressEvent(QMouseEvent* event)
{
    const int row = verticalScrollBar()->value() + event->position().toPoint().y() / RowHeight();
    if (event->button() == Qt::LeftButton && row >= 0 && row < LineCount())
        setCurrentIndex(m_model.index(row));
    QAbstractScrollArea::mousePressEvent(event);
}

void CircleLinesView::keyPressEvent(QKeyEvent* event)
{
    // Enter in the memo starts nothing: it must not travel on to the window's default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    const int rows = RowsInSight();
    int row = m_current;
    switch (event->key()) {
    case Qt::Key_Up: row = std::max(0, row - 1); break;
    case Qt::Key_Down: row = row + 1; break;
    case Qt::Key_PageUp: row = std::max(0, row - rows); break;
    case Qt::Key_PageDown: row = row + rows; break;
    case Qt::Key_Home: row = 0; break;
    case Qt::Key_End: row = LineCount() - 1; break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    row = std::min(row, LineCount() - 1);
    if (row >= 0) {
        setCurrentIndex(m_model.index(row));
        scrollTo(m_model.index(row));
    }
    event->accept();
}
