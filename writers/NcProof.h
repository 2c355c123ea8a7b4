#pragma once

// The last check of an NC set before it is switched into place: the staged programs are run on
// the control simulator (nc/control), and what the control would machine is compared with what
// the set is for. It trusts neither the planner nor the writer: it reads the files as written.

#include "features/MachiningPlan.h"
#include "features/ToolTable.h"
#include "platform/BorvaneError.h"
#include "util/MachineProfile.h"

#include <QString>
#include <QStringList>

#include <vector>

class qNcXYZ;
namespace nccontrol {
struct Options;
}

// A set that fails its proof (kind NcProofFailed). path() and line() name the program and the
// block (line 0: a hole the set never machines, named by the sub program that should); rule()
// is the short name of the rule ("rigid-tap", "hole-missing"), block() the block's text as it
// stands, detail() what is wrong in English. The message says all of it.
class NcProofError : public BorvaneError {
public:
    NcProofError(QString path, qint64 line, QString rule, QString block, QString detail);
    const QString& rule() const { return m_rule; }
    const QString& block() const { return m_block; }
    const QString& detail() const { return m_detail; }

private:
    QString m_rule, m_block, m_detail;
};

// The simulator's estimate of a set's cycle time (its rapid rate and tool change time).
struct NcCycleTime {
    struct Tool {
        int t = 0;
        double seconds = 0;
        uint64_t holes = 0;
    };
    bool known = false;
    double seconds = 0;      // the whole set, tool changes included
    int toolChanges = 0;
    std::vector<Tool> tools; // in order of use
};

// The default set (the user's templates): the control must run it to its end without a fault
// it stops at, and each sub program subPrograms[g] (the g-th run of equal radii of blocks, the
// table in blocks as GenerateNcPrograms takes it) must bring the tool to each of its group's
// places exactly once and to no other place (a hole, or where a move ends when no cycle is
// modal). What the templates do beside the sub programs is theirs. folder holds the staged set;
// shownFolder is the NC folder named in the error. Throws NcProofError.
NcCycleTime ProveTableNcSet(const QString& folder, const QString& shownFolder, const qNcXYZ& blocks,
                            const QStringList& subPrograms);

// The feature mode's set: no fault of the control at all, and its holes exactly the plan's: each
// place of each planned tool once, with the tool's T and H, the depth's bottom Z, the row's
// cycle, R, Q, P, S and F (as the set writes them: three decimals, S and P whole, a tap without
// F at S times its pitch, the coolant on where the profile has one), and nothing else, on a
// control that takes the machine profile's repeat word, coolant codes, comments and M29.
// subPrograms are the set's sub programs (for the O-number style and the message of a missing
// hole). Throws NcProofError.
NcCycleTime ProveFeatureNcSet(const QString& folder, const QString& shownFolder, const MachiningPlan& plan,
                              const ToolTable& table, const QStringList& subPrograms,
                              const MachineProfile& profile = DefaultMachineProfile());

// The control as the profile describes it, for a run of the simulator.
void ApplyMachineProfile(const MachineProfile& profile, nccontrol::Options& options);
