/*
 * Fills version, date and lattice size into a tab-separated header and prints each entry with four
 * decimals, without reading.
 */
#include "grading/model/formats/lut/KGHDLinkCubeLUT.h"

QString KGHDLinkCubeLUT::lutHeader() const
{
    return QStringLiteral("# HDLINK 3D LOOKUP TABLE\n# created by Vellicor %1 %2\n\nLUT_3D_SIZE\t%3\n\n")
        .arg(headerVersion(), headerDate())
        .arg(lutSize());
}

int KGHDLinkCubeLUT::printLutEntry(const float* values, char* line) const
{
    return printFloatEntry(values, 4, line);
}
