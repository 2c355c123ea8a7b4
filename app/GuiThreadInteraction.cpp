#include "app/GuiThreadInteraction.h"

#include "app/Messages.h"

#include <QMetaObject>
#include <QThread>

void GuiThreadInteraction::OnGuiThread(const std::function<void()>& call)
{
    if (QThread::currentThread() == m_context.thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(&m_context, call, Qt::BlockingQueuedConnection);
}

MessageAnswer GuiThreadInteraction::ShowMessage(const QString& text, MessageMode mode)
{
    MessageAnswer result = MessageAnswer::Cancel;
    OnGuiThread([&] {
        if (!m_cancelled.load())
            result = m_target().ShowMessage(text, mode);
    });
    if (mode != MessageMode::Ok && result == MessageAnswer::Cancel)
        ++m_cancelAnswers;
    return result;
}

void GuiThreadInteraction::ShowFileOpenError(const FileOpenFailure& failure)
{
    OnGuiThread([&] {
        if (!m_cancelled.load())
            m_target().ShowFileOpenError(failure);
    });
}

MessageAnswer GuiThreadInteraction::Ask(Question question, const QString&)
{
    return ShowMessage(WindowText::WordQuestion(question), MessageMode::OkCancel);
}

void GuiThreadInteraction::TellTooManyTools(size_t diameters, int limit)
{
    ShowMessage(WindowText::TooManyDiameters.arg(diameters).arg(limit), MessageMode::Ok);
}
