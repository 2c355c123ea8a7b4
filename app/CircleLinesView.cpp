#include "app/CircleLinesView.h"

#include "util/CircleLines.h"

#include <QFontDatabase>
#include <QKeyEvent>

#include <algorithm>
#include <climits>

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

CircleLinesView::CircleLinesView(QWidget* parent) : QListView(parent), m_model(this)
{
    setModel(&m_model);
    // Every row has the same height: the view then lays out a million rows without asking
    // each one for its size.
    setUniformItemSizes(true);
    setLayoutMode(QListView::SinglePass);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus); // lies outside the client area: Tab must never land here
    setAcceptDrops(false);       // a drop over it goes to the window's intake
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

QString CircleLinesView::Line(int row) const
{
    return m_model.data(m_model.index(row)).toString();
}

void CircleLinesView::keyPressEvent(QKeyEvent* event)
{
    // Enter in the memo starts nothing: it must not travel on to the window's default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}
