#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <stdexcept>
#include <string_view>

// An error that ends what the program is doing, with a text for the user that names the file
// or the value at fault.
class BorvaneError : public std::runtime_error {
public:
    explicit BorvaneError(const QString& message);
    QString message() const;
};

// The "ANSI code page" of the program: the character set of the user's locale (UTF-8 also for
// the C/POSIX locale), overridden by the environment variable BORVANE_CODEPAGE (an iconv name).
QString AnsiCodePage();
bool AnsiCodePageIsUtf8();
QString DecodeAnsi(QByteArrayView bytes); // invalid sequences become U+FFFD
QByteArray EncodeAnsi(QStringView text);  // characters the code page cannot hold become "?"

// Decodes a whole text file's bytes: a UTF-8 or UTF-16 (LE/BE) byte-order mark selects that
// encoding, otherwise the ANSI code page.
QString DecodeTextBytes(QByteArrayView bytes);
// Splits at CR LF, LF or CR; a final line end adds no empty line; nothing gives no line.
QStringList SplitLines(QStringView text);

// Reads a text file as above. Throws BorvaneError naming the file when it cannot be read.
QStringList LoadTextFile(const QString& path);

// Writes a file beside its destination and moves it into place only when every byte was
// written, so a failure never leaves a half-written file behind and keeps what stood there.
class AtomicFileWriter {
public:
    explicit AtomicFileWriter(const QString& path); // throws BorvaneError
    ~AtomicFileWriter();                            // discards the file unless committed
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::string_view bytes); // throws BorvaneError
    void commit();                      // throws BorvaneError
    const QString& path() const { return m_path; }

private:
    QString m_path;
    QString m_targetPath; // m_path, or the file a link there leads to
    QString m_tempPath;
    std::FILE* m_file = nullptr;
};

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
