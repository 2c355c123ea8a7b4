#pragma once

#include "util/CircleLines.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <initializer_list>

// Runs the Python helper (fixtures, and reading a workbook back with zipfile and openpyxl).
inline QByteArray RunXlsxTool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral(BORVANE_XLSX_TOOL)} + arguments);
    const bool finished = process.waitForFinished(120000);
    const QByteArray out = process.readAllStandardOutput();
    EXPECT_TRUE(finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        << "xlsx_tool.py " << arguments.join(u' ').toStdString() << ":\n"
        << process.readAllStandardError().toStdString();
    return out;
}

inline QJsonObject ReadWorkbook(const QString& path)
{
    return QJsonDocument::fromJson(RunXlsxTool({QStringLiteral("read"), path})).object();
}

inline void MakeFixture(const char* kind, const QString& path)
{
    RunXlsxTool({QStringLiteral("make"), QString::fromLatin1(kind), path});
}

inline CircleLines Table(std::initializer_list<const char*> lines)
{
    CircleLines table;
    for (const char* line : lines)
        table.append(line);
    return table;
}

inline QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Everything in a folder, so a test can tell that nothing half-written was left behind.
inline QStringList FolderEntries(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
