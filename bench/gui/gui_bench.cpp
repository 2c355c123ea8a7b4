// Drives the real main window through one run on a drawing and reports, as one line of
// key=value pairs: the time from the start button to the final message, the resident memory
// before, at its peak and after the run, and whether a picture of the window taken from the
// X server mid-run shows the progress bar moving.
//   borvane-gui-bench DRAWING SCREENSHOT.png [--nc] [--no-excel] [--no-text]
#include "app/Borvane_Form.h"
#include "platform/HugePages.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

namespace {

double ResidentMb()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / 1e6;
}

double PeakMb()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_maxrss) * 1024.0 / 1e6; // kB to MB
}

// Answers every question OK and notes when the run's final message arrives.
class BenchInteraction : public UserInteraction {
public:
    QElapsedTimer clock;
    qint64 finalMs = -1;
    QString finalText;
    MessageAnswer ShowMessage(const QString& text, MessageMode mode) override
    {
        if (mode == MessageMode::Ok) {
            finalMs = clock.elapsed();
            finalText = text;
        }
        return MessageAnswer::Ok;
    }
    MessageAnswer Ask(Question, const QString&) override { return MessageAnswer::Ok; }
    void TellTooManyTools(size_t, int) override {}
    void ShowFileOpenError(const FileOpenFailure& failure) override { finalText = failure.path; }
};

} // namespace

int main(int argc, char* argv[])
{
    MapLargeBlocksApart(); // as the program's own main does
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Borvane"));
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s DRAWING SCREENSHOT.png [--nc] [--no-excel] [--no-text]\n", argv[0]);
        return 2;
    }
    const QString drawing = QFileInfo(args[1]).absoluteFilePath();
    const QString screenshot = args[2];

    TBorvane_Form form;
    BenchInteraction ui;
    form.SetInteraction(&ui);
    if (!form.FormCreate(QCoreApplication::applicationDirPath()))
        return 1;
    form.move(0, 0);
    form.show();
    QCoreApplication::processEvents();
    const double idle = ResidentMb(); // the window shown, no drawing yet
    form.TakeDrawings({drawing});
    // Clicked as a user would, so the panel's handlers fill the O-number edits.
    const auto choose = [](QCheckBox* box, bool wanted) {
        if (box->isChecked() != wanted)
            box->click();
    };
    choose(form.cboxText, !args.contains(QStringLiteral("--no-text")));
    choose(form.cboxExcel, !args.contains(QStringLiteral("--no-excel")));
    choose(form.cboxNcData, args.contains(QStringLiteral("--nc")));

    double before = 0;
    int shotValue = -1;
    bool shotTaken = false;
    // The drop reads the drawing at once; the start button is pressed once that reading is
    // done, as a user who first looks at the map would.
    QTimer waitPreview;
    waitPreview.setInterval(20);
    QObject::connect(&waitPreview, &QTimer::timeout, &form, [&] {
        if (form.IsRunning() || ui.clock.isValid())
            return;
        waitPreview.stop();
        before = ResidentMb();
        ui.clock.start();
        form.bbtnStart->click();
    });
    waitPreview.start();
    // Mid-run (0.3 s after the start): the window is photographed from the X server; that it
    // answers the timer at all shows the event loop is free during the run.
    QTimer shot;
    shot.setInterval(20);
    QObject::connect(&shot, &QTimer::timeout, &form, [&] {
        if (shotTaken || !form.IsRunning() || !ui.clock.isValid() || ui.clock.elapsed() < 300)
            return;
        shotTaken = true;
        shotValue = form.pbRun->value();
        form.screen()->grabWindow(form.winId()).save(screenshot);
    });
    shot.start();
    QTimer done;
    done.setInterval(50);
    QObject::connect(&done, &QTimer::timeout, &form, [&] {
        if (ui.finalMs >= 0 && !form.IsRunning())
            QCoreApplication::quit();
    });
    done.start();
    QApplication::exec();

    std::printf("idle_mb=%.1f final_message_s=%.2f peak_mb=%.1f before_mb=%.1f after_mb=%.1f progress_shot=%s progress_value=%d "
                "message=\"%s\"\n",
                idle, double(ui.finalMs) / 1000.0, PeakMb(), before, ResidentMb(), shotTaken ? "yes" : "no", shotValue,
                qPrintable(ui.finalText.simplified()));
    return ui.finalMs >= 0 ? 0 : 1;
}
