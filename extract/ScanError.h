#pragma once

#include "platform/FileFault.h"

#include <exception>

// A drawing that cannot be read or scanned (missing, unreadable, cut off inside an entity).
// One refused for a reason of its own (a folder or a pipe at its path) carries that cause, so
// the window words it as it words the same cause of an output. Made while the reader's own
// error is being handled, it holds that error (nested_ptr), so a front end can word it by its
// kind and place.
class ScanError : public FileFaultError, public std::nested_exception {
public:
    ScanError(const QString& message, ErrorKind kind, const QString& path = QString(), qint64 line = 0,
              const QString& systemReason = QString())
        : FileFaultError(FileOpenFailure::Cause::System, message, kind, path, line, systemReason)
    {
    }
    ScanError(FileOpenFailure::Cause cause, const QString& message, const QString& path)
        : FileFaultError(cause, message, ErrorKind::CannotRead, path)
    {
    }
};
