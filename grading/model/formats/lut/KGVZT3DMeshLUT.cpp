/*
 * Returns an empty header and prints entries with six decimals.
 */
#include "grading/model/formats/lut/KGVZT3DMeshLUT.h"

QString KGVZT3DMeshLUT::lutHeader() const
{
    return QString();
}

int KGVZT3DMeshLUT::printLutEntry(const float* values, char* line) const
{
    return printFloatEntry(values, 6, line);
}
