// The real program as a user starts it: on an X display (an Xvfb of the test's own), with
// its templates beside it or without one of them.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kMainTitle = QStringLiteral("^Borvane_Form Ver1\\.1 $");

// An Xvfb server on a free display, ended with the test.
class Xvfb {
public:
    Xvfb()
    {
        const QString exe = QStandardPaths::findExecutable("Xvfb");
        if (exe.isEmpty())
            return;
        // -displayfd: the server picks a free display and writes its number to stdout.
        // -noreset: by default the server resets when its last client leaves, and a program
        // started right after one that ended would find no display to connect to.
        m_server.start(exe, {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"});
        if (!m_server.waitForStarted(10000))
            return;
        QElapsedTimer clock;
        clock.start();
        QByteArray out;
        while (!out.contains('\n') && clock.elapsed() < 15000) {
            m_server.waitForReadyRead(200);
            out += m_server.readAllStandardOutput();
        }
        if (out.contains('\n'))
            m_display = ":" + QString::fromLatin1(out.trimmed());
    }
    ~Xvfb()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    QString display() const { return m_display; }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", m_display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        // No templates of the user's: only those laid beside the program count. The program
        // keeps its settings here too, never in the user's own folder.
        env.insert("XDG_CONFIG_HOME", m_config.filePath("none"));
        return env;
    }
    QString configDir() const { return m_config.filePath("none"); }

    // Runs a tool on this display; its standard output, trimmed.
    QString run(const QString& program, const QStringList& args, int* exitCode = nullptr) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.start(program, args);
        p.waitForFinished(20000);
        if (exitCode)
            *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    }

    // The first shown window whose title matches the pattern, or an empty text.
    QString findShown(const QString& titlePattern) const
    {
        return run("xdotool", {"search", "--onlyvisible", "--name", titlePattern}).section('\n', 0, 0);
    }

private:
    QProcess m_server;
    QString m_display;
    QTemporaryDir m_config;
};

bool HaveTools(const QStringList& tools, QString& missing)
{
    for (const QString& tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            missing = tool;
            return false;
        }
    return true;
}

// Lays the program and its templates into dir, less the named templates.
bool LayProgram(const QString& dir, const QStringList& without)
{
    const QDir bin(QStringLiteral(BORVANE_BIN_DIR));
    QDir out(dir);
    if (!out.mkpath("Excel") || !out.mkpath("TempFile"))
        return false;
    const QString exe = QStringLiteral(BORVANE_EXE_NAME);
    if (!QFile::copy(bin.filePath(exe), out.filePath(exe)))
        return false;
    for (const QString name : {"Excel/Circle.xlsx", "TempFile/Header.txt", "TempFile/ToolBegin.txt",
                               "TempFile/ToolEnd.txt", "TempFile/Footer.txt"})
        if (!without.contains(name) && !QFile::copy(bin.filePath(name), out.filePath(name)))
            return false;
    return true;
}

} // namespace

class TestProcesses : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QString missing;
        if (!HaveTools({"Xvfb", "xdotool", "import"}, missing))
            QSKIP(qPrintable(missing + " is not installed"));
        m_x = std::make_unique<Xvfb>();
        if (m_x->display().isEmpty())
            QSKIP("Xvfb did not start");
    }
    void cleanupTestCase() { m_x.reset(); }

    void missingTemplateEndsWithCode1_data()
    {
        QTest::addColumn<QStringList>("without");
        QTest::newRow("Circle.xlsx") << QStringList{"Excel/Circle.xlsx"};
        QTest::newRow("Footer.txt") << QStringList{"TempFile/Footer.txt"};
        QTest::newRow("every template") << QStringList{"Excel/Circle.xlsx", "TempFile/Header.txt", "TempFile/ToolBegin.txt",
                                                       "TempFile/ToolEnd.txt", "TempFile/Footer.txt"};
    }

    void missingTemplateEndsWithCode1()
    {
        QFETCH(QStringList, without);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(LayProgram(dir.path(), without));

        QProcess program;
        program.setProcessEnvironment(m_x->environment());
        program.setWorkingDirectory(QDir::tempPath()); // the templates are looked for beside the program
        program.start(QDir(dir.path()).filePath(QStringLiteral(BORVANE_EXE_NAME)), {});
        QVERIFY(program.waitForStarted());

        QString message;
        bool mainWindowSeen = false;
        QElapsedTimer clock;
        clock.start();
        while (message.isEmpty() && clock.elapsed() < 30000 && program.state() == QProcess::Running) {
            mainWindowSeen |= !m_x->findShown(kMainTitle).isEmpty();
            message = m_x->findShown("^Message$");
            if (message.isEmpty())
                QTest::qWait(100);
        }
        QVERIFY2(!message.isEmpty(), qPrintable("no message dialog appeared: " + QString::fromLocal8Bit(program.readAllStandardError())));
        m_x->run("xdotool", {"windowfocus", "--sync", message});
        m_x->run("xdotool", {"key", "--clearmodifiers", "Return"});
        while (program.state() == QProcess::Running && clock.elapsed() < 30000) {
            mainWindowSeen |= !m_x->findShown(kMainTitle).isEmpty();
            program.waitForFinished(100);
        }
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished();
            QFAIL("Return on the message did not end the program");
        }
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        QVERIFY(!mainWindowSeen);
    }

    // What the file manager's "Open with" does: the drawing as the program's argument. The
    // window takes it as a drop, so Return at once runs it.
    void drawingOnTheCommandLineIsOpened()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString drawing = dir.filePath("plate.dxf");
        QVERIFY(QFile::copy(QStringLiteral(BORVANE_SOURCE_DIR "/examples/plate.dxf"), drawing));
        QProcess program;
        program.setProcessEnvironment(m_x->environment());
        program.start(QDir(QStringLiteral(BORVANE_BIN_DIR)).filePath(QStringLiteral(BORVANE_EXE_NAME)), {drawing});
        QVERIFY(program.waitForStarted());

        QString window, message;
        QElapsedTimer clock;
        clock.start();
        while (window.isEmpty() && clock.elapsed() < 30000 && program.state() == QProcess::Running) {
            window = m_x->findShown(kMainTitle);
            if (window.isEmpty())
                QTest::qWait(100);
        }
        QVERIFY2(!window.isEmpty(), qPrintable("no main window: " + QString::fromLocal8Bit(program.readAllStandardError())));
        // Keys go to a window that has painted itself, so its event loop runs.
        QTRY_VERIFY_WITH_TIMEOUT(Painted(window, dir.filePath("shown.png")), 30000);
        m_x->run("xdotool", {"windowfocus", "--sync", window});
        m_x->run("xdotool", {"key", "--clearmodifiers", "Return"});
        while (message.isEmpty() && clock.elapsed() < 60000 && program.state() == QProcess::Running) {
            message = m_x->findShown("^Message$");
            if (message.isEmpty())
                QTest::qWait(100);
        }
        const bool written = QFileInfo(dir.filePath("plate.TXT")).size() > 0 && QFileInfo(dir.filePath("plate.xlsx")).size() > 0;
        program.terminate();
        if (!program.waitForFinished(10000)) {
            program.kill();
            program.waitForFinished();
        }
        QVERIFY2(!message.isEmpty(), "no result message after Return");
        QVERIFY2(written, "the text report and the workbook were not written beside the drawing");
    }

    void mainWindowScreenshot()
    {
        QString missing;
        if (!HaveTools({"import", "xwininfo"}, missing))
            QSKIP(qPrintable(missing + " is not installed"));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QProcess program;
        program.setProcessEnvironment(m_x->environment());
        program.start(QDir(QStringLiteral(BORVANE_BIN_DIR)).filePath(QStringLiteral(BORVANE_EXE_NAME)), {});
        QVERIFY(program.waitForStarted());

        const QString window = WaitForMainWindow(program);
        QVERIFY2(!window.isEmpty(), qPrintable("no main window: " + QString::fromLocal8Bit(program.readAllStandardError())));
        const QString info = m_x->run("xwininfo", {"-id", window});
        const QRegularExpressionMatch width = QRegularExpression(QStringLiteral("Width: (\\d+)")).match(info);
        QVERIFY2(width.hasMatch(), qPrintable(info));
        // Laid out for its text: wider than the panels' designed 471 pixels, as the list shows beside them.
        QVERIFY2(width.captured(1).toInt() > 471, qPrintable(info));

        const QString shot = dir.filePath("borvane.png");
        QImage image;
        QTRY_VERIFY_WITH_TIMEOUT(Painted(window, shot, &image), 30000);
        QCOMPARE(image.width(), width.captured(1).toInt());
        // A copy for a person to look at, when asked for.
        const QString keep = qEnvironmentVariable("BORVANE_SCREENSHOT_OUT");
        if (!keep.isEmpty()) {
            QFile::remove(keep);
            QFile::copy(shot, keep);
        }

        program.terminate();
        if (!program.waitForFinished(10000)) {
            program.kill();
            program.waitForFinished();
        }
    }

    void settingsSurviveARestart()
    {
        // Settings written by an earlier session are restored at start and kept on close.
        const QString conf = QDir(m_x->configDir()).filePath("borvane/borvane.conf");
        QVERIFY(QDir(m_x->configDir()).mkpath("borvane"));
        {
            QFile file(conf);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("[Output]\nText=false\nExcel=true\nNcData=true\nNcFolder=Drill\nMainONumber=2000\nSubONumber=2100\n");
        }
        QProcess program;
        program.setProcessEnvironment(m_x->environment());
        program.start(QDir(QStringLiteral(BORVANE_BIN_DIR)).filePath(QStringLiteral(BORVANE_EXE_NAME)), {});
        QVERIFY(program.waitForStarted());
        const QString window = WaitForMainWindow(program);
        QVERIFY2(!window.isEmpty(), qPrintable("no main window: " + QString::fromLocal8Bit(program.readAllStandardError())));
        QTemporaryDir shots;
        QVERIFY(shots.isValid());
        QTRY_VERIFY_WITH_TIMEOUT(Painted(window, shots.filePath("shown.png")), 30000);
        QFile::remove(conf);
        m_x->run("xdotool", {"windowfocus", "--sync", window});
        m_x->run("xdotool", {"key", "--clearmodifiers", "ctrl+q"});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
        QFile file(conf);
        QVERIFY2(file.open(QIODevice::ReadOnly), "the settings were not written on close");
        const QByteArray saved = file.readAll();
        for (const char* line : {"Text=false", "NcData=true", "NcFolder=Drill", "MainONumber=2000", "SubONumber=2100"})
            QVERIFY2(saved.contains(line), qPrintable(QString::fromLatin1(line) + " missing in:\n" + QString::fromUtf8(saved)));
    }

private:
    // Whether the window has painted itself: its picture (saved to `shot`) holds more than a
    // handful of colours once something is drawn.
    bool Painted(const QString& window, const QString& shot, QImage* picture = nullptr) const
    {
        int code = -1;
        m_x->run("import", {"-window", window, shot}, &code);
        const QImage image(shot);
        if (picture)
            *picture = image;
        if (code != 0 || image.isNull())
            return false;
        QSet<QRgb> colours;
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                colours.insert(image.pixel(x, y));
        return colours.size() > 8;
    }

    // The program's main window once it shows (an empty text if it does not within 30 s).
    QString WaitForMainWindow(const QProcess& program) const
    {
        QString window;
        QElapsedTimer clock;
        clock.start();
        while (window.isEmpty() && clock.elapsed() < 30000 && program.state() == QProcess::Running) {
            window = m_x->findShown(kMainTitle);
            if (window.isEmpty())
                QTest::qWait(100);
        }
        return window;
    }

    std::unique_ptr<Xvfb> m_x;
};

QTEST_GUILESS_MAIN(TestProcesses)
#include "tst_processes.moc"
