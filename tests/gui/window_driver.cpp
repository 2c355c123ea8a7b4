// The real main window, started as the program starts it, for a test that works it with real
// X input (xdotool) on an Xvfb display of its own. What the window shows is written to a state
// file, whole, every tenth of a second (a write and a rename, so a reader never sees half of
// it); the test waits on that file. Nothing in here presses a button or opens a drawing; the
// one event filter on the application below only counts Enter presses.
// Usage: borvane_window_driver STATE_FILE
#include "app/Borvane_Form.h"
#include "app/CircleLinesView.h"
#include "app/HoleMapWindow.h"
#include "app/QtTranslations.h"
#include "dialogs/MessageDlg.h"
#include "dialogs/ToolTableDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

namespace {

QString NameOf(const QWidget* w)
{
    if (!w)
        return QStringLiteral("-");
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

// The middle of a visible control in screen pixels, for a click; "-" when it is hidden.
QString CentreOf(const QWidget* w)
{
    // A control scrolled out of its scroll area is not on screen for a click either.
    if (!w || !w->isVisible() || !w->visibleRegion().contains(w->rect().center()))
        return QStringLiteral("-");
    const QPoint at = w->mapToGlobal(w->rect().center());
    return QStringLiteral("%1 %2").arg(at.x()).arg(at.y());
}

QString OneLine(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String(" | ")).replace(QLatin1Char('\n'), QLatin1String(" | "));
}

// Counts the Enter presses the display delivered, each once however far it travels (the
// test's own way to know that a key it typed has been handled).
class EnterCounter : public QObject {
public:
    using QObject::QObject;
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && event->spontaneous()) {
            const auto* key = static_cast<const QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->timestamp() != m_last) {
                m_last = key->timestamp();
                ++count;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    quint64 m_last = 0;
};

void WriteState(const QString& path, TBorvane_Form& form, const EnterCounter& enters)
{
    QStringList lines;
    const auto add = [&lines](const char* key, const QString& value) {
        lines.append(QString::fromLatin1(key) + QLatin1Char('=') + value);
    };
    add("enters", QString::number(enters.count));
    add("visible", form.isVisible() ? QStringLiteral("1") : QStringLiteral("0"));
    add("running", form.IsRunning() ? QStringLiteral("1") : QStringLiteral("0"));
    add("path", form.editDxfFilePath->isVisible() ? form.editDxfFilePath->text() : QString());
    add("summary", form.lblScanSummary->text());
    add("unassigned", form.lblUnassigned->text());
    add("start", form.bbtnStart->text());
    add("start.enabled", form.bbtnStart->isEnabled() ? QStringLiteral("1") : QStringLiteral("0"));
    add("start.at", CentreOf(form.bbtnStart));
    add("text.at", CentreOf(form.cboxText));
    add("excel.at", CentreOf(form.cboxExcel));
    add("nc.at", CentreOf(form.cboxNcData));
    add("text.checked", form.cboxText->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    add("excel.checked", form.cboxExcel->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    add("nc.checked", form.cboxNcData->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    add("memo.lines", QString::number(form.Memo1->LineCount()));
    // The hole map window, once opened: the holes it draws.
    add("map", form.holeMap && form.holeMap->isVisible() ? QString::number(form.holeMap->canvas->Map().holes.size())
                                                         : QStringLiteral("-"));
    add("active", NameOf(QApplication::activeWindow()));
    add("modal", NameOf(QApplication::activeModalWidget()));
    add("popup", NameOf(QApplication::activePopupWidget()));
    add("focus", NameOf(QApplication::focusWidget()));
    const auto* edit = qobject_cast<const QLineEdit*>(QApplication::focusWidget());
    add("focus.text", edit ? edit->text() : QString());
    // X window ids, for xdotool to give the keyboard to.
    add("window.wid", QString::number(form.winId()));
    add("modal.wid", QApplication::activeModalWidget() ? QString::number(QApplication::activeModalWidget()->winId())
                                                       : QStringLiteral("-"));
    const auto* message = qobject_cast<const TqMessageDlg*>(QApplication::activeModalWidget());
    add("message", message ? OneLine(message->reditMsg->toPlainText()) : QString());
    // The tool table's editor: its button, the spot drill's S cell (scrolled into view, as a
    // user would) and its text, the save button and the problem shown.
    add("tools.at", CentreOf(form.btnTools));
    auto* tools = qobject_cast<ToolTableDialog*>(QApplication::activeModalWidget());
    QString cellAt = QStringLiteral("-"), cellText, saveAt = QStringLiteral("-");
    if (tools && tools->table()->rowCount() > 0) {
        QTableWidget* table = tools->table();
        const QModelIndex cell = table->model()->index(0, 11); // S of the first row
        table->scrollTo(cell);
        const QRect rect = table->visualRect(cell);
        if (table->viewport()->rect().contains(rect.center()))
            cellAt = QStringLiteral("%1 %2").arg(table->viewport()->mapToGlobal(rect.center()).x())
                         .arg(table->viewport()->mapToGlobal(rect.center()).y());
        cellText = cell.data().toString();
        if (auto* box = tools->findChild<QDialogButtonBox*>(QStringLiteral("bbxToolTable")))
            saveAt = CentreOf(box->button(QDialogButtonBox::Save));
    }
    add("toolcell.at", cellAt);
    add("toolcell.text", cellText);
    add("toolsave.at", saveAt);
    add("toolproblem", tools ? OneLine(tools->Problem()) : QString());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    file.commit();
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Borvane"));
    InstallQtTranslations(app);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s STATE_FILE\n", argv[0]);
        return 2;
    }
    const QString statePath = QString::fromLocal8Bit(argv[1]);
    TBorvane_Form form;
    if (!form.FormCreate(QCoreApplication::applicationDirPath()))
        return 1;
    form.RestoreSettings();
    form.move(0, 0);
    form.show();
    EnterCounter enters;
    app.installEventFilter(&enters);
    QTimer state;
    QObject::connect(&state, &QTimer::timeout, &form, [&] { WriteState(statePath, form, enters); });
    state.start(100);
    const int status = QApplication::exec();
    WriteState(statePath, form, enters);
    return status;
}
