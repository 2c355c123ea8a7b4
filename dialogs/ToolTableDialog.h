#pragma once

// 工具表…: the shop's tool table as a table to edit, checked as the run checks it before it is
// saved (a bad cell is named by the table's row and Japanese head and selected), saved as CSV
// that Excel reads too. Heads are Japanese with units and the kind is picked from a list;
// the file keeps its English keys. Closing with changes unsaved asks first.

#include "features/ToolTable.h"

#include <QDialog>
#include <QStringList>

class QLabel;
class QTableWidget;

// A tool-table error in the window's words: which line and column of the file, what is wrong
// and what the column allows.
QString ToolTableProblemText(const ToolTableError& error);
// A cell as the file keeps it: full-width digits, letters and point (a Japanese input
// method's) in ASCII, a dash or long vowel mark as the minus, 貫通 as through, a kind's
// Japanese label as its key; the name only trimmed. column: the file's column, by index.
QString ToolCellText(int column, const QString& text);
// The editor's head of a file column ("dia": "径 mm").
QString ToolColumnHead(const QString& column);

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
    bool Modified() const { return m_modified; }

    // 閉じる, Esc or the window's close: asks to save changes not yet saved.
    void reject() override;

private:
    QString CellText(int row, int column) const;
    void Load(const QByteArray& bytes);
    // The table's row that the record at line of csv (as Csv() wrote it) holds, or -1.
    int RowOfLine(const QByteArray& csv, int line) const;
    QByteArray Csv() const;
    void ShowProblem(const QString& text, int row, int column);

    QString m_path;
    QStringList m_comments; // the file's comment lines, kept at its top
    QTableWidget* m_table = nullptr;
    QLabel* m_problem = nullptr;
    bool m_loading = false;  // cells being filled from the file: no change of the user's
    bool m_modified = false; // changed since loaded or saved
};
