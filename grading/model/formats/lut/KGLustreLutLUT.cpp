#include "grading/model/formats/lut/KGLustreLutLUT.h"

QString KGLustreLutLUT::lutHeader() const
{
    return QStringLiteral("# lustre lut\n# created by Vellicor %1 %2\n\n3DMESH\nMesh 5 12\n\n")
        .arg(headerVersion(), headerDate());
}

QString KGLustreLutLUT::lutFooter() const
{
    return QStringLiteral("\n#Tokens required by applications - do not edit\nLUT8\ngamma 1.0\n");
}

int KGLustreLutLUT::printLutEntry(const float* values, char* line) const
{
    const double scaled[3] = {double(values[0] * 4095.0f), double(values[1] * 4095.0f), double(values[2] * 4095.0f)};
    return printCodeEntry(scaled, 4095, line);
}
