#include "extract/BorvaneSession.h"

bool BorvaneSession::WriteTextReport(const CircleLines& table, const RunInputs& inputs)
{
    (void)table;
    (void)inputs;
    return false;
}
