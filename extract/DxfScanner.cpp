#include "extract/DxfScanner.h"

#include "extract/BorvaneSession.h"

void ScanDxfCircles(const QString& path, CircleLines& memo)
{
    (void)memo;
    throw ScanError(QStringLiteral("Cannot scan %1 yet.").arg(path));
}

void BorvaneSession::ScanDxfCircles()
{
    Memo.clear();
    ::ScanDxfCircles(DxfFilePath, Memo);
}
