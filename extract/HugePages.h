#pragma once

// Huge pages are an operating-system matter and live in platform/.
#include "platform/HugePages.h"
