#pragma once

#include "platform/UserInteraction.h"

#include <QString>
#include <QStringList>

#include <deque>

// Answers the core's questions from a script and records every message, for the tests.
class ScriptedInteraction : public UserInteraction {
public:
    std::deque<int> answers; // answers for messages with more than an OK button; default 1
    QStringList messages;    // every ShowMessage text, in order
    QList<int> modes;        // the mode of each of them
    QStringList fileErrors;  // every "File Open Error" text

    int ShowMessage(const QString& text, int mode) override
    {
        messages.append(text);
        modes.append(mode);
        if (mode == 1 || answers.empty())
            return 1;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void ShowFileOpenError(const QString& text) override { fileErrors.append(text); }
};
