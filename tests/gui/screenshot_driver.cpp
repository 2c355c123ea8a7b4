// Shows the real main window after a drop, for the screenshots of the README and the guide:
// Xvfb delivers no file drops from a file manager, so this program hands the window the same
// drop event that the platform would, to the window through the panel it lands on, and then waits
// to be photographed. With --map it also runs the start button (the default order, no files)
// and opens the hole map; with --nc it ticks NcData, so the NC panel shows; with --result it
// runs the text report and the NC programs and shows the run's result in the program's own message dialog.
// With --tools it opens the tool table's editor; with --feature-map it reads the drawing with the
// tool table (a plate of 12 mm) and opens the hole map; with --setup-sheet it does the same and
// saves the setup sheet as the PDF named after the mode (then ends); with --nc-map it runs the NC
// programs too and shows their backplot on the hole map (NC の経路).
#include "app/Borvane_Form.h"
#include "app/HoleMapWindow.h"
#include "app/QtTranslations.h"
#include "dialogs/ToolTableDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTableWidget>
#include <QTimer>
#include <QUrl>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Borvane"));
    InstallQtTranslations(app);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DRAWING.dxf [--map|--nc|--result|--tools|--feature-map|--setup-sheet PDF|--nc-map]\n", argv[0]);
        return 2;
    }
    const QByteArray mode = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    const bool features = mode == "--feature-map" || mode == "--setup-sheet";
    const bool ncMap = mode == "--nc-map";
    const bool map = mode == "--map" || features || ncMap;
    const QString sheetPath = mode == "--setup-sheet" && argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const QString drawing = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    TBorvane_Form form;
    if (!form.FormCreate(QCoreApplication::applicationDirPath()))
        return 1;
    form.RestoreSettings(); // a fresh settings folder: the file names show as a user sees them
    form.move(0, 0);
    form.show();
    if (mode == "--tools") {
        QTimer::singleShot(200, &form, [&form] {
            // The shipped table, a row chosen as a user would edit it.
            auto* dialog = new ToolTableDialog(QStringLiteral("/tmp/work/tools.csv"), form.ToolTablePath(), &form);
            dialog->table()->setCurrentCell(8, 2);
            dialog->move(0, 0);
            dialog->show();
            std::puts("tools");
            std::fflush(stdout);
        });
        return QApplication::exec();
    }
    if (features) {
        form.cboxTools->setChecked(true);
        form.editThickness->setText(QStringLiteral("12"));
    }
    QTimer::singleShot(200, &form, [&form, drawing, map, ncMap, mode, sheetPath] {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(drawing)});
        // The platform's order: the drag enters (and is accepted), then it drops.
        QWidget* target = form.lblInitMsg->parentWidget();
        const QPointF at(target->width() / 2.0, target->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        std::puts("dropped");
        std::fflush(stdout);
        if (mode == "--nc") {
            form.cboxNcData->click();
            std::puts("nc");
            std::fflush(stdout);
            return;
        }
        if (mode == "--result") {
            // The result box is modal: it is announced once it shows, and stays for the photo.
            auto* poll = new QTimer(&form);
            QObject::connect(poll, &QTimer::timeout, &form, [poll] {
                if (QApplication::activeModalWidget()) {
                    poll->stop();
                    std::puts("result");
                    std::fflush(stdout);
                }
            });
            poll->start(50);
            form.cboxExcel->setChecked(false);
            form.cboxNcData->click();
            form.bbtnStartClick();
            return;
        }
        if (!map)
            return;
        // Quiet answers for the run's messages: nothing but the map is photographed.
        static struct Quiet : UserInteraction {
            MessageAnswer ShowMessage(const QString&, MessageMode) override { return MessageAnswer::Ok; }
            MessageAnswer Ask(Question, const QString&) override { return MessageAnswer::Ok; }
            void TellTooManyTools(size_t, int) override {}
            void ShowFileOpenError(const FileOpenFailure&) override {}
        } quiet;
        form.SetInteraction(&quiet);
        form.cboxText->setChecked(false);
        form.cboxExcel->setChecked(false);
        if (ncMap && !form.cboxNcData->isChecked())
            form.cboxNcData->click();
        form.bbtnStartClick();
        while (form.IsRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        form.HoleMap1Click();
        form.holeMap->resize(760, 520);
        form.holeMap->move(20, 40);
        if (ncMap) {
            form.holeMap->actNcLayer->trigger();
            while (form.IsOpeningNc())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        if (!sheetPath.isEmpty()) {
            form.holeMap->SaveSetupSheet(sheetPath);
            QCoreApplication::quit();
            return;
        }
        std::puts("map");
        std::fflush(stdout);
    });
    return QApplication::exec();
}
