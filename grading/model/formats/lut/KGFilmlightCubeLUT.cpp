/*
 * Writes a fixed header for the 32-point size, the only one accepted, and prints entries with six
 * decimals.
 */
#include "grading/model/formats/lut/KGFilmlightCubeLUT.h"

QString KGFilmlightCubeLUT::lutHeader() const
{
    return QStringLiteral("# Truelight Cube v2.0\n# iDims     3\n# oDims     3\n# width     32 32 32\n\n# Cube\n");
}

int KGFilmlightCubeLUT::printLutEntry(const float* values, char* line) const
{
    return printFloatEntry(values, 6, line);
}
