#pragma once

#include <QString>
#include <QStringList>

#include <string>

class BorvaneSession;

// The main NC program is assembled from the four templates of the session's template folder.
// Every call reads its template from disk anew, so an edited template takes effect at its next
// use. A template that cannot be read throws BorvaneError naming the file; the lines appended
// before stay in the list.

// Appends the header template with "#ONumber#" and "#MainComment#" filled in.
void ExpandHeader(const BorvaneSession& session, QStringList& mainProgram, int mainONumber);

// Appends one tool section: sequence number n, tool number t, the bore text (as "D=10.000")
// and the sub program's name (as "O1001", called as "P1001").
void ExpandToolBegin(const BorvaneSession& session, QStringList& mainProgram, int n, int t,
                     const QString& boreDiameterText, const QString& subProgramName);

// Appends every line of a template (tool end, footer) unchanged.
void CopyTemplateVerbatim(const QString& templatePath, QStringList& mainProgram);

class CircleLines;
class qNcXYZ;

// Reads every circle-table entry into the block reader, its radius word read as the Z word
// ("R2.500 X10.000 Y20.000" as "Z2.500 X10.000 Y20.000"), so that the k-th X, Y and Z values
// belong to entry k.
void ReadTableIntoBlockReader(qNcXYZ& reader, const CircleLines& table);
