#pragma once

#include "util/CircleLines.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

inline std::vector<std::string> Lines(const CircleLines& lines)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < lines.size(); ++i)
        out.emplace_back(lines.at(i));
    return out;
}

// Writes bytes to a file of the temporary folder and gives its path.
inline QString WriteFile(const QTemporaryDir& dir, const QByteArray& bytes, const QString& name = QStringLiteral("d.dxf"))
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}
