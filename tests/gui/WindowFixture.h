#pragma once

// What every test of the main window shares: a fresh window with a scripted interaction and a
// temporary folder for each test, settings in a folder of the test's own, and the helpers that
// drop the sample drawing and read a run's final dialog. A test class derives from it and calls
// SetUpCase, SetUp and TearDown from its initTestCase, init and cleanup.

#include "app/Borvane_Form.h"
#include "app/CircleLinesView.h"
#include "app/HoleMapWindow.h"
#include "util/Utility.h"
#include "app/Messages.h"
#include "dialogs/ABOUT.h"
#include "dialogs/MessageDlg.h"
#include "extract/DxfScanner.h"
#include "platform/AtomicFile.h"
#include "platform/OutputLock.h"
#include "platform/xlsx/WorkbookError.h"

#include "DropHelper.h"
#include "ManyCircles.h"
#include "LayoutCheck.h"
#include "ModalHelper.h"
#include "EnvironmentVariable.h"
#include "ScriptedInteraction.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QFileDialog>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTextEdit>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <memory>

#include <sys/stat.h>

inline QUrl Local(const QString& path)
{
    return QUrl::fromLocalFile(path);
}

inline void Touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

inline const QString kTemplateNames[] = {QStringLiteral("Excel/Circle.xlsx"), QStringLiteral("TempFile/Header.txt"),
                                         QStringLiteral("TempFile/ToolBegin.txt"), QStringLiteral("TempFile/ToolEnd.txt"),
                                         QStringLiteral("TempFile/Footer.txt")};

class WindowFixture : public QObject {
protected:
    void SetUpCase()
    {
        // Settings go to a folder of the test's own, never the user's.
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config.path()));
    }

    void SetUp()
    {
        m_errors.clear();
        m_form = std::make_unique<TBorvane_Form>();
        m_form->ShowException = [this](const QString& text) { m_errors.append(text); };
        m_form->SetInteraction(&m_ui);
        m_ui = ScriptedInteraction();
        QVERIFY(m_form->FormCreate(QCoreApplication::applicationDirPath()));
        m_form->move(100, 200);
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    void TearDown()
    {
        m_form.reset();
        m_dir.reset();
    }

    // A template made by the workbook tests' helper.
    static void MakeTemplate(const QString& kind, const QString& path)
    {
        QProcess python;
        python.start("/usr/bin/python3", {BORVANE_XLSX_TOOL, "make", kind, path});
        QVERIFY(python.waitForFinished(60000));
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    }

    // Starts the run with the program's own dialogs in place and reads its final message.
    void RunAndReadTheFinalDialog(QString& text)
    {
        TBorvane_Form& f = *m_form;
        ModalAnswer answer([&](QWidget* w) {
            auto* dlg = qobject_cast<TqMessageDlg*>(w);
            QVERIFY2(dlg, w->metaObject()->className());
            text = dlg->reditMsg->toPlainText();
            dlg->bbtnOK->click();
        });
        QTest::mouseClick(f.bbtnStart, Qt::LeftButton);
        QTRY_VERIFY(!f.IsRunning());
        QTRY_VERIFY(answer.answered);
    }

    // The sample drawing, copied into the test's folder and dropped on the window.
    void DropSamplePlate()
    {
        QVERIFY(QFile::copy(QStringLiteral(BORVANE_SOURCE_DIR "/examples/plate.dxf"), m_dir->filePath("plate.dxf")));
        QVERIFY(DropOn(m_form->lblInitMsg, {Local(m_dir->filePath("plate.dxf"))}));
    }

    std::unique_ptr<TBorvane_Form> m_form;
    ScriptedInteraction m_ui;
    QStringList m_errors;
    std::unique_ptr<QTemporaryDir> m_dir; // a fresh one for every test
    QTemporaryDir m_config;
};
