// Shows the real main window after a drop, for the README screenshot: Xvfb delivers no file
// drops from a file manager, so this program hands the window the same drop event that the
// platform would, through the application's event filter, and then waits to be photographed.
#include "app/Borvane_Form.h"

#include <QApplication>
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
        std::fprintf(stderr, "usage: %s DRAWING.dxf\n", argv[0]);
        return 2;
    }
    const QString drawing = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    TBorvane_Form form;
    if (!form.FormCreate(QCoreApplication::applicationDirPath()))
        return 1;
    form.move(0, 0);
    form.show();
    QTimer::singleShot(200, &form, [&form, drawing] {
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
    });
    return QApplication::exec();
}
