#pragma once

#include "util/CircleLines.h"
#include "writers/HoleMapData.h"

#include <QAbstractListModel>
#include <QAbstractItemView>
#include <QAbstractScrollArea>

#include <cstdint>
#include <memory>
#include <vector>

// The memo of a finished run, kept by the window: the circle lines as text, or, where the
// map holds every hole in thousandths, each line as the hole it is (four bytes a line instead
// of some thirty: a million holes must not cost the window more than the drawing's half).
struct RunMemo {
    CircleLines text;
    std::shared_ptr<const HoleMap> map; // set: line k is map hole holeOf[k]
    std::vector<uint32_t> holeOf;

    size_t size() const { return map ? holeOf.size() : text.size(); }
    QString Line(size_t k) const;
    // The first line that is map hole `hole`; -1 when none or when the lines are text.
    long long LineOfHole(size_t hole) const;
};

// The circle lines of a run as a list model: rows are read from the lines when the view asks
// for them, so a million lines cost no copy. Lines of the session are shown while a run goes
// on; the model is told when they change and when they must not be read (while a scan
// refills them). A finished run's memo belongs to the window.
class CircleLinesModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Shows these lines (null: none). They must stay unchanged until the next call.
    void SetLines(const CircleLines* lines);
    void SetMemo(std::shared_ptr<const RunMemo> memo);
    const CircleLines* Lines() const { return m_lines; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const CircleLines* m_lines = nullptr;
    std::shared_ptr<const RunMemo> m_memo;
};

// The memo: a read-only view of the circle lines that never takes the keyboard focus. It paints
// only the rows in sight, one line height each, and keeps nothing per row (an item view keeps
// two numbers a row: 8 MB for a million lines). It offers the few calls of an item view the
// window uses: the model, the current line, and scrolling to a line.
class CircleLinesView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit CircleLinesView(QWidget* parent = nullptr);

    void SetLines(const CircleLines* lines) { m_model.SetLines(lines); }
    void SetMemo(std::shared_ptr<const RunMemo> memo) { m_model.SetMemo(std::move(memo)); }
    int LineCount() const { return m_model.rowCount(); }
    QString Line(int row) const;

    QAbstractItemModel* model() { return &m_model; }
    QModelIndex currentIndex() const;
    void setCurrentIndex(const QModelIndex& index);
    void scrollTo(const QModelIndex& index, QAbstractItemView::ScrollHint hint = QAbstractItemView::EnsureVisible);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int RowHeight() const;
    int RowsInSight() const; // whole rows the viewport shows
    void UpdateScrollBars();
    void ModelReset();

    CircleLinesModel m_model;
    int m_current = -1;
    int m_widest = 0; // the widest line painted so far, in pixels
};
