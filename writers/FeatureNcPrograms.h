#pragma once

#include "features/MachiningPlan.h"
#include "features/ToolTable.h"
#include "writers/NcPrograms.h"
#include "writers/NcTemplates.h"

class UserInteraction;

NcProgramsResult GenerateFeatureNcPrograms(const QString& folder, const MachiningPlan& plan, const ToolTable& table,
                                           const NcTemplateSet& templates, const QString& mainONumberText,
                                           const QString& subONumberText, UserInteraction& ui);
