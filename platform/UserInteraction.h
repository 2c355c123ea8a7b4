#pragma once

#include <QString>

// The buttons of a message. The values are those of the message dialog's mode.
enum class MessageMode { Ok = 1, OkCancel = 2, OkCancelAbort = 3, NoButton = 0 };
// The button that closed a message. The values are those the message dialog returns.
enum class MessageAnswer { Ok = 1, Cancel = 2, Abort = 3 };

// The questions and messages of the core reach the user through this interface: the main
// window answers with its message dialog, the batch front end with its options and standard
// error, the tests with scripted answers. So a whole run works without a display.
class UserInteraction {
public:
    virtual ~UserInteraction() = default;

    // A message with buttons; Cancel also stands for a closed window.
    virtual MessageAnswer ShowMessage(const QString& text, MessageMode mode) = 0;

    // The "File Open Error" box with a single OK button.
    virtual void ShowFileOpenError(const QString& text) = 0;
};
