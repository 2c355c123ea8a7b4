#pragma once

#include <QString>

#include <stdexcept>

// What kind of failure ended an operation, so a front end can choose its words and its exit
// status without reading the message.
enum class ErrorKind {
    Other,          // anything not listed below
    CannotRead,     // a file that is missing, unreadable or not a file
    CannotWrite,    // an output that cannot be created, written or put in place
    BadDrawing,     // a drawing that is cut off or not a DXF the reader understands
    BadValue,       // a value out of range or not a number (an O-number, an empty name)
    OutOfMemory,    // a drawing too large for the memory at hand
    Cancelled,      // the user stopped the run; nothing more was written
    OutputsBusy,    // another run is writing the outputs of the same drawing
    NcProofFailed,  // the NC set, run on the control simulator, would not machine what it is for
};

// An error that ends what the program is doing. It carries an English text naming the file or
// the value at fault (what() and message()) and, apart from it, where it happened: the kind, the
// file, the line (1-based, 0 when none) and the operating system's reason (empty when none) with
// its errno value (0 when none), for callers that sort failures without reading text.
class BorvaneError : public std::runtime_error {
public:
    explicit BorvaneError(const QString& message, ErrorKind kind = ErrorKind::Other, QString path = QString(),
                          qint64 line = 0, QString systemReason = QString(), int systemError = 0)
        : std::runtime_error(message.toStdString()),
          m_kind(kind),
          m_path(std::move(path)),
          m_line(line),
          m_systemReason(std::move(systemReason)),
          m_systemError(systemError)
    {
    }

    QString message() const { return QString::fromUtf8(what()); }
    ErrorKind kind() const { return m_kind; }
    const QString& path() const { return m_path; }
    qint64 line() const { return m_line; }
    const QString& systemReason() const { return m_systemReason; }
    int systemError() const { return m_systemError; }

private:
    ErrorKind m_kind;
    QString m_path;
    qint64 m_line;
    QString m_systemReason;
    int m_systemError;
};
