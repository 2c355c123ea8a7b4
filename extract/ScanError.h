#pragma once

#include "platform/BorvaneError.h"

// A drawing that cannot be read or scanned (missing, unreadable, cut off inside an entity).
class ScanError : public BorvaneError {
public:
    using BorvaneError::BorvaneError;
};
