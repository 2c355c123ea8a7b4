#pragma once

#include "ScriptedInteraction.h"
#include "extract/BorvaneSession.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/support/EnvironmentVariable.h"

#include <gtest/gtest.h>

#include <string>

inline std::string ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<missing " + path.toStdString() + ">";
    return file.readAll().toStdString();
}

inline void WriteBytes(const QString& path, const std::string& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

// Lines joined with CR LF after each one, as every output of the writers ends its lines.
inline std::string CrLfLines(std::initializer_list<const char*> lines)
{
    std::string out;
    for (const char* line : lines)
        out.append(line).append("\r\n");
    return out;
}

// A session whose templates are the example set in a temporary program folder, with a drawing
// folder beside it.
class WritersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        const QString exe = root.filePath(QStringLiteral("program"));
        ASSERT_TRUE(QDir().mkpath(exe + "/Excel"));
        ASSERT_TRUE(QDir().mkpath(exe + "/TempFile"));
        WriteBytes(exe + "/Excel/Circle.xlsx", "placeholder");
        WriteTemplate("Header.txt", "%\r\n#ONumber#(#MainComment#)\r\n");
        WriteTemplate("ToolBegin.txt", "#NNumber#(#BoreDia#)\r\n#TNumber#M06\r\nG43#HNumber#\r\nM98#SubPro#\r\n");
        WriteTemplate("ToolEnd.txt", "M05\r\n");
        WriteTemplate("Footer.txt", "M30\r\n%\r\n");
        ASSERT_EQ(session.LocateTemplates(exe), BorvaneSession::TemplateCheck::Ok);

        drawingDir = root.filePath(QStringLiteral("work"));
        ASSERT_TRUE(QDir().mkpath(drawingDir));
        session.TakeDrop(drawingDir + "/plate.dxf");
        inputs.TextFileName = QStringLiteral("plate.TXT");
        inputs.MainONumberText = QStringLiteral("1000");
        inputs.SubONumberText = QStringLiteral("1001");
    }

    void WriteTemplate(const char* name, const std::string& bytes)
    {
        WriteBytes(root.filePath(QStringLiteral("program/TempFile/") + QLatin1String(name)), bytes);
    }

    QString InDrawingDir(const QString& relative) const { return drawingDir + "/" + relative; }

    // Every entry of a folder, temporary files of the writers included.
    QStringList FolderEntries(const QString& folder) const
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::Name);
    }

    QTemporaryDir root;
    // A replaced NC set goes to a trash of the test's own.
    EnvironmentVariable dataHome{"XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data")))};
    QString drawingDir;
    BorvaneSession session;
    RunInputs inputs;
    ScriptedInteraction ui;
};
