#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QListView>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

// Acts on the next modal window once it shows (a modal dialog blocks the test until it
// closes). A window still open after the act, or never answered in time, is closed so that a
// broken test fails instead of hanging; `answered` tells whether the act ran.
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(QWidget*)> act, int timeoutMs = 10000)
        : m_act(std::move(act)), m_timeoutMs(timeoutMs)
    {
        m_clock.start();
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    bool answered = false;

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && !answered) {
            answered = true;
            m_act(modal);
            return;
        }
        if (m_clock.elapsed() > m_timeoutMs) {
            m_timer.stop();
            if (modal)
                modal->close();
        }
    }

    std::function<void(QWidget*)> m_act;
    int m_timeoutMs;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

// Acts on a sequence of modal windows, one step per window, in the order in which they show.
// A window left open by its step is not acted on again; a window after the last step is closed
// and counted; after the timeout the window then open is closed, so a broken test fails
// instead of hanging.
class ModalScript {
public:
    explicit ModalScript(std::vector<std::function<void(QWidget*)>> steps, int timeoutMs = 20000)
        : m_steps(std::move(steps)), m_timeoutMs(timeoutMs)
    {
        m_clock.start();
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }
    size_t answered = 0;   // steps that ran
    size_t unexpected = 0; // windows that came after the last step

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && modal != m_last) {
            m_last = modal;
            if (answered < m_steps.size()) {
                m_steps[answered++](modal);
            } else {
                ++unexpected; // one window more than the script knows: closed at once
                modal->close();
            }
            return;
        }
        if (m_clock.elapsed() > m_timeoutMs) {
            m_timer.stop();
            if (modal)
                modal->close();
        }
    }

    std::vector<std::function<void(QWidget*)>> m_steps;
    int m_timeoutMs;
    QPointer<QWidget> m_last; // null once that window is gone, whatever comes at its address
    QElapsedTimer m_clock;
    QTimer m_timer;
};

// Chooses files in an open (non-native) file dialog as a user would: once the dialog's list
// shows every one of them, by selecting their rows. The dialog reads its folder on a thread of
// its own; names typed before the list holds them select nothing or only some, so the choice
// waits for the list, never for time. The caller checks `selectedFiles()` before accepting.
inline void ChooseFilesWhenListed(QFileDialog& dialog, const QString& folder, const QStringList& names)
{
    dialog.setDirectory(folder);
    auto* view = dialog.findChild<QListView*>(QStringLiteral("listView"));
    QVERIFY(view);
    QModelIndexList rows;
    const auto listed = [&] {
        rows.clear();
        const QAbstractItemModel* model = view->model();
        const QModelIndex root = view->rootIndex();
        if (!model || QDir(model->data(root, QFileSystemModel::FilePathRole).toString()) != QDir(folder))
            return false;
        for (const QString& name : names)
            for (int row = 0; row < model->rowCount(root); ++row)
                if (model->index(row, 0, root).data().toString() == name)
                    rows.append(model->index(row, 0, root));
        return rows.size() == names.size();
    };
    QTRY_VERIFY_WITH_TIMEOUT(listed(), 30000);
    view->selectionModel()->clearSelection();
    for (const QModelIndex& index : std::as_const(rows))
        view->selectionModel()->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}
