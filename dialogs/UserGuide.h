#pragma once

#include <QString>
#include <QStringList>

// Where the HTML user guide may lie for a program in exeDir, in the order it is looked for:
// beside the program (docs/guide/ in the build tree and the portable folder), then the
// installed share folder.
QStringList UserGuideCandidates(const QString& exeDir);

// The first candidate that exists, or an empty text.
QString FindUserGuide(const QString& exeDir);
