#pragma once

#include <QString>
#include <QStringList>

// The four templates the main NC program is assembled from, and the placeholders they use
// (in the order "#ONumber#", "#MainComment#", "#NNumber#", "#BoreDia#", "#TNumber#",
// "#HNumber#", "#SubPro#").
struct NcTemplateSet {
    QString headerPath, toolBeginPath, toolEndPath, footerPath;
    QStringList placeholders;
};

// The placeholders of the templates the program ships with.
QStringList DefaultPlaceholders();

// Every call reads its template from disk anew, so an edited template takes effect at its next
// use. A template that cannot be read throws BorvaneError naming the file; the lines appended
// before stay in the list.

// Appends the header template with "#ONumber#" and "#MainComment#" filled in.
void ExpandHeader(const NcTemplateSet& templates, QStringList& mainProgram, int mainONumber);

// Appends one tool section: sequence number n, tool number t, the bore text (as "D=10.000")
// and the sub program's name (as "O1001", called as "P1001").
void ExpandToolBegin(const NcTemplateSet& templates, QStringList& mainProgram, int n, int t,
                     const QString& boreDiameterText, const QString& subProgramName);

// Appends every line of a template (tool end, footer) unchanged.
void CopyTemplateVerbatim(const QString& templatePath, QStringList& mainProgram);
