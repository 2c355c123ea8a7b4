#pragma once

#include "platform/AtomicFile.h"
#include "platform/BorvaneError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>

// The "ANSI code page" of the program: the character set of the user's locale (UTF-8 also for
// the C/POSIX locale), overridden by the environment variable BORVANE_CODEPAGE (an iconv name).
QString AnsiCodePage();
bool AnsiCodePageIsUtf8();
QString DecodeAnsi(QByteArrayView bytes); // invalid sequences become U+FFFD
QByteArray EncodeAnsi(QStringView text);  // characters the code page cannot hold become "?"
// Decodes bytes of a named code page (an iconv name, e.g. CP932); invalid sequences become
// U+FFFD. Throws BorvaneError when the system does not know the code page or it does not keep
// ASCII as it is.
QString DecodeCodePage(QByteArrayView bytes, const QString& codePage);
// Encodes into a named code page as EncodeAnsi does into the program's; throws as DecodeCodePage.
QByteArray EncodeCodePage(QStringView text, const QString& codePage);

// Decodes a whole text file's bytes: a UTF-8 or UTF-16 (LE/BE) byte-order mark selects that
// encoding, otherwise the ANSI code page.
QString DecodeTextBytes(QByteArrayView bytes);
// Splits at CR LF, LF or CR; a final line end adds no empty line; nothing gives no line.
QStringList SplitLines(QStringView text);

// A whole file's bytes; a file larger than maxSize bytes (when maxSize is not negative) is
// refused. Throws BorvaneError (ErrorKind::CannotRead, with the system's reason) naming the
// file when it is missing, a folder, a pipe or a device, or cannot be read.
QByteArray ReadFileBytes(const QString& path, qint64 maxSize = -1);
// Reads a text file as above. Throws BorvaneError naming the file when it cannot be read.
QStringList LoadTextFile(const QString& path);

// Writes text lines in the ANSI code page without a byte-order mark, CR LF after every line.
class TextFileWriter {
public:
    explicit TextFileWriter(const QString& path) : m_file(path) {}
    void writeLine(QStringView line);
    void commit();

private:
    AtomicFileWriter m_file;
    std::string m_buffer;
};

void SaveTextFile(const QString& path, const QStringList& lines); // throws BorvaneError
