#pragma once

#include "platform/BorvaneError.h"
#include "platform/UserInteraction.h"

// A file refused for a reason of its own rather than the operating system's (no name, a folder
// or a pipe in its place). The cause travels typed, so each front end words it in its language.
class FileFaultError : public BorvaneError {
public:
    FileFaultError(FileOpenFailure::Cause cause, const QString& message, ErrorKind kind, const QString& path,
                   qint64 line = 0, const QString& systemReason = QString())
        : BorvaneError(message, kind, path, line, systemReason), m_cause(cause)
    {
    }
    FileOpenFailure::Cause cause() const { return m_cause; }

    // The cause of any error about a file: System unless it is a FileFaultError.
    static FileOpenFailure::Cause CauseOf(const BorvaneError& error)
    {
        const auto* fault = dynamic_cast<const FileFaultError*>(&error);
        return fault ? fault->cause() : FileOpenFailure::Cause::System;
    }

private:
    FileOpenFailure::Cause m_cause;
};
