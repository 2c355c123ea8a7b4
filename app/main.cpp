#include "app/Borvane_Form.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Borvane"));
    try {
        TBorvane_Form form;
        // A missing template ends the program before its window shows.
        if (!form.FormCreate(QCoreApplication::applicationDirPath()))
            return 1;
        form.RestoreSettings();
        form.show();
        QApplication::exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), QString::fromUtf8(e.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, QApplication::applicationName(), QString());
    }
    return 0;
}
