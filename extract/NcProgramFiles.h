#pragma once

// An NC program as a shop hands it over, run on the control simulator: a folder (its main
// program MainPro.nc, as Borvane names it, else the one file that begins with % or an O number
// and ends with M30; sub programs from the same files, from files named O<number> and from the
// O blocks of the folder's other files) or one file. Lengths are read with decimal points, or in
// microns when no length of the main program carries one.

#include "nc/control/ControlSimulator.h"
#include "platform/BorvaneError.h"

#include <QString>

// A program that cannot be run: not found, not readable, no main program or several, or a block
// the control cannot read (path and line name it).
class NcProgramError : public BorvaneError {
public:
    NcProgramError(const QString& message, const QString& path, qint64 line = 0)
        : BorvaneError(message, ErrorKind::CannotRead, path, line)
    {
    }
};

// Runs the program given (a folder or a file). Of options, what is kept (moves, positions, the
// sink) counts; the number style and the program numbers' digits come from the files. mainPath
// receives the main program's path. Throws NcProgramError.
nccontrol::Result RunNcProgram(const QString& program, const nccontrol::Options& options = {}, QString* mainPath = nullptr);
