#pragma once

#include <QAbstractListModel>
#include <QListView>

class CircleLines;

// The circle lines of a run as a list model: rows are read from the lines when the view asks
// for them, so a million lines cost no copy. The lines belong to the session; the model is
// told when they change and when they must not be read (while a scan refills them).
class CircleLinesModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Shows these lines (null: none). They must stay unchanged until the next call.
    void SetLines(const CircleLines* lines);
    const CircleLines* Lines() const { return m_lines; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const CircleLines* m_lines = nullptr;
};

// The memo: a read-only view of the circle lines that never takes the keyboard focus.
class CircleLinesView : public QListView {
    Q_OBJECT
public:
    explicit CircleLinesView(QWidget* parent = nullptr);

    void SetLines(const CircleLines* lines) { m_model.SetLines(lines); }
    int LineCount() const { return m_model.rowCount(); }
    QString Line(int row) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CircleLinesModel m_model;
};
