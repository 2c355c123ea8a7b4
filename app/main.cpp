#include "app/Borvane_Form.h"
#include "app/QtTranslations.h"
#include "platform/HugePages.h"

#include <QApplication>
#include <QMessageBox>

#include <csignal>
#include <exception>

int main(int argc, char* argv[])
{
    std::signal(SIGXFSZ, SIG_IGN); // a write past the file-size limit fails with an error instead of killing
    MapLargeBlocksApart();          // the window outlives its runs: their tables must go back
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Borvane"));
    InstallQtTranslations(app);
    try {
        TBorvane_Form form;
        // A missing template ends the program before its window shows.
        if (!form.FormCreate(QCoreApplication::applicationDirPath()))
            return 1;
        form.RestoreSettings();
        form.show();
        // The file manager's "Open with" passes the drawing as the first argument.
        const QStringList args = QCoreApplication::arguments();
        if (args.size() > 1)
            form.OpenCommandLinePath(args.at(1));
        QApplication::exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), QString::fromUtf8(e.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), QString());
    }
    return 0;
}
