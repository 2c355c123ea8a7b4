#pragma once

#include <QString>
#include <QStringList>

#include <vector>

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

// The feature mode's template set (TempFile/Tools/*.txt) knows the placeholders of
// DefaultPlaceholders and, after them, "#ToolName#", "#Spindle#", "#Cycle#", "#ToolList#" and
// the blocks of the machine profile: "#Safety#", "#FirstReturn#", "#Call#", "#CoolantOff#",
// "#End#". A set's list shorter than this takes the rest from here. A profile's placeholder
// stands for whole blocks: a line holding nothing else is left out when it has none, and
// each block after the first goes on a line of its own.
QStringList FeaturePlaceholders();

// The machine profile's blocks around the tool sections.
struct FeatureFrame {
    QString safety;      // "G90G80G40G49G17G94G21"
    QString firstReturn; // "G91G28Z0" before the first tool change; empty: none
    QString coolantOff;  // "M09"; empty: none
    QStringList end;     // "G91G28Z0", "G91G28Y0", "M30"
};

// One depth of a tool: its cycle block and how its places are reached.
struct FeatureCycleGroup {
    QString cycle;            // the whole cycle block: "G98G83Z-9.800R3.000Q1.500F180.000K0"
    QString subProgramName;   // "O1001", called as "P1001"; empty: no sub program
    QStringList call;         // what "#Call#" stands for: "M98P1001", or the places inline
};

// The values of one tool section of the feature mode.
struct FeatureToolSection {
    int n = 0;                // sequence number: "N0001"
    int t = 0, h = 0;         // the table's T and H: "T08", "H08"
    QString boreDiameterText; // "D=5.000"
    QString toolName;         // the name as it may stand in a comment
    QString spindle;          // "S1800M03"
    QStringList rigidTap;     // "M29S500" (after "M05" where the profile stops the spindle): lines
                              // of their own right before each line holding the cycle; empty for
                              // every tool but a tap
    QString coolantOn;        // "M08": a line of its own before the tool's first cycle; empty: none
    // One per depth the tool machines. The template's lines from the one holding "#Cycle#" to
    // the one holding "#SubPro#" are written once per group.
    std::vector<FeatureCycleGroup> groups;
};

// Appends the feature mode's header with "#ONumber#" and "#MainComment#" filled in; a line
// holding "#ToolList#" is written once per entry of toolList, the placeholder replaced by it.
void ExpandFeatureHeader(const NcTemplateSet& templates, QStringList& mainProgram, int mainONumber,
                         const QStringList& toolList, const FeatureFrame& frame = {});

// Appends the feature mode's tool end or footer with the profile's blocks filled in.
void ExpandFeatureFrame(const QString& templatePath, const NcTemplateSet& templates, QStringList& mainProgram,
                        const FeatureFrame& frame);

// Appends one tool section of the feature mode. Throws BorvaneError when a tool with several
// depths has a template without "#Cycle#" before "#SubPro#" (or "#Call#") to repeat, or when a
// group without a sub program meets a template that calls one by "#SubPro#".
void ExpandFeatureToolBegin(const NcTemplateSet& templates, QStringList& mainProgram,
                            const FeatureToolSection& section);
