#pragma once

// borvane-batch run as the user runs it, in a temporary folder, for the batch's end-to-end tests.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <initializer_list>
#include <string>

namespace batchtest {

inline const QString kBatch = QStringLiteral(BORVANE_BATCH);
inline const QString kFixtures = QStringLiteral(BORVANE_HAND_FIXTURES);
// The closing line of each drawing, the batch's own.
inline const QString kSucceeded = QStringLiteral("done, written: ");
inline const QString kNothingToWrite = QStringLiteral("done: nothing to write (every output is off)");
inline const QString kFailed = QStringLiteral("not done: ");
inline const QString kNoCircles = QStringLiteral("no circles in the drawing: nothing written");

struct Result {
    int status = -1;
    QString out, err;
};

inline Result RunBatch(const QStringList& args, const QString& workingDir = QString())
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("de_DE.UTF-8")); // a comma-decimal locale
    env.remove(QStringLiteral("BORVANE_CODEPAGE"));
    process.setProcessEnvironment(env);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(kBatch, args);
    EXPECT_TRUE(process.waitForFinished(60000)) << "borvane-batch did not finish";
    Result r;
    r.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    r.out = QString::fromUtf8(process.readAllStandardOutput());
    r.err = QString::fromUtf8(process.readAllStandardError());
    return r;
}

inline std::string ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing " + path.toStdString() + ">";
    return file.readAll().toStdString();
}

inline void WriteText(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

inline std::string CrLf(std::initializer_list<const char*> lines)
{
    std::string out;
    for (const char* line : lines)
        out.append(line).append("\r\n");
    return out;
}

class Batch : public ::testing::Test {
protected:
    QTemporaryDir work;

    // A copy of a committed drawing in the temporary folder (outputs land beside it).
    QString Drawing(const QString& fixture, const QString& name = QString())
    {
        const QString path = work.filePath(name.isEmpty() ? fixture : name);
        QDir().mkpath(QFileInfo(path).path());
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(kFixtures + u'/' + fixture, path)) << fixture.toStdString();
        return path;
    }
    // The example templates of the NC worked example, with the default workbook.
    QString ExampleTemplates()
    {
        const QString dir = work.filePath(QStringLiteral("templates"));
        QDir().mkpath(dir + QStringLiteral("/Excel"));
        QFile::copy(QStringLiteral(BORVANE_BIN_DIR "/Excel/Circle.xlsx"), dir + QStringLiteral("/Excel/Circle.xlsx"));
        WriteText(dir + QStringLiteral("/TempFile/Header.txt"), "%\r\n#ONumber#(#MainComment#)\r\n");
        WriteText(dir + QStringLiteral("/TempFile/ToolBegin.txt"), "#NNumber#(#BoreDia#)\r\n#TNumber#M06\r\nG43#HNumber#\r\nM98#SubPro#\r\n");
        WriteText(dir + QStringLiteral("/TempFile/ToolEnd.txt"), "M05\r\n");
        WriteText(dir + QStringLiteral("/TempFile/Footer.txt"), "M30\r\n%\r\n");
        return dir;
    }
    QStringList Entries(const QString& dir) const
    {
        return QDir(work.filePath(dir)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
};

} // namespace batchtest
