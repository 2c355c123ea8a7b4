#pragma once

#include <QString>

// The questions and messages of the core reach the user through this interface: the main
// window answers with its message dialog, the batch front end with its options and standard
// error, the tests with scripted answers. So a whole run works without a display.
class UserInteraction {
public:
    virtual ~UserInteraction() = default;

    // A message with buttons: mode 1 OK; 2 OK and Cancel; 3 OK, Cancel and Abort; any other
    // mode no button. Returns 1 for OK, 2 for Cancel or a closed window, 3 for Abort.
    virtual int ShowMessage(const QString& text, int mode) = 0;

    // The "File Open Error" box with a single OK button.
    virtual void ShowFileOpenError(const QString& text) = 0;
};
