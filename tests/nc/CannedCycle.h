#pragma once

// Runs an NC set on the canned-cycle interpreter (canned_cycle.py, under /usr/bin/python3):
// every hole the control would machine and every fault it would stop for.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <string>

struct CannedCycleRun {
    int exitCode = -1; // 0: no faults, 1: faults
    QJsonArray holes, faults, toolChanges;

    // The faults' texts, one a line, for failure messages and substring checks.
    std::string faultText() const
    {
        std::string text;
        for (const auto& fault : faults) {
            const QJsonObject f = fault.toObject();
            text += (f["where"].toString() + ": " + f["fault"].toString() + " [" + f["block"].toString() + "]\n")
                        .toStdString();
        }
        return text;
    }
};

inline CannedCycleRun RunCannedCycle(const QString& folder, const QStringList& options = {})
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"),
                  QStringList{QStringLiteral(BORVANE_CANNED_CYCLE), folder} + options);
    const bool finished = process.waitForFinished(120000);
    const QByteArray out = process.readAllStandardOutput();
    CannedCycleRun run;
    run.exitCode = finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1)
        << "canned_cycle.py " << folder.toStdString() << ":\n" << process.readAllStandardError().toStdString();
    const QJsonObject result = QJsonDocument::fromJson(out).object();
    run.holes = result["holes"].toArray();
    run.faults = result["faults"].toArray();
    run.toolChanges = result["tool_changes"].toArray();
    return run;
}
