#pragma once

#include "platform/UserInteraction.h"

#include <QObject>

#include <atomic>
#include <functional>

// The window's questions asked for a run in a worker thread: each call waits on the GUI
// thread, so the questions show there one after the other, in the run's order. Once the run
// is cancelled, a question is answered Cancel without being shown.
class GuiThreadInteraction : public UserInteraction {
public:
    GuiThreadInteraction(QObject& guiContext, std::function<UserInteraction&()> target,
                         const std::atomic<bool>& cancelled)
        : m_context(guiContext), m_target(std::move(target)), m_cancelled(cancelled)
    {
    }

    MessageAnswer ShowMessage(const QString& text, MessageMode mode) override;
    void ShowFileOpenError(const FileOpenFailure& failure) override;
    // Worded in the window's words, then shown as its messages are.
    MessageAnswer Ask(Question question, const QString& path) override;
    void TellTooManyTools(size_t diameters, int limit) override;

    // How many questions were answered Cancel so far: an output not written after one was
    // skipped by the user's answer.
    const std::atomic<int>& CancelAnswers() const { return m_cancelAnswers; }

private:
    // Runs call on the GUI thread and waits for it.
    void OnGuiThread(const std::function<void()>& call);

    QObject& m_context;
    std::function<UserInteraction&()> m_target;
    const std::atomic<bool>& m_cancelled;
    std::atomic<int> m_cancelAnswers{0};
};
