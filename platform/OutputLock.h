#pragma once

#include "platform/TextFile.h"

#include <QString>

#include <chrono>

// Another run holds the outputs of the same drawing and did not let go in time.
class OutputsBusyError : public BorvaneError {
public:
    using BorvaneError::BorvaneError;
};

// One run at a time on the outputs of one drawing: an advisory lock (flock) on a hidden lock
// file beside the drawing, named after the drawing without its extension (".plate.borvane-lock"),
// as every output's name is. So "plate.dxf" and "plate.DXF", which write the same report and
// workbook, share one lock, while different drawings never wait for each other.
//
// The lock file exists only while a run holds it: the holder removes it before letting go, and a
// run that waited checks after locking that the name still leads to the file it locked.
class OutputLock {
public:
    // The lock file of a drawing (a full path).
    static QString LockFilePath(const QString& drawingPath);

    // Waits up to `wait` for the lock. Throws OutputsBusyError when another run still holds it,
    // BorvaneError when the lock file cannot be made (both naming the drawing or the lock file).
    explicit OutputLock(const QString& drawingPath, std::chrono::milliseconds wait = std::chrono::seconds(5));
    ~OutputLock(); // removes the lock file, then lets go
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;

    const QString& path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};
