#pragma once

// The list of circle lines lives in util/ now, below the readers and writers that share it.
#include "util/CircleLines.h"
