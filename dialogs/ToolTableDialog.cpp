#include "dialogs/ToolTableDialog.h"

#include "platform/AtomicFile.h"
#include "platform/BorvaneError.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QStringList kColumns = {QStringLiteral("kind"), QStringLiteral("dia"), QStringLiteral("pitch"),
                              QStringLiteral("predrill"), QStringLiteral("T"), QStringLiteral("H"),
                              QStringLiteral("cycle"), QStringLiteral("depth"), QStringLiteral("R"),
                              QStringLiteral("Q"), QStringLiteral("P"), QStringLiteral("S"),
                              QStringLiteral("F"), QStringLiteral("name"), QStringLiteral("angle"),
                              QStringLiteral("chamfer")};

// The heads the editor shows, with units, by the CSV's columns; the file keeps its keys.
const char* const kColumnHeads[] = {
    "種類", "径 mm", "ピッチ mm", "下穴径 mm", "工具番号 T", "補正番号 H", "サイクル", "深さ Z mm", "R 点 mm",
    "切込み Q mm", "ドウェル P ms", "回転数 S min⁻¹", "送り F mm/min", "名前", "先端角 °", "食付き ピッチ数",
};

enum Column { Kind = 0, Dia, Pitch, Predrill, T, H, Cycle, Depth, R, Q, P, S, F, Name, Angle, Chamfer };

// The kinds as the drop-down shows them, by the key the file holds.
struct KindLabel {
    const char* key;
    const char* label;
};
const KindLabel kKinds[] = {
    {"spot", "センタードリル"}, {"drill", "ドリル"},      {"reamer", "リーマ"},
    {"counterbore", "ザグリ"},  {"countersink", "皿モミ"}, {"tap", "タップ"},
};

QString KindLabelOf(const QString& key)
{
    for (const KindLabel& k : kKinds)
        if (key == QLatin1String(k.key))
            return QString::fromUtf8(k.label);
    return key;
}

// The kind column: the Japanese label shown and picked from a list, the key stored.
class KindDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale&) const override { return KindLabelOf(value.toString()); }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* box = new QComboBox(parent);
        box->setObjectName(QStringLiteral("cmbToolKind"));
        for (const KindLabel& k : kKinds)
            box->addItem(QString::fromUtf8(k.label), QString::fromLatin1(k.key));
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* box = static_cast<QComboBox*>(editor);
        const int at = box->findData(index.data(Qt::EditRole).toString());
        box->setCurrentIndex(at >= 0 ? at : 1); // a new row: a drill
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QComboBox*>(editor)->currentData(), Qt::EditRole);
    }
};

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

// A column by its name as a header spells it (the reader takes any case); -1 for none.
int ColumnIndex(const QString& name)
{
    for (qsizetype c = 0; c < kColumns.size(); ++c)
        if (kColumns[c].compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return static_cast<int>(c);
    return -1;
}

// What a column allows, said with a refusal of its value.
QString AllowedIn(const QString& column)
{
    switch (ColumnIndex(column)) {
    case Depth: return QStringLiteral("深さは穴底の Z で、負の値（例 -12）か through（貫通）です");
    case R: return QStringLiteral("R 点は材料の上（正の値、例 2）で、穴底より上です");
    case T:
    case H: return QStringLiteral("1〜9999 の整数です");
    case Dia:
    case Pitch:
    case Predrill: return QStringLiteral("正の値です（mm）");
    case Q: return QStringLiteral("正の値です（mm）");
    case P: return QStringLiteral("0 以上の値です（ms）");
    case S:
    case F: return QStringLiteral("正の値です");
    case Angle: return QStringLiteral("0 より大きく 180 より小さい角度です（空欄なら 118）");
    case Chamfer: return QStringLiteral("正の値です（空欄なら 2.5）");
    default: return QString();
    }
}

// What is wrong, without where: the same words for the run and for the editor.
QString ProblemWhat(const ToolTableError& error)
{
    using P = ToolTableError::Problem;
    const QString value = error.value;
    switch (error.problem()) {
    case P::CannotRead: return QString();
    case P::MissingColumn: return QStringLiteral("この列がありません");
    case P::UnknownColumn: return QStringLiteral("工具表にない列名です");
    case P::DuplicateColumn: return QStringLiteral("同じ列名が二つあります");
    case P::ExtraValue: return QStringLiteral("列名のない欄に値があります");
    case P::UnclosedQuote: return QStringLiteral("引用符 \" が閉じていません");
    case P::UnknownKind:
        return QStringLiteral("「%1」は工具の種類ではありません（spot, drill, reamer, counterbore, countersink, tap）").arg(value);
    case P::BadNumber: {
        const QString allowed = AllowedIn(error.column());
        const QString what = QStringLiteral("「%1」は数値でないか、使える範囲にありません").arg(value);
        return allowed.isEmpty() ? what : what + QStringLiteral("（") + allowed + QStringLiteral("）");
    }
    case P::MissingValue: {
        const QString allowed = AllowedIn(error.column());
        return allowed.isEmpty() ? QStringLiteral("値がありません") : QStringLiteral("値がありません（%1）").arg(allowed);
    }
    case P::TOutOfRange: return QStringLiteral("番号は 1〜9999 です（「%1」）").arg(value);
    case P::UnknownCycle:
        return QStringLiteral("「%1」は使えるサイクルではありません（G81, G82, G83, G73, G84, G85, G86, G89）").arg(value);
    case P::TapWithoutPitch: return QStringLiteral("タップにピッチ（pitch）がありません");
    case P::TapNotG84: return QStringLiteral("タップは G84 で、G84 はタップだけで使います");
    case P::MissingPredrill: return QStringLiteral("下穴 φ%1 のドリル（drill）の行がありません").arg(value);
    case P::Duplicate: return QStringLiteral("同じ種類・同じ径（タップはピッチも）の工具がほかの行にもあります");
    case P::DuplicateT: return QStringLiteral("工具番号 T%1 はほかの行でも使われています（工具ごとに別の番号が要ります）").arg(value);
    case P::Empty: return QStringLiteral("工具の行がありません");
    case P::ThicknessMissing: return QString();
    }
    return QString();
}

} // namespace

QString ToolCellText(int column, const QString& text)
{
    if (column == Name)
        return text.trimmed();
    // What a Japanese input method types: full-width digits, point, minus and letters, and
    // the long vowel mark or a dash for a minus.
    QString ascii = text.normalized(QString::NormalizationForm_KC);
    for (QChar& c : ascii)
        if (c == QChar(0x2212) || c == QChar(0x30FC) || (c >= QChar(0x2010) && c <= QChar(0x2015)))
            c = u'-';
    ascii.remove(u' ');
    if (column == Kind) {
        for (const KindLabel& k : kKinds)
            if (ascii == QString::fromUtf8(k.label))
                return QString::fromLatin1(k.key);
        return ascii.toLower();
    }
    if (column == Depth && (ascii == QStringLiteral("貫通") || ascii.compare(QStringLiteral("through"), Qt::CaseInsensitive) == 0))
        return QStringLiteral("through");
    if (column == Cycle)
        return ascii.toUpper();
    return ascii;
}

QString ToolColumnHead(const QString& column)
{
    const int c = ColumnIndex(column);
    return c < 0 ? column : QString::fromUtf8(kColumnHeads[c]);
}

QString ToolTableProblemText(const ToolTableError& error)
{
    using P = ToolTableError::Problem;
    if (error.problem() == P::CannotRead)
        return QStringLiteral("工具表を読み込めません: %1（%2）").arg(error.path(), error.systemReason());
    if (error.problem() == P::ThicknessMissing)
        return QStringLiteral("工具表に深さ through（貫通）の工具があります。読み取りの 板厚 (mm) を入れてください。");
    const QString at = error.line() > 0 ? QStringLiteral("%1 行目").arg(error.line()) : QString();
    const QString column = error.column().isEmpty() ? QString() : QStringLiteral("「%1」列").arg(error.column());
    const QString where = at + column;
    const QString file = QFileInfo(error.path()).fileName();
    return where.isEmpty() ? QStringLiteral("工具表 %1: %2").arg(file, ProblemWhat(error))
                           : QStringLiteral("工具表 %1 の %2: %3").arg(file, where, ProblemWhat(error));
}

ToolTableDialog::ToolTableDialog(const QString& path, const QString& startFrom, QWidget* parent)
    : QDialog(parent), m_path(path)
{
    setObjectName(QStringLiteral("ToolTableDialog"));
    setWindowTitle(QStringLiteral("工具表"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_table = new QTableWidget(0, static_cast<int>(kColumns.size()), this);
    m_table->setObjectName(QStringLiteral("tblTools"));
    QStringList heads;
    for (const char* head : kColumnHeads)
        heads << QString::fromUtf8(head);
    m_table->setHorizontalHeaderLabels(heads);
    for (int c = 0; c < kColumns.size(); ++c)
        m_table->horizontalHeaderItem(c)->setToolTip(QStringLiteral("%1（CSV の列 %2）").arg(QString::fromUtf8(kColumnHelp[c]), kColumns[c]));
    m_table->setItemDelegateForColumn(Kind, new KindDelegate(m_table));
    // The name beside the kind, where it reads as the row's title; the file keeps its order.
    m_table->horizontalHeader()->moveSection(m_table->horizontalHeader()->visualIndex(Name), 1);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setSelectionBehavior(QAbstractItemView::SelectItems);
    // A cell typed or pasted with a Japanese input method is kept in the file's ASCII.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_loading)
            return;
        const QString ascii = ToolCellText(item->column(), item->text());
        if (ascii != item->text())
            item->setText(ascii); // comes back here once, unchanged
        m_modified = true;
    });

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
    buttons->setObjectName(QStringLiteral("bbxToolTable"));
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

    for (const QString& from : {path, startFrom}) {
        QFile file(from);
        if (!from.isEmpty() && file.open(QIODevice::ReadOnly)) {
            Load(file.readAll());
            break;
        }
    }
    // Columns as wide as their heads and cells; the name wide enough for a Japanese name.
    m_table->resizeColumnsToContents();
    m_table->setColumnWidth(Name, std::max(m_table->columnWidth(Name), fontMetrics().horizontalAdvance(QStringLiteral("ドリル φ10.5 超硬"))));
    m_table->setColumnWidth(Kind, std::max(m_table->columnWidth(Kind), fontMetrics().horizontalAdvance(QStringLiteral("センタードリル▼")) + 16));
    int width = m_table->verticalHeader()->width() + 2 * m_table->frameWidth() + 24;
    for (int c = 0; c < m_table->columnCount(); ++c)
        width += m_table->columnWidth(c);
    const QSize room = screen()->availableGeometry().size() - QSize(32, fontMetrics().height() * 4);
    resize(QSize(width, fontMetrics().height() * 34).boundedTo(room));
}

void ToolTableDialog::reject()
{
    if (m_modified) {
        QMessageBox ask(QMessageBox::Question, windowTitle(), QStringLiteral("工具表の変更を保存していません。保存しますか？"),
                        QMessageBox::NoButton, this);
        ask.setObjectName(QStringLiteral("AskSaveToolTable"));
        QPushButton* save = ask.addButton(QStringLiteral("保存"), QMessageBox::AcceptRole);
        QPushButton* discard = ask.addButton(QStringLiteral("保存しない"), QMessageBox::DestructiveRole);
        QPushButton* stay = ask.addButton(QStringLiteral("戻る"), QMessageBox::RejectRole);
        ask.setDefaultButton(save);
        ask.setEscapeButton(stay);
        ask.exec();
        if (ask.clickedButton() == save) {
            if (Save())
                accept();
            return;
        }
        if (ask.clickedButton() != discard)
            return;
    }
    QDialog::reject();
}

void ToolTableDialog::Load(const QByteArray& bytes)
{
    const QScopedValueRollback loading(m_loading, true);
    // Read as the run reads the table (its encoding, comments, quotes), so the editor shows what
    // the run would machine with; the comments are kept, at the file's top.
    m_comments.clear();
    QList<int> columnOf; // the table's column of each header cell, or -1
    bool header = false;
    for (const ToolTableRecord& record : SplitToolTable(DecodeToolTable(bytes))) {
        if (record.comment) {
            m_comments << record.text;
            continue;
        }
        if (record.blank() && record.unclosedCell < 0)
            continue;
        if (!header) {
            header = true;
            for (const QString& name : record.cells)
                columnOf << ColumnIndex(name);
            continue;
        }
        const int r = m_table->rowCount();
        m_table->insertRow(r);
        for (qsizetype c = 0; c < columnOf.size() && c < record.cells.size(); ++c)
            if (columnOf[c] >= 0)
                m_table->setItem(r, columnOf[c], new QTableWidgetItem(record.cells[c].trimmed()));
    }
}

int ToolTableDialog::RowOfLine(const QByteArray& csv, int line) const
{
    // The records the editor wrote: its comments, the header, then one per row of the table.
    int row = -1; // the header, the record before the first row
    for (const ToolTableRecord& record : SplitToolTable(DecodeToolTable(csv))) {
        if (record.comment)
            continue;
        if (record.line == line)
            return row >= 0 ? row : -1;
        ++row;
    }
    return -1;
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
            cells << ToolTableCell(item ? item->text().trimmed() : QString());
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
        const ToolTable checked = ParseToolTable(bytes, m_path);
        // An R point at or below the work surface sends the rapid into the part.
        for (size_t i = 0; i < checked.rows.size(); ++i)
            if (!(checked.rows[i].R > 0)) {
                const int row = RowOfLine(bytes, checked.rows[i].line);
                ShowProblem(QStringLiteral("表の %1 行目の「%2」: 「%3」では材料の中です（%4）")
                                .arg(row + 1)
                                .arg(ToolColumnHead(kColumns[R]), CellText(row, R), AllowedIn(kColumns[R])),
                            row, R);
                return false;
            }
    } catch (const ToolTableError& e) {
        // Named as the table's row the user sees, not the file's line.
        const int row = e.line() > 0 ? RowOfLine(bytes, static_cast<int>(e.line())) : -1;
        const int column = ColumnIndex(e.column());
        if (e.problem() == ToolTableError::Problem::Empty)
            ShowProblem(QStringLiteral("工具の行がありません（行を追加で加えます）"), -1, -1);
        else if (row >= 0)
            ShowProblem(QStringLiteral("表の %1 行目%2: %3")
                            .arg(row + 1)
                            .arg(column >= 0 ? QStringLiteral("の「%1」").arg(ToolColumnHead(kColumns[column])) : QString(),
                                 ProblemWhat(e)),
                        row, column);
        else
            ShowProblem(ToolTableProblemText(e), row, column);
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
    m_modified = false;
    return true;
}

QString ToolTableDialog::CellText(int row, int column) const
{
    const QTableWidgetItem* item = m_table->item(row, column);
    return item ? item->text() : QString();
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
    m_modified = true;
}

void ToolTableDialog::RemoveRow()
{
    if (m_table->currentRow() < 0)
        return;
    m_table->removeRow(m_table->currentRow());
    m_modified = true;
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
    m_modified = true;
}
