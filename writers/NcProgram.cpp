#include "extract/BorvaneSession.h"

bool BorvaneSession::GenerateNcPrograms(const CircleLines& table, const RunInputs& inputs, UserInteraction& ui)
{
    (void)table;
    (void)inputs;
    (void)ui;
    return false;
}
