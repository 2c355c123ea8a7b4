#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

class UserInteraction;

// Texts and numbers. Positions are 1-based where a function takes a start position; lengths
// count UTF-16 code units. None of these functions depends on the process locale.
int FindText(const QString& text, const QString& pattern);
QString ReplaceFirst(const QString& text, const QString& pattern, const QString& replacement);
QString ReplaceAll(const QString& text, const QString& pattern, const QString& replacement);
QString RemoveBlanks(const QString& text);
QString SubText(const QString& text, int start, int count);
double ReadNumber(const QString& text, int start);
double NumberAfter(const QString& text, const QString& key);
QString ZeroPadded(int value, int width);
QString FixedDecimals(double value, int decimals);

// The same formatting into plain ASCII, for writers that produce large outputs.
std::string FixedDecimalsAscii(double value, int decimals);
std::string ZeroPaddedAscii(int value, int width);
// The same, appended to a buffer; the common cases skip every allocation, for the large
// tables of the scanner and the writers.
void AppendFixedDecimals(std::string& out, double value, int decimals);
// The same digits written back to front, ending at end, for the values that take the short way
// (fewer than kFixedDecimalsRoom characters): returns where they begin, or null for a value that
// takes the long way (a rounding tie, a very large or non-finite value), where nothing is written.
inline constexpr size_t kFixedDecimalsRoom = 40;
char* PutFixedDecimals(char* end, double value, int decimals);
void AppendZeroPadded(std::string& out, int value, int width);
// The value in thousandths, rounded exactly as AppendFixedDecimals(value, 3) writes it (ties
// of the written digits away from zero), so that sizes compared in thousandths agree with the
// report. For finite values below 10^12 in magnitude; others give 0.
int64_t ThousandthsAsWritten(double value);

// Reads a decimal number (sign, digits, point, fraction, exponent) at the start of an ASCII
// text as the C library would, but never through the locale. 0 when no number starts there.
double ParseLeadingNumber(std::string_view text);
// ReadNumber of an ASCII text, without copies where the text holds no blank.
double ReadNumberAscii(std::string_view text, int start);

// Files and texts split at delimiters.
QStringList SplitText(const QString& text, const QString& delimiters);
QString DirectoryPart(const QString& path);
bool OpenForRead(std::FILE*& stream, const QString& path, UserInteraction& ui);
bool OpenForWrite(std::FILE*& stream, const QString& path, UserInteraction& ui);
bool CopyBytes(std::FILE* input, std::FILE* output);
bool CopyFileBytes(const QString& source, const QString& destination, UserInteraction& ui);
bool DeleteToRecycleBin(const QString& path);
// Moves a file or a whole folder to the desktop's trash; false (and nothing moved) where there
// is no trash.
bool MoveToTrash(const QString& path);

// Paths. Windows style knows drives, backslashes and colons; native style is the platform's
// own (on Linux: "/" alone). The program itself uses the native style.
enum class PathStyle { Windows, Posix, Native = Posix };

QChar PathSeparator(PathStyle style = PathStyle::Native);
bool IsDirectory(const QString& path);
QString PathWithoutExtension(const QString& path, PathStyle style = PathStyle::Native);
QString FileNamePart(const QString& path, PathStyle style = PathStyle::Native);
QString SplitPath(const QString& path, QString& drive, QString& folder, QString& name,
                  QString& extension, PathStyle style = PathStyle::Native);
// The folder of a path as the platform's directory-name operation gives it, without a
// trailing separator except for a root ("C:\", "/").
QString DirectoryName(const QString& path, PathStyle style = PathStyle::Native);
QString DirectoryPart(const QString& path, PathStyle style);
