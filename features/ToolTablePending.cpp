#include "features/ToolTable.h"

// Stand-in until the table reader lands.
ToolTable LoadToolTable(const QString& path)
{
    throw ToolTableError(ToolTableError::Problem::CannotRead, QStringLiteral("The tool table %1 cannot be read yet.").arg(path),
                         path, 0, QString());
}

bool ToolTable::NeedsThickness() const
{
    for (const ToolRow& row : rows)
        if (row.through)
            return true;
    return false;
}

const ToolRow* ToolTable::Find(ToolKind kind, Milli dia) const
{
    for (const ToolRow& row : rows)
        if (row.kind == kind && row.diaMilli == dia)
            return &row;
    return nullptr;
}
