#pragma once

// borvane-batch --check-nc: an NC program checked against one drawing, every difference on
// standard output with its file, line and place.

#include "cli/BatchOptions.h"

// Returns the exit status: Success, Differences, or BadInput for a program or drawing that
// cannot be read.
int CheckNcAgainstDrawing(const Options& options);
