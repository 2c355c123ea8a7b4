#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QTextBrowser;

// Where the HTML user guide may lie for a program in exeDir, in the order it is looked for:
// beside the program (docs/guide/ in the build tree and the portable folder), then the
// installed share folder.
QStringList UserGuideCandidates(const QString& exeDir);

// The first candidate that exists, or an empty text.
QString FindUserGuide(const QString& exeDir);

// The guide in a window of the program's own (F1, 使い方): its HTML in a text browser, its
// contents' links followed inside it, web links handed to the desktop. Non-modal, one per
// main window, within the screen it opens on.
class UserGuideWindow : public QWidget {
    Q_OBJECT
public:
    explicit UserGuideWindow(QWidget* parent = nullptr);
    // Shows the guide at path (raised when already open); the same page keeps its place.
    void Show(const QString& path);
    QTextBrowser* browser = nullptr;
};
