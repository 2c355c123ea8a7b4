// What the window shows when a file, a template or a writer fails.

#include "WindowFixture.h"

class TestWindowErrors : public WindowFixture {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SetUpCase(); }
    void init() { SetUp(); }
    void cleanup() { TearDown(); }

    void fileOpenErrorBox_data()
    {
        QTest::addColumn<bool>("writing");
        QTest::addColumn<int>("cause");
        QTest::addColumn<int>("error"); // errno of the system's reason, 0 for none
        QTest::addColumn<QString>("expected");
        using Cause = FileOpenFailure::Cause;
        QTest::newRow("no permission") << true << int(Cause::System) << EACCES
                                       << "書き込めません: /shop/plate.TXT（フォルダに書き込み権限がありません）";
        QTest::newRow("disk full") << true << int(Cause::System) << ENOSPC
                                   << "書き込めません: /shop/plate.TXT（ディスクの空きがありません）";
        QTest::newRow("missing") << false << int(Cause::System) << ENOENT
                                 << "読み込めません: /shop/plate.TXT（ファイルまたはフォルダがありません）";
        QTest::newRow("no reason given") << true << int(Cause::System) << 0
                                         << "書き込めません: /shop/plate.TXT（理由はわかりません）";
        QTest::newRow("no name") << false << int(Cause::NoName) << 0 << "読み込めません: /shop/plate.TXT（ファイル名がありません）";
        QTest::newRow("a folder") << true << int(Cause::IsFolder) << 0
                                  << "書き込めません: /shop/plate.TXT（同じ名前のフォルダがあります）";
        QTest::newRow("not a regular file") << true << int(Cause::NotRegularFile) << 0
                                            << "書き込めません: /shop/plate.TXT（普通のファイルではありません（パイプや装置など））";
        QTest::newRow("the template") << true << int(Cause::IsTemplate) << 0
                                      << "書き込めません: /shop/plate.TXT（テンプレートのファイルそのものです。別の名前にしてください）";
    }

    void fileOpenErrorBox()
    {
        // The core hands over the failure's parts; the window words them in Japanese, in the
        // program's own message dialog like every message, with one OK button.
        QFETCH(bool, writing);
        QFETCH(int, cause);
        QFETCH(int, error);
        QFETCH(QString, expected);
        TBorvane_Form& f = *m_form;
        f.SetInteraction(nullptr);
        QString text;
        bool onlyOk = false;
        ModalAnswer answer([&](QWidget* w) {
            auto* dlg = qobject_cast<TqMessageDlg*>(w);
            QVERIFY(dlg);
            text = dlg->reditMsg->toPlainText();
            onlyOk = dlg->bbtnOK->isVisible() && !dlg->bbtnCancel->isVisible() && !dlg->bbtnAbort->isVisible();
            dlg->bbtnOK->click();
        });
        f.Interaction().ShowFileOpenError(FileOpenFailure{writing, QStringLiteral("/shop/plate.TXT"),
                                                          static_cast<FileOpenFailure::Cause>(cause),
                                                          error ? QString::fromLocal8Bit(std::strerror(error)) : QString()});
        QVERIFY(answer.answered);
        QCOMPARE(text, expected);
        QVERIFY(onlyOk);
    }

    void missingTemplates_data()
    {
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<bool>("asFolder");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("userFolderComplete");
        const QString excel = QStringLiteral("Excel temporary file does not exist.");
        const QString nc = QStringLiteral("Template file does not exist.");
        QTest::newRow("none") << QStringList{} << false << QString() << false;
        QTest::newRow("Circle.xlsx") << QStringList{"Excel/Circle.xlsx"} << false << excel << false;
        QTest::newRow("Circle.xlsx is a folder") << QStringList{"Excel/Circle.xlsx"} << true << excel << false;
        QTest::newRow("Header.txt") << QStringList{"TempFile/Header.txt"} << false << nc << false;
        QTest::newRow("ToolBegin.txt") << QStringList{"TempFile/ToolBegin.txt"} << false << nc << false;
        QTest::newRow("ToolEnd.txt") << QStringList{"TempFile/ToolEnd.txt"} << false << nc << false;
        QTest::newRow("Footer.txt") << QStringList{"TempFile/Footer.txt"} << false << nc << false;
        QTest::newRow("all: the workbook is named") << QStringList(std::begin(kTemplateNames), std::end(kTemplateNames))
                                                    << false << excel << false;
        // The user's own complete set stands in for what the program's folder lacks.
        QTest::newRow("Footer.txt, the user's folder complete") << QStringList{"TempFile/Footer.txt"} << false
                                                                << QString() << true;
    }

    void missingTemplates()
    {
        QFETCH(QStringList, missing);
        QFETCH(bool, asFolder);
        QFETCH(QString, message);
        QFETCH(bool, userFolderComplete);
        QTemporaryDir exeDir;
        QVERIFY(exeDir.isValid());
        const EnvironmentVariable config("XDG_CONFIG_HOME", QFile::encodeName(exeDir.filePath("config")));
        if (userFolderComplete)
            for (const QString& name : kTemplateNames) {
                QVERIFY(QDir().mkpath(QFileInfo(exeDir.filePath("config/borvane/" + name)).path()));
                QVERIFY(QFile::copy(QDir(QCoreApplication::applicationDirPath()).filePath(name),
                                    exeDir.filePath("config/borvane/" + name)));
            }
        const QDir bin(QCoreApplication::applicationDirPath());
        QDir out(exeDir.path());
        QVERIFY(out.mkpath("Excel") && out.mkpath("TempFile"));
        for (const QString& name : kTemplateNames) {
            if (missing.contains(name)) {
                if (asFolder)
                    QVERIFY(out.mkpath(name));
                continue;
            }
            QVERIFY(QFile::copy(bin.filePath(name), out.filePath(name)));
        }
        ScriptedInteraction ui;
        TBorvane_Form form;
        form.SetInteraction(&ui);
        const bool started = form.FormCreate(exeDir.path()); // false: the program ends with code 1
        QCOMPARE(started, message.isEmpty());
        // The designed line first, the missing file on a line of its own; then, in Japanese,
        // every place searched and the fix.
        const QString named = message.isEmpty() ? QString() : message + QStringLiteral("\r\n") + exeDir.filePath(missing.first());
        QCOMPARE(ui.messages.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) {
            const QString text = ui.messages.first();
            QVERIFY2(text.startsWith(named + "\n"), qPrintable(text));
            for (const QString& place : {exeDir.path() + "/", exeDir.filePath("config/borvane/"),
                                         QDir::cleanPath(exeDir.filePath("../share/borvane")) + "/"})
                QVERIFY2(text.contains(QStringLiteral("  %1（").arg(place)), qPrintable(place + " is not named in:\n" + text));
            QVERIFY2(text.contains(QStringLiteral("borvane-batch --init-templates")), qPrintable(text));
            QVERIFY2(text.section('\n', 2, 3) == WindowText::TemplatesMissing.section('\n', 0, 1), qPrintable(text));
        }
        QCOMPARE(ui.modes, message.isEmpty() ? QList<int>{} : QList<int>{1});
        QVERIFY(!form.isVisible());
        if (userFolderComplete) {
            QCOMPARE(form.session.Templates.place, TemplatePlace::UserFolder);
            QCOMPARE(form.session.FooterFilePath, exeDir.filePath("config/borvane/TempFile/Footer.txt"));
        }
    }

    void runErrorShowsInTheMessageDialog()
    {
        // A text report whose name is taken by a folder: the run stops with the error worded
        // in Japanese, in the program's own message dialog, and the summary says what happened.
        TBorvane_Form& f = *m_form;
        f.SetInteraction(nullptr);
        f.ShowException = nullptr;
        DropSamplePlate();
        QVERIFY(QDir(m_dir->path()).mkpath("plate.TXT"));
        f.cboxExcel->click();
        QString text;
        RunAndReadTheFinalDialog(text);
        QVERIFY2(text.startsWith(WindowText::Failed), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("書き込めません: %1（同じ名前のフォルダがあります）").arg(m_dir->filePath("plate.TXT"))),
                 qPrintable(text));
    }

    void workbookErrorsShowInTheMessageDialog_data()
    {
        QTest::addColumn<QString>("kind");     // the template, as the workbook tests' helper makes it
        QTest::addColumn<QString>("workbook"); // the エクセル name
        QTest::addColumn<QString>("expected"); // %T the template, %O the output workbook
        QTest::newRow("no template") << "" << "plate.xlsx"
                                     << "エクセルのテンプレートを読み込めません: %T（ファイルまたはフォルダがありません）";
        QTest::newRow("a folder") << "folder" << "plate.xlsx"
                                  << "エクセルのテンプレートを読み込めません: %T（普通のファイルではありません（パイプや装置など））";
        QTest::newRow("not a zip") << "notzip" << "plate.xlsx" << "エクセルのテンプレートが .xlsx 形式のブックではありません: %T";
        QTest::newRow("encrypted or .xls") << "encrypted" << "plate.xlsx"
                                           << "エクセルのテンプレートを開けません: %T\nパスワードで保護されたブックまたは古い .xls 形式です。";
        QTest::newRow("not XML") << "malformed" << "plate.xlsx"
                                 << "エクセルのテンプレートが壊れています: %T（xl/worksheets/data.xml が正しい XML ではありません）";
        QTest::newRow("bad checksum") << "badcrc" << "plate.xlsx"
                                      << "エクセルのテンプレートが壊れています: %T（xl/styles.xml を取り出せません）";
        QTest::newRow("no Data sheet") << "nodata" << "plate.xlsx" << "エクセルのテンプレートにワークシート「Data」がありません: %T";
        QTest::newRow("shared formula") << "shared" << "plate.xlsx"
                                        << "エクセルのテンプレートのセル Data!B2 には、ほかのセルと共有する数式があるため書き込めません: %T";
        QTest::newRow("xlsm name, no macros") << "prefixed" << "plate.xlsm"
                                              << "エクセルファイルの名前が .xlsm ですが、テンプレート %T にはマクロがありません: %O";
    }

    void workbookErrorsShowInTheMessageDialog()
    {
        // Each failure of the Excel template or workbook ends the run with the file and the
        // reason in Japanese, in the program's own dialog, under the workbook that failed.
        QFETCH(QString, kind);
        QFETCH(QString, workbook);
        QFETCH(QString, expected);
        TBorvane_Form& f = *m_form;
        const QString templatePath = m_dir->filePath("template.xlsx");
        if (kind == "folder") {
            QVERIFY(QDir().mkpath(templatePath));
        } else if (!kind.isEmpty()) {
            MakeTemplate(kind, templatePath);
        }
        f.SetInteraction(nullptr);
        f.ShowException = nullptr;
        DropSamplePlate();
        f.session.ExcelTempFilePath = templatePath;
        f.editExcelFile->setText(workbook);
        f.cboxText->click(); // the workbook alone
        QString text;
        RunAndReadTheFinalDialog(text);
        QVERIFY2(text.startsWith(WindowText::Failed), qPrintable(text));
        QVERIFY2(text.contains(WindowText::SummaryFailed), qPrintable(text));
        expected.replace("%T", templatePath).replace("%O", m_dir->filePath(workbook));
        QVERIFY2(text.contains(expected), qPrintable(text + "\n--- expected ---\n" + expected));
        QVERIFY2(!text.contains("workbook") && !text.contains("Cannot"), qPrintable(text)); // no English
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::NoDotAndDotDot),
                 kind.isEmpty() || kind == "folder" ? QStringList{"plate.dxf"} : (QStringList{"plate.dxf", "template.xlsx"}));
    }

    void summaryTellsTheSplitMergedRangesAndTheWorkbooksName_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("workbook");
        QTest::addColumn<int>("unmerged");
        // The sample's nine holes fill rows 2 to 10: A3:C3 and A10:C10 are crossed, E1:F1 is not.
        QTest::newRow("merged ranges") << "merged" << "plate.xlsx" << 2;
        // A macro-enabled template gives an .xlsm workbook, and the summary names that one.
        QTest::newRow("macro template") << "macro" << "plate.xlsm" << 0;
    }

    void summaryTellsTheSplitMergedRangesAndTheWorkbooksName()
    {
        QFETCH(QString, kind);
        QFETCH(QString, workbook);
        QFETCH(int, unmerged);
        TBorvane_Form& f = *m_form;
        const QString templatePath = m_dir->filePath("template.xlsx");
        MakeTemplate(kind, templatePath); // openpyxl for merged cells
        DropSamplePlate();
        f.session.ExcelTempFilePath = templatePath;
        f.cboxText->click(); // the workbook alone
        QTest::mouseClick(f.bbtnStart, Qt::LeftButton);
        QTRY_VERIFY(!f.IsRunning());
        QVERIFY2(m_errors.isEmpty(), qPrintable(m_errors.join('\n')));
        QCOMPARE(m_ui.messages.size(), 1);
        const QString summary = m_ui.messages[0];
        QVERIFY2(summary.startsWith(WindowText::Succeeded), qPrintable(summary));
        QVERIFY2(summary.contains(WindowText::OutputWorkbook + ": " + m_dir->filePath(workbook)), qPrintable(summary));
        QVERIFY(QFile::exists(m_dir->filePath(workbook)));
        QCOMPARE(summary.contains(WindowText::UnmergedRanges.arg(unmerged)), unmerged > 0);
        QVERIFY2(!summary.contains(QStringLiteral("結合セル")) || unmerged > 0, qPrintable(summary));
    }
};

QTEST_MAIN(TestWindowErrors)
#include "tst_window_errors.moc"
