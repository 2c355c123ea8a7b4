// Japanese to the last dialog, under LANG=ja_JP.UTF-8: Qt's own texts (the file dialog, the
// standard buttons, the edits' context menu) from its translation, and every kind of drawing
// the reader refuses worded in Japanese in the program's own message dialog.
#include "app/Borvane_Form.h"
#include "app/Messages.h"
#include "app/QtTranslations.h"
#include "dialogs/MessageDlg.h"

#include "DropHelper.h"
#include "ModalHelper.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace {

const QRegularExpression kJapanese(QStringLiteral("[\\x{3040}-\\x{30ff}\\x{4e00}-\\x{9fff}]"));

// Words of English in a text, once the file's path and the names of formats and programs are
// taken out.
QStringList EnglishWords(QString text, const QString& path)
{
    text.remove(path);
    QStringList words;
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    for (const QRegularExpressionMatch& m : word.globalMatch(text))
        if (!QStringList{"DXF", "CAD", "OK"}.contains(m.captured()))
            words << m.captured();
    return words;
}

QByteArray Dxf(std::initializer_list<const char*> pairs)
{
    QByteArray out;
    for (const char* line : pairs)
        out += QByteArray(line) + '\n';
    return out;
}

QByteArray Section(const char* name, const QByteArray& body)
{
    return Dxf({"0", "SECTION", "2"}) + name + "\n" + body + Dxf({"0", "ENDSEC"});
}

// Blocks B0 … B<levels-1>, each inserting the next: nested deeper than the reader follows.
QByteArray Deep(int levels)
{
    QByteArray blocks;
    for (int i = 0; i < levels; ++i)
        blocks += Dxf({"0", "BLOCK", "2"}) + "B" + QByteArray::number(i) + "\n" + Dxf({"0", "INSERT", "2"}) + "B" +
                  QByteArray::number(i + 1) + "\n" + Dxf({"0", "ENDBLK"});
    return Section("BLOCKS", blocks) + Section("ENTITIES", Dxf({"0", "INSERT", "2", "B0"})) + Dxf({"0", "EOF"});
}

} // namespace

class TestJapanese : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
        QVERIFY2(InstallQtTranslations(*qApp), "qtbase_ja.qm (qt6-translations-l10n) is not installed");
    }

    void fileDialogButtonsAreJapanese()
    {
        QFileDialog dialog(nullptr, WindowText::OpenDialogTitle, QDir::tempPath(), WindowText::OpenDialogFilter());
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* box = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(box);
        QStringList texts;
        for (QAbstractButton* button : box->buttons())
            texts << button->text();
        QCOMPARE(texts.size(), 2);
        for (const QString& text : std::as_const(texts))
            QVERIFY2(text.contains(kJapanese), qPrintable(texts.join(" | ")));
        // The labels of the dialog itself: "Look in:", "File name:", "Files of type:".
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (!label->text().isEmpty())
                QVERIFY2(label->text().contains(kJapanese), qPrintable(label->text()));
        dialog.reject();
    }

    void standardButtonsAndContextMenusAreJapanese()
    {
        QMessageBox box(QMessageBox::Question, "Borvane", QStringLiteral("確認"), QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        for (QAbstractButton* button : box.buttons())
            QVERIFY2(button->text().contains(kJapanese), qPrintable(button->text()));
        QLineEdit edit(QStringLiteral("NcData"));
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList english;
        for (QAction* action : menu->actions())
            if (!action->isSeparator() && !action->text().contains(kJapanese))
                english << action->text();
        QVERIFY2(english.isEmpty(), qPrintable(english.join(" | ")));
    }

    void drawingErrorsByKind_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected"); // %1 the drawing's path
        const QByteArray circle = Dxf({"0", "CIRCLE", "8", "0", "10", "10", "20", "20", "40", "2.5"});
        QTest::newRow("a picture") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << WindowText::DrawingNotDxf;
        QTest::newRow("cut off") << Dxf({"0", "SECTION", "2", "ENTITIES"}) + circle + Dxf({"0"})
                                 << WindowText::DrawingCutOff.arg("%1", WindowText::AtLine.arg(15));
        QTest::newRow("not a number") << Dxf({"0", "SECTION", "2", "ENTITIES", "0", "CIRCLE", "10", "1O.5", "20", "0", "40", "1",
                                              "0", "ENDSEC", "0", "EOF"})
                                      << WindowText::DrawingBadNumber.arg("%1", WindowText::AtLine.arg(7));
        QTest::newRow("a block inserting itself")
            << Section("BLOCKS", Dxf({"0", "BLOCK", "2", "A", "0", "INSERT", "2", "A", "0", "ENDBLK"})) +
                   Section("ENTITIES", Dxf({"0", "INSERT", "2", "A"})) + Dxf({"0", "EOF"})
            << WindowText::DrawingBlockCycle;
        QTest::newRow("nested too deep") << Deep(40) << WindowText::DrawingTooDeep;
        QTest::newRow("too many entities")
            << Section("BLOCKS", Dxf({"0", "BLOCK", "2", "GRID", "0", "CIRCLE", "10", "0", "20", "0", "40", "1", "0", "ENDBLK"})) +
                   Section("ENTITIES", Dxf({"0", "MINSERT", "2", "GRID", "70", "30000", "71", "30000"})) + Dxf({"0", "EOF"})
            << WindowText::DrawingTooMany;
    }

    void drawingErrorsByKind()
    {
        // The drawing is dropped and started as a user would; the run's final message, in the
        // program's own dialog, says what is wrong with it in Japanese.
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("plate.dxf");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
        TBorvane_Form form;
        QVERIFY(form.FormCreate(QCoreApplication::applicationDirPath()));
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QVERIFY(DropOn(form.lblInitMsg, {QUrl::fromLocalFile(path)}));
        QString text;
        ModalAnswer answer([&](QWidget* w) {
            auto* dlg = qobject_cast<TqMessageDlg*>(w);
            QVERIFY2(dlg, w->metaObject()->className());
            text = dlg->reditMsg->toPlainText();
            dlg->bbtnOK->click();
        });
        QTest::mouseClick(form.bbtnStart, Qt::LeftButton);
        QTRY_VERIFY(!form.IsRunning());
        QTRY_VERIFY(answer.answered);
        // The message's place holders that are not the path ("%2 付近") match the reader's place.
        const QString wanted = QString(expected).replace("%1", path).replace("\r\n", "\n");
        const QString withoutPlace = wanted.section(QStringLiteral("%2"), 0, 0);
        QVERIFY2(text.contains(wanted.contains("%2") ? withoutPlace : wanted), qPrintable(text + "\n--- expected ---\n" + wanted));
        QVERIFY2(EnglishWords(text, path).isEmpty(), qPrintable(text));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"plate.dxf"});
    }

    void emptyFileNameIsToldInJapanese()
    {
        // An emptied name of an output stops the run before it starts, in Japanese.
        QTemporaryDir dir;
        QVERIFY(QFile::copy(QStringLiteral(BORVANE_SOURCE_DIR "/examples/plate.dxf"), dir.filePath("plate.dxf")));
        TBorvane_Form form;
        QVERIFY(form.FormCreate(QCoreApplication::applicationDirPath()));
        form.show();
        QVERIFY(DropOn(form.lblInitMsg, {QUrl::fromLocalFile(dir.filePath("plate.dxf"))}));
        QString text;
        ModalAnswer answer([&](QWidget* w) {
            auto* dlg = qobject_cast<TqMessageDlg*>(w);
            QVERIFY(dlg);
            text = dlg->reditMsg->toPlainText();
            dlg->bbtnOK->click();
        });
        form.editTextFile->setText("  ");
        QTest::mouseClick(form.bbtnStart, Qt::LeftButton);
        QTRY_VERIFY(answer.answered);
        QVERIFY(!form.IsRunning());
        QCOMPARE(text, WindowText::FileNameMissing.arg(QStringLiteral("テキスト")));
        QVERIFY2(EnglishWords(text, QString()).isEmpty(), qPrintable(text));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"plate.dxf"});
    }

private:
    QTemporaryDir m_config;
};

QTEST_MAIN(TestJapanese)
#include "tst_japanese.moc"
