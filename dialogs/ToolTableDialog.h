#pragma once

// 工具表…: the shop's tool table as a table to edit, checked as the run checks it before it is
// saved (a bad cell is named in Japanese and selected), saved as CSV that Excel reads too.

#include "features/ToolTable.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QTableWidget;

// A tool-table error in the window's words: which line and column, and what is wrong.
QString ToolTableProblemText(const ToolTableError& error);

class ToolTableDialog : public QDialog {
    Q_OBJECT
public:
    // Edits the table at path; when there is none yet, starts from the one at startFrom (the
    // shipped defaults), or from the header alone.
    ToolTableDialog(const QString& path, const QString& startFrom, QWidget* parent = nullptr);

    QTableWidget* table() const { return m_table; }
    // Checks the table and writes it to its path; false (and the problem shown in the dialog,
    // its cell selected) when it is refused or cannot be written.
    bool Save();
    // The problem shown by the last refused save.
    QString Problem() const;

    void AddRow();
    void RemoveRow();
    void MoveRow(int by);

private:
    void Load(const QByteArray& bytes);
    QByteArray Csv() const;
    void ShowProblem(const QString& text, int row, int column);

    QString m_path;
    QStringList m_comments; // the file's comment lines, kept at its top
    QTableWidget* m_table = nullptr;
    QLabel* m_problem = nullptr;
};
