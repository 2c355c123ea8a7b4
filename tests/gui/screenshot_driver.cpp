// Shows the real main window after a drop, for the README screenshot: Xvfb delivers no file
// drops from a file manager, so this program hands the window the same drop event that the
// platform would, through the application's event filter, and then waits to be photographed.
// With --map it also runs the start button (shortest order, no files) and opens the hole map.
#include "app/Borvane_Form.h"
#include "app/HoleMapWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <cstdio>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Borvane"));
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DRAWING.dxf [--map]\n", argv[0]);
        return 2;
    }
    const bool map = argc > 2 && QByteArray(argv[2]) == "--map";
    const QString drawing = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    TBorvane_Form form;
    if (!form.FormCreate(QCoreApplication::applicationDirPath()))
        return 1;
    form.move(0, 0);
    form.show();
    QTimer::singleShot(200, &form, [&form, drawing, map] {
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
        if (!map)
            return;
        // Quiet answers for the run's messages: nothing but the map is photographed.
        static struct Quiet : UserInteraction {
            MessageAnswer ShowMessage(const QString&, MessageMode) override { return MessageAnswer::Ok; }
            void ShowFileOpenError(const FileOpenFailure&) override {}
        } quiet;
        form.SetInteraction(&quiet);
        form.cboxText->setChecked(false);
        form.cboxExcel->setChecked(false);
        form.cmbOrder->setCurrentIndex(2);
        form.bbtnStartClick();
        while (form.IsRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        form.HoleMap1Click();
        form.holeMap->resize(760, 520);
        form.holeMap->move(20, 40);
        std::puts("map");
        std::fflush(stdout);
    });
    return QApplication::exec();
}
