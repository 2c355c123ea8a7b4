#pragma once

#include <QString>

#include <chrono>
#include <functional>

// One run at a time writes into a folder: an advisory lock (flock) on a hidden lock file in the
// drawing's folder (".borvane-lock"), the folder every output of a run goes to. The drawings of
// one folder share the NC folder, and may share a report or workbook name given to the run, so
// runs on any drawings of the folder take turns; runs in different folders never wait for each
// other. "plate.dxf" and "plate.DXF", which write the same outputs, take turns too.
//
// The lock file exists only while a run holds it: the holder removes it before letting go, and a
// run that waited checks after locking that the name still leads to the file it locked.
class OutputLock {
public:
    // The lock file that guards the outputs of a drawing: in its folder (a full path).
    static QString LockFilePath(const QString& drawingPath);

    // Locks the folder of the drawing. Waits up to `wait` for the lock, in short steps, asking
    // `cancelled` (when given) at each. Throws BorvaneError of kind OutputsBusy when another run
    // still holds it (naming the drawing, its path the lock file), of kind Cancelled when the
    // run was stopped while it waited, of kind CannotWrite when the lock file cannot be made.
    static constexpr std::chrono::milliseconds kWait{5000}; // how long a run waits for another

    explicit OutputLock(const QString& drawingPath, std::chrono::milliseconds wait = kWait,
                        const std::function<bool()>& cancelled = {});
    ~OutputLock(); // removes the lock file, then lets go
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;

    const QString& path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};
