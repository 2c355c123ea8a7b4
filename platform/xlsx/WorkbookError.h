#pragma once

#include "platform/TextFile.h"

// A failure of the .xlsx layer: the English text names the file (and the part or cell) at
// fault; the kind lets a front end word the failure in its own language without reading text.
class WorkbookError : public BorvaneError {
public:
    enum class Kind {
        NoSuchFile,        // nothing at the path
        NotARegularFile,   // a folder, FIFO, device or socket: refused before it is opened
        Unreadable,        // the file exists but cannot be read (permissions, I/O error)
        NotAWorkbook,      // empty, not a zip archive, or a zip without a workbook part
        EncryptedOrLegacy, // a compound file: a password-protected workbook or an old .xls
        Damaged,           // bad CRC, damaged zip, a part that is not well-formed XML, bad rows
        TooLarge,          // a part larger than any workbook holds
        NoSheet,           // no worksheet of the name asked for
        SharedFormulaCell, // a cell to be written holds the formula other cells share
        FormMismatch,      // the name's extension does not match the template's form (.xlsx/.xlsm)
        OutputReadOnly,    // the output place refuses writing (permissions, read-only medium)
        OutputFull,        // the disk is full, the quota or the file-size limit is reached
        OutputFailed,      // any other failure to write the output
    };
    WorkbookError(Kind kind, const QString& message) : BorvaneError(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

    // The kind of an output failure from the errno that caused it.
    static Kind OutputKind(int error);

private:
    Kind m_kind;
};
