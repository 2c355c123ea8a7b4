#pragma once

#include <QString>

#include <cstddef>

// The buttons of a message. The values are those of the message dialog's mode.
enum class MessageMode { Ok = 1, OkCancel = 2, OkCancelAbort = 3, NoButton = 0 };
// The button that closed a message. The values are those the message dialog returns.
enum class MessageAnswer { Ok = 1, Cancel = 2, Abort = 3 };

// A file the core could not open, read or write. It reaches the front end unworded, so the
// window can say it in Japanese and the batch front end in English.
struct FileOpenFailure {
    enum class Cause {
        System,         // the operating system refused: systemReason says why (empty when it did not)
        NoName,         // no file name was given
        IsFolder,       // a folder stands at the path
        NotRegularFile, // a pipe, device or socket stands at the path
        IsTemplate,     // the output would replace the very template it is filled from
    };
    bool writing = false; // writing the file, else reading it
    QString path;
    Cause cause = Cause::System;
    QString systemReason; // the operating system's words (strerror), for Cause::System
};

// What a writer asks before it replaces what stands at a path. It reaches the front end
// unworded, as a file failure does.
enum class Question {
    ReplaceWorkbook,   // a workbook stands at the output's path: replace it (the old one to the trash)?
    WriteIntoNcFolder, // the NC folder exists: write the new set into it (the old set to the trash)?
};

// The questions and messages of the core reach the user through this interface: the main
// window answers with its message dialog, the batch front end with its options and standard
// error, the tests with scripted answers. So a whole run works without a display.
class UserInteraction {
public:
    virtual ~UserInteraction() = default;

    // A message with buttons; Cancel also stands for a closed window.
    virtual MessageAnswer ShowMessage(const QString& text, MessageMode mode) = 0;
    // A message whose first line warns that something was left undone (holes no program
    // machines): the window shows it in its warning form. Elsewhere it is any message.
    virtual MessageAnswer ShowWarning(const QString& text, MessageMode mode) { return ShowMessage(text, mode); }

    // The "File Open Error" box with a single OK button: a file the core could not open.
    virtual void ShowFileOpenError(const FileOpenFailure& failure) = 0;

    // A writer's question about path, answered OK or Cancel (Cancel also for a closed window).
    virtual MessageAnswer Ask(Question question, const QString& path) = 0;

    // The NC programs were not written: the drawing has more hole diameters than sub programs
    // can be named (limit).
    virtual void TellTooManyTools(size_t diameters, int limit) = 0;
};
