/*
 * Puts version, date and lattice size into the header and prints each entry with five decimals,
 * without reading.
 */
#include "grading/model/formats/lut/KGResolveDatLUT.h"

QString KGResolveDatLUT::lutHeader() const
{
    return QStringLiteral("# resolve dat\n# created by Vellicor %1 %2\n\n3DLUTSIZE %3\n\n")
        .arg(headerVersion(), headerDate())
        .arg(lutSize());
}

int KGResolveDatLUT::printLutEntry(const float* values, char* line) const
{
    return printFloatEntry(values, 5, line);
}
