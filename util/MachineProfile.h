#pragma once

// A machine profile: what the shop's control takes, as data. The feature mode's NC writer
// builds its blocks from it; the default mode (the user's templates) only has its O-numbers and
// tool numbers checked against it. Presets are built in; a profile file is "key = value" lines
// with "#" comments, every key optional (a key left out keeps the default profile's value).

#include <QString>
#include <QStringList>

#include <vector>

// The word of a cycle block that stops it from machining where the tool stands.
enum class RepeatWord {
    K0,   // "G81...K0": the cycle is set up, the places follow
    L0,   // "G81...L0"
    None, // no such word: the cycle block carries the first place of each group itself
};

// Where a cycle returns to between places of one tool.
enum class ReturnLevel {
    Initial, // G98 always
    R,       // G99 between places of one group, G98 on its last place
};

enum class CommentStyle {
    Ascii,    // comments in ASCII: a name outside it is replaced by its tool's kind in English
    ShiftJis, // comments as written, the main program in Shift_JIS (CP932)
    None,     // no comments at all
};

// Where the places of a group stand.
enum class ProgramLayout {
    SubPrograms, // one sub program per group, called by M98
    Inline,      // in the main program, for controls without sub program memory
};

struct MachineProfile {
    QString key;  // the preset's key ("fanuc") or the file's name without ".txt"
    QString name; // what the window shows; a file's "name" key, else its key
    QString path; // the file read; empty for a preset

    RepeatWord repeat = RepeatWord::K0;
    ReturnLevel returnLevel = ReturnLevel::Initial;
    int coolantOn = 8, coolantOff = 9; // M codes; 0 and 0: no coolant
    CommentStyle comments = CommentStyle::Ascii;
    int oNumberFirst = 1, oNumberLast = 7999; // the O-numbers a program may take
    int pockets = 40;                         // the largest T the magazine holds
    ProgramLayout layout = ProgramLayout::SubPrograms;
    bool subProgramNNumbers = false;
    QString safetyLine = QStringLiteral("G90G80G40G49G17G94G21");
    QString firstToolReturn = QStringLiteral("G91G28Z0"); // before the first tool change; empty: none
    QStringList end = {QStringLiteral("G91G28Z0"), QStringLiteral("G91G28Y0"), QStringLiteral("M30")};
    bool stopSpindleForRigidTap = false; // M05 before "M29S.."

    bool HasCoolant() const { return coolantOn > 0; }
    bool operator==(const MachineProfile&) const = default;
};

// The profile files' folder beside the templates, and the file name ending.
QString MachineProfileFolderName(); // "Machines"

// The presets, the default first: keys "fanuc", "brother", "mitsubishi".
std::vector<MachineProfile> MachineProfilePresets();
MachineProfile DefaultMachineProfile();

// Reads a profile from its lines (as a file holds them). Throws BorvaneError (BadValue) naming
// path, the line and the key for an unknown key, a value it cannot take, or a key given twice.
MachineProfile ParseMachineProfile(const QStringList& lines, const QString& path);
// Reads a profile file (platform/TextFile.h). Throws BorvaneError as ParseMachineProfile, or
// CannotRead naming the file.
MachineProfile LoadMachineProfile(const QString& path);

// The profile a front end names: a file path (anything holding a '/' or ending in ".txt"), a
// profile file's key in folder ("folder/<key>.txt", which wins over a preset of that key), or
// a preset's key or name. Throws
// BorvaneError (BadValue) naming the name and the choices when it is none of them.
MachineProfile ResolveMachineProfile(const QString& nameOrFile, const QString& folder);
// The profile files found in folder, by key, each read; a file that fails to read is left out
// (it is named when chosen).
QStringList MachineProfileFileKeys(const QString& folder);

// The checks that apply to every NC set. Each throws BorvaneError (BadValue) before anything
// is written: an O-number outside the profile's range (naming which option gives it), a tool
// number above the pockets.
void CheckProfileONumbers(const MachineProfile& profile, int mainONumber, int firstSub, int subCount);
