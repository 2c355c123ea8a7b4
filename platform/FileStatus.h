#pragma once

#include <QString>

#include <cstdio>
#include <optional>
#include <string>

// What the file system says about a file: device and inode together name it, so two names
// or a name and an open stream can be told to be the same file; and its kind.
struct FileStatus {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    bool regular = false;
    bool directory = false;
    long long size = 0;
    long long modifiedNs = 0; // last change of its content, in nanoseconds since the epoch

    // The same file with the same content as far as the system can tell (a file saved anew, in
    // place or by a rename, differs).
    bool SameVersionAs(const FileStatus& other) const
    {
        return SameFileAs(other) && size == other.size && modifiedNs == other.modifiedNs;
    }

    bool SameFileAs(const FileStatus& other) const { return device == other.device && inode == other.inode; }
};

// The status of an open stream's file; none when the system cannot tell.
std::optional<FileStatus> StatusOf(std::FILE* stream);
// The status of a named file, following symbolic links or (followLinks false) of the link itself.
std::optional<FileStatus> StatusOf(const QString& path, bool followLinks = true);

// Hands a flushed stream's bytes to the disk; false when the system reports a failure.
bool SyncToDisk(std::FILE* stream);

// A decimal number ("-1.5e3") read as the "C" locale reads it, whatever the process's locale:
// correctly rounded, infinity or zero when out of range.
double CLocaleStringToDouble(const std::string& text);
