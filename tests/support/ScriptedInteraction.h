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

    MessageAnswer ShowMessage(const QString& text, MessageMode mode) override
    {
        messages.append(text);
        modes.append(static_cast<int>(mode));
        if (mode == MessageMode::Ok || answers.empty())
            return MessageAnswer::Ok;
        const int answer = answers.front();
        answers.pop_front();
        return static_cast<MessageAnswer>(answer);
    }
    void ShowFileOpenError(const QString& text) override { fileErrors.append(text); }
};
