#include "writers/FeatureNcPrograms.h"

#include "platform/BorvaneError.h"

NcProgramsResult GenerateFeatureNcPrograms(const QString&, const MachiningPlan&, const ToolTable&, const NcTemplateSet&,
                                           const QString&, const QString&, UserInteraction&)
{
    throw BorvaneError(QStringLiteral("The NC programs of the feature mode cannot be written yet."));
}
