#include "app/GuiThreadInteraction.h"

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

int GuiThreadInteraction::ShowMessage(const QString& text, int mode)
{
    int result = 2;
    OnGuiThread([&] {
        if (!m_cancelled.load())
            result = m_target().ShowMessage(text, mode);
    });
    return result;
}

void GuiThreadInteraction::ShowFileOpenError(const QString& text)
{
    OnGuiThread([&] {
        if (!m_cancelled.load())
            m_target().ShowFileOpenError(text);
    });
}
