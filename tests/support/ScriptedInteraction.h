#pragma once

#include "platform/UserInteraction.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <ostream>

// Answers the core's questions from a script and records every message, for the tests.
class ScriptedInteraction : public UserInteraction {
public:
    std::deque<int> answers; // answers for messages with more than an OK button; default 1
    QStringList messages;    // every ShowMessage text, in order
    QList<int> modes;        // the mode of each of them
    QList<FileOpenFailure> fileErrors; // every "File Open Error", as it reached the interface
    std::function<void(const QString&)> onMessage; // called with each message as it is shown
    QList<Question> questions;  // every writer's question, in order (answered from answers too)
    QStringList questionPaths;  // the path each was about
    QList<size_t> tooManyTools; // the diameters of each NC set refused for too many tools
    QList<qsizetype> warnings;  // the index in messages of each one shown in the warning form

    MessageAnswer ShowMessage(const QString& text, MessageMode mode) override
    {
        messages.append(text);
        modes.append(static_cast<int>(mode));
        if (onMessage)
            onMessage(text);
        if (mode == MessageMode::Ok || answers.empty())
            return MessageAnswer::Ok;
        const int answer = answers.front();
        answers.pop_front();
        return static_cast<MessageAnswer>(answer);
    }
    MessageAnswer ShowWarning(const QString& text, MessageMode mode) override
    {
        warnings.append(messages.size());
        return ShowMessage(text, mode);
    }
    void ShowFileOpenError(const FileOpenFailure& failure) override { fileErrors.append(failure); }
    MessageAnswer Ask(Question question, const QString& path) override
    {
        questions.append(question);
        questionPaths.append(path);
        if (answers.empty())
            return MessageAnswer::Ok;
        const int answer = answers.front();
        answers.pop_front();
        return static_cast<MessageAnswer>(answer);
    }
    void TellTooManyTools(size_t diameters, int) override { tooManyTools.append(diameters); }
};

inline bool operator==(const FileOpenFailure& a, const FileOpenFailure& b)
{
    return a.writing == b.writing && a.path == b.path && a.cause == b.cause && a.systemReason == b.systemReason;
}

// Lets GoogleTest show a failure readably.
inline std::ostream& operator<<(std::ostream& out, const FileOpenFailure& f)
{
    static const char* const causes[] = {"System", "NoName", "IsFolder", "IsTemplate"};
    return out << '{' << (f.writing ? "write " : "read ") << causes[static_cast<int>(f.cause)] << ' '
               << f.path.toStdString() << " (" << f.systemReason.toStdString() << ")}";
}
