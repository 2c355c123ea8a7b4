#include "dialogs/ToolTableDialog.h"

#include "platform/AtomicFile.h"
#include "platform/BorvaneError.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QStringList kColumns = {QStringLiteral("kind"), QStringLiteral("dia"), QStringLiteral("pitch"),
                              QStringLiteral("predrill"), QStringLiteral("T"), QStringLiteral("H"),
                              QStringLiteral("cycle"), QStringLiteral("depth"), QStringLiteral("R"),
                              QStringLiteral("Q"), QStringLiteral("P"), QStringLiteral("S"),
                              QStringLiteral("F"), QStringLiteral("name"), QStringLiteral("angle"),
                              QStringLiteral("chamfer")};

const char* const kColumnHelp[] = {
    "種類: spot, drill, reamer, counterbore, countersink, tap",
    "工具径 (mm)、タップは呼び径 (M6 なら 6)",
    "タップのピッチ (mm)",
    "先に必要な下穴の径 (mm)、その径の drill の行が要ります",
    "工具番号 (1〜9999)",
    "工具長補正番号 (1〜9999)",
    "固定サイクル: G81, G82, G83, G73, G84, G85, G86, G89 (タップは G84)",
    "ザグリ・皿もみの穴底の Z (mm、負の値)、または through (ドリル・リーマ・タップ・センタードリルの深さは図面の指示と板厚から決まります)",
    "R 点 (mm)",
    "ペック量 (G83, G73)",
    "ドウェル (ms, G82, G89)",
    "主軸回転数 (min⁻¹)",
    "送り (mm/min)、タップで空欄なら S × ピッチ",
    "名前 (NC のコメントと段取り表に出ます)",
    "先端角 (度、drill・spot・countersink)、空欄なら 118 (先端の長さ 0.3 × 径、spot は 90)",
    "タップの食付き長さ (ピッチ数)、空欄なら 2.5",
};

// Splits CSV text into rows of cells: quotes around a cell may hold commas, doubled quotes
// and line ends; '#' lines (outside quotes) are comments.
struct CsvText {
    QStringList comments;
    QList<QStringList> rows;
};

CsvText SplitCsv(const QString& text)
{
    CsvText out;
    QStringList row;
    QString cell;
    bool quoted = false, rowStarted = false;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const QChar c = i < text.size() ? text[i] : QChar(u'\n');
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                cell += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                cell += c;
            }
            continue;
        }
        if (!rowStarted && cell.isEmpty() && row.isEmpty() && c == u'#') {
            const qsizetype end = text.indexOf(u'\n', i);
            out.comments << text.mid(i, end < 0 ? -1 : end - i).remove(u'\r');
            i = end < 0 ? text.size() : end;
            continue;
        }
        if (c == u'"' && cell.isEmpty()) {
            quoted = rowStarted = true;
        } else if (c == u',') {
            row << cell;
            cell.clear();
            rowStarted = true;
        } else if (c == u'\n') {
            if (rowStarted || !cell.trimmed().isEmpty()) {
                row << cell;
                out.rows << row;
            }
            row.clear();
            cell.clear();
            rowStarted = false;
        } else if (c != u'\r') {
            cell += c;
            rowStarted = true;
        }
    }
    return out;
}

QString CsvCell(const QString& text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.startsWith(u'#'))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

QString ToolTableProblemText(const ToolTableError& error)
{
    using P = ToolTableError::Problem;
    const QString at = error.line() > 0 ? QStringLiteral("%1 行目").arg(error.line()) : QString();
    const QString column = error.column().isEmpty() ? QString() : QStringLiteral("「%1」列").arg(error.column());
    const QString where = at + column;
    const QString value = error.value;
    QString what;
    switch (error.problem()) {
    case P::CannotRead: return QStringLiteral("工具表を読み込めません: %1（%2）").arg(error.path(), error.systemReason());
    case P::MissingColumn: what = QStringLiteral("この列がありません"); break;
    case P::UnknownColumn: what = QStringLiteral("工具表にない列名です"); break;
    case P::DuplicateColumn: what = QStringLiteral("同じ列名が二つあります"); break;
    case P::ExtraValue: what = QStringLiteral("列名のない欄に値があります"); break;
    case P::UnclosedQuote: what = QStringLiteral("引用符 \" が閉じていません"); break;
    case P::UnknownKind:
        what = QStringLiteral("「%1」は工具の種類ではありません（spot, drill, reamer, counterbore, countersink, tap）").arg(value);
        break;
    case P::BadNumber: what = QStringLiteral("「%1」は数値でないか、使える範囲にありません").arg(value); break;
    case P::MissingValue: what = QStringLiteral("値がありません"); break;
    case P::TOutOfRange: what = QStringLiteral("番号は 1〜9999 です（「%1」）").arg(value); break;
    case P::UnknownCycle:
        what = QStringLiteral("「%1」は使えるサイクルではありません（G81, G82, G83, G73, G84, G85, G86, G89）").arg(value);
        break;
    case P::TapWithoutPitch: what = QStringLiteral("タップにピッチ（pitch）がありません"); break;
    case P::TapNotG84: what = QStringLiteral("タップは G84 で、G84 はタップだけで使います"); break;
    case P::MissingPredrill: what = QStringLiteral("下穴 φ%1 のドリル（drill）の行がありません").arg(value); break;
    case P::Duplicate: what = QStringLiteral("同じ種類・同じ径（タップはピッチも）の工具がほかの行にもあります"); break;
    case P::DuplicateT: what = QStringLiteral("工具番号 T%1 はほかの行でも使われています（工具ごとに別の番号が要ります）").arg(value); break;
    case P::Empty: what = QStringLiteral("工具の行がありません"); break;
    case P::ThicknessMissing:
        return QStringLiteral("工具表に深さ through（貫通）の工具があります。読み取りの 板厚 (mm) を入れてください。");
    }
    const QString file = QFileInfo(error.path()).fileName();
    return where.isEmpty() ? QStringLiteral("工具表 %1: %2").arg(file, what)
                           : QStringLiteral("工具表 %1 の %2: %3").arg(file, where, what);
}

ToolTableDialog::ToolTableDialog(const QString& path, const QString& startFrom, QWidget* parent)
    : QDialog(parent), m_path(path)
{
    setObjectName(QStringLiteral("ToolTableDialog"));
    setWindowTitle(QStringLiteral("工具表"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_table = new QTableWidget(0, static_cast<int>(kColumns.size()), this);
    m_table->setObjectName(QStringLiteral("tblTools"));
    m_table->setHorizontalHeaderLabels(kColumns);
    for (int c = 0; c < kColumns.size(); ++c)
        m_table->horizontalHeaderItem(c)->setToolTip(QString::fromUtf8(kColumnHelp[c]));
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectItems);

    const auto button = [this](const char* name, const char* text, const char* tip) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(QString::fromUtf8(tip));
        b->setAutoDefault(false);
        return b;
    };
    QPushButton* add = button("btnAddTool", "行を追加", "選んだ行の下に工具の行を加えます");
    QPushButton* remove = button("btnRemoveTool", "行を削除", "選んだ行を消します");
    QPushButton* up = button("btnToolUp", "上へ", "選んだ行を一つ上へ");
    QPushButton* down = button("btnToolDown", "下へ", "選んだ行を一つ下へ");
    connect(add, &QPushButton::clicked, this, &ToolTableDialog::AddRow);
    connect(remove, &QPushButton::clicked, this, &ToolTableDialog::RemoveRow);
    connect(up, &QPushButton::clicked, this, [this] { MoveRow(-1); });
    connect(down, &QPushButton::clicked, this, [this] { MoveRow(1); });

    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("lblToolProblem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_problem->hide();

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("保存"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("閉じる"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Save())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* rowButtons = new QHBoxLayout;
    for (QPushButton* b : {add, remove, up, down})
        rowButtons->addWidget(b);
    rowButtons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("保存先: %1").arg(QDir::toNativeSeparators(path)), this));
    layout->addWidget(m_table, 1);
    layout->addLayout(rowButtons);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    resize(1000, 520);

    for (const QString& from : {path, startFrom}) {
        QFile file(from);
        if (!from.isEmpty() && file.open(QIODevice::ReadOnly)) {
            Load(file.readAll());
            return;
        }
    }
}

void ToolTableDialog::Load(const QByteArray& bytes)
{
    // The table reader decides the encoding (UTF-8 or Shift_JIS); for the cells, the same test.
    QString text = QString::fromUtf8(bytes);
    if (text.contains(QChar::ReplacementCharacter)) {
        try {
            text = QString::fromUtf8(FormatToolTable(ParseToolTable(bytes, m_path)));
        } catch (const ToolTableError&) {
            text = QString::fromLatin1(bytes); // shown as it is, to be mended
        }
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const CsvText csv = SplitCsv(text);
    m_comments = csv.comments;
    if (csv.rows.isEmpty())
        return;
    const QStringList header = csv.rows.first();
    m_table->setRowCount(static_cast<int>(csv.rows.size() - 1));
    for (qsizetype r = 1; r < csv.rows.size(); ++r)
        for (qsizetype c = 0; c < header.size() && c < csv.rows[r].size(); ++c) {
            const qsizetype column = kColumns.indexOf(header[c].trimmed());
            if (column >= 0)
                m_table->setItem(static_cast<int>(r - 1), static_cast<int>(column),
                                 new QTableWidgetItem(csv.rows[r][c].trimmed()));
        }
}

QByteArray ToolTableDialog::Csv() const
{
    QString text;
    for (const QString& comment : m_comments)
        text += comment + QStringLiteral("\r\n");
    text += kColumns.join(u',') + QStringLiteral("\r\n");
    for (int r = 0; r < m_table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m_table->columnCount(); ++c) {
            const QTableWidgetItem* item = m_table->item(r, c);
            cells << CsvCell(item ? item->text().trimmed() : QString());
        }
        text += cells.join(u',') + QStringLiteral("\r\n");
    }
    // With a byte-order mark, so that Excel reads the Japanese names right.
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

bool ToolTableDialog::Save()
{
    const QByteArray bytes = Csv();
    try {
        ParseToolTable(bytes, m_path);
    } catch (const ToolTableError& e) {
        // The file's line k holds the comments, then the header, then row k - comments - 2.
        const int row = e.line() > 0 ? static_cast<int>(e.line()) - static_cast<int>(m_comments.size()) - 2 : -1;
        ShowProblem(ToolTableProblemText(e), row, static_cast<int>(kColumns.indexOf(e.column())));
        return false;
    }
    try {
        QDir().mkpath(QFileInfo(m_path).absolutePath());
        WriteFileAtomically(m_path, bytes);
    } catch (const BorvaneError& e) {
        ShowProblem(QStringLiteral("工具表を保存できません: %1（%2）").arg(QDir::toNativeSeparators(m_path), e.systemReason()),
                    -1, -1);
        return false;
    }
    m_problem->hide();
    return true;
}

QString ToolTableDialog::Problem() const
{
    return m_problem->isHidden() ? QString() : m_problem->text();
}

void ToolTableDialog::ShowProblem(const QString& text, int row, int column)
{
    m_problem->setText(text);
    m_problem->show();
    if (row >= 0 && row < m_table->rowCount()) {
        m_table->setCurrentCell(row, column >= 0 ? column : 0);
        m_table->setFocus();
    }
}

void ToolTableDialog::AddRow()
{
    const int at = m_table->currentRow() >= 0 ? m_table->currentRow() + 1 : m_table->rowCount();
    m_table->insertRow(at);
    m_table->setCurrentCell(at, 0);
}

void ToolTableDialog::RemoveRow()
{
    if (m_table->currentRow() >= 0)
        m_table->removeRow(m_table->currentRow());
}

void ToolTableDialog::MoveRow(int by)
{
    const int from = m_table->currentRow();
    const int to = from + by;
    if (from < 0 || to < 0 || to >= m_table->rowCount())
        return;
    const int column = m_table->currentColumn();
    for (int c = 0; c < m_table->columnCount(); ++c) {
        QTableWidgetItem* a = m_table->takeItem(from, c);
        QTableWidgetItem* b = m_table->takeItem(to, c);
        m_table->setItem(from, c, b);
        m_table->setItem(to, c, a);
    }
    m_table->setCurrentCell(to, column);
}
