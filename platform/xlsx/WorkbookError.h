#pragma once

#include "platform/TextFile.h"
#include "platform/UserInteraction.h"

// A failure of the .xlsx layer: the English text names the file (and the part or cell) at
// fault; the kind, the file, the part or cell (detail) and the system's reason let a front end
// word the failure in its own language without reading text.
class WorkbookError : public BorvaneError {
public:
    enum class Kind {
        NoSuchFile,        // nothing at the path
        NotARegularFile,   // a folder, FIFO, device or socket: refused before it is opened
        Unreadable,        // the file exists but cannot be read (permissions, I/O error)
        NotAWorkbook,      // empty, not a zip archive, or a zip without a workbook part
        EncryptedOrLegacy, // a compound file: a password-protected workbook or an old .xls
        Damaged,           // bad CRC, damaged zip, a part that is not well-formed XML, bad rows
        TooLarge,          // a part larger than any workbook holds, or more cells than a sheet holds
        NoSheet,           // no worksheet of the name asked for
        SharedFormulaCell, // a cell to be written holds the formula other cells share
        FormMismatch,      // the name's extension does not match the template's form (.xlsx/.xlsm)
        OutputReadOnly,    // the output place refuses writing (permissions, read-only medium)
        OutputFull,        // the disk is full, the quota or the file-size limit is reached
        OutputFailed,      // any other failure to write the output
    };
    // What of a Damaged workbook is at fault; the detail names the part (or the sheet).
    enum class Damage {
        Archive,        // the zip archive itself
        MissingPart,    // a part the workbook refers to is not in it
        UnreadablePart, // a part cannot be unpacked (bad checksum, bad compression)
        NotXml,         // a part is not well-formed XML
        BadSheet,       // a sheet's rows or cells are not as a sheet holds them
    };

    // path: the workbook the failure is about (the template, or the output being written).
    // detail: the part, sheet or cell named in the text ("xl/worksheets/sheet1.xml", "Data",
    // "Data!B2"), empty when none.
    WorkbookError(Kind kind, const QString& message, const QString& path, QString detail = QString(),
                  QString systemReason = QString(), int systemError = 0)
        : BorvaneError(message, FileKind(kind), path, 0, std::move(systemReason), systemError),
          m_kind(kind),
          m_detail(std::move(detail))
    {
    }
    WorkbookError& WithDamage(Damage damage)
    {
        m_damage = damage;
        return *this;
    }
    Kind kind() const { return m_kind; }
    const QString& detail() const { return m_detail; }
    Damage damage() const { return m_damage; }
    // A cause of the output file's own (a folder in its place…), System when the system refused.
    FileOpenFailure::Cause fileCause() const { return m_fileCause; }

    // The kind of an output failure from the errno that caused it.
    static Kind OutputKind(int error);
    // A failure to write the output file as a workbook's failure of its kind, with its path,
    // its system reason and its cause.
    static WorkbookError FromOutputError(const BorvaneError& error);

private:
    static ErrorKind FileKind(Kind kind)
    {
        switch (kind) {
        case Kind::NoSuchFile:
        case Kind::NotARegularFile:
        case Kind::Unreadable: return ErrorKind::CannotRead;
        case Kind::OutputReadOnly:
        case Kind::OutputFull:
        case Kind::OutputFailed: return ErrorKind::CannotWrite;
        default: return ErrorKind::Other;
        }
    }

    Kind m_kind;
    QString m_detail;
    Damage m_damage = Damage::Archive;
    FileOpenFailure::Cause m_fileCause = FileOpenFailure::Cause::System;
};
