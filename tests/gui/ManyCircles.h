#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Writes a release 12 drawing of n circles of radius 1 to 3 on a grid (1000 a row) and, with
// withArc, one arc of radius 5 beside them. True when the whole file was written.
inline bool WriteManyCircles(const QString& path, int n, bool withArc = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray out("  0\nSECTION\n  2\nENTITIES\n");
    for (int i = 0; i < n; ++i)
        out += "  0\nCIRCLE\n  8\n0\n 10\n" + QByteArray::number(i % 1000) + ".5\n 20\n" +
               QByteArray::number(i / 1000) + ".25\n 30\n0.0\n 40\n" + QByteArray::number(1 + i % 3) + ".0\n";
    if (withArc)
        out += "  0\nARC\n  8\n0\n 10\n-50.0\n 20\n-50.0\n 30\n0.0\n 40\n5.0\n 50\n0.0\n 51\n90.0\n";
    out += "  0\nENDSEC\n  0\nEOF\n";
    return file.write(out) == out.size();
}
