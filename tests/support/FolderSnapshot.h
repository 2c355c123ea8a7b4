#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <map>
#include <string>

// A folder's whole content, hidden entries included: relative path -> the file's bytes, a
// link's target ("-> target"), "<folder>" or "<special>" (pipes, devices, sockets). Two snapshots compare equal only when nothing in
// the folder was added, removed or changed.
using FolderSnapshot = std::map<std::string, std::string>;

inline FolderSnapshot SnapshotOf(const QString& root)
{
    FolderSnapshot tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        std::string content;
        if (info.isSymLink()) {
            content = "-> " + info.symLinkTarget().toStdString();
        } else if (info.isDir()) {
            content = "<folder>";
        } else if (!info.isFile()) {
            content = "<special>"; // a pipe is never opened: that would wait for a writer
        } else {
            QFile file(path);
            content = file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "<unreadable>";
        }
        tree[QDir(root).relativeFilePath(path).toStdString()] = content;
    }
    return tree;
}

// The entries in which two snapshots differ, one a line, for a readable failure.
inline std::string SnapshotDifference(const FolderSnapshot& before, const FolderSnapshot& after)
{
    std::string out;
    for (const auto& [name, content] : before) {
        const auto it = after.find(name);
        if (it == after.end())
            out += "  gone: " + name + "\n";
        else if (it->second != content)
            out += "  changed: " + name + "\n";
    }
    for (const auto& [name, content] : after)
        if (!before.count(name))
            out += "  new: " + name + "\n";
    return out;
}
