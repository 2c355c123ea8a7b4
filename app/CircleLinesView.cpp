#include "app/CircleLinesView.h"

#include "util/CircleLines.h"

#include <QFontDatabase>
#include <QKeyEvent>

#include <climits>

void CircleLinesModel::SetLines(const CircleLines* lines)
{
    beginResetModel();
    m_lines = lines;
    endResetModel();
}

int CircleLinesModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_lines)
        return 0;
    return m_lines->size() > size_t(INT_MAX) ? INT_MAX : static_cast<int>(m_lines->size());
}

QVariant CircleLinesModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !m_lines || !index.isValid() || index.row() < 0 ||
        static_cast<size_t>(index.row()) >= m_lines->size())
        return QVariant();
    return m_lines->text(static_cast<size_t>(index.row()));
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
