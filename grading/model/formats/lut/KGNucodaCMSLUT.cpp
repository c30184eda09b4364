/*
 * Builds a header holding the title, both sizes and the whole 1D shaper table, and prints the
 * lattice entries with six decimals.
 */
#include "grading/model/formats/lut/KGNucodaCMSLUT.h"

#include <QByteArray>
#include <charconv>

QString KGNucodaCMSLUT::lutHeader() const
{
    const QString title = name().isEmpty() ? QStringLiteral("Untitled") : name();
    QByteArray shaper;
    shaper.reserve(4096 * 30);
    char text[64];
    for (int i = 0; i < 4096; ++i) {
        // The ramp runs from 0.000000 at i = 0 to 16.999990 at i = 4095. Three nine-character
        // numbers and three separators make the 30 bytes reserved per line.
        const double v = 16.99999 * (double(i) / 4095.0);
        const auto length = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 6).ptr - text;
        for (int k = 0; k < 3; ++k) {
            shaper.append(text, length);
            shaper.append(k < 2 ? ' ' : '\n');
        }
    }
    return QStringLiteral("NUCODA_3D_CUBE 1\n\nTITLE \"%1\"\n\n").arg(title) +
           QStringLiteral("LUT_1D_SIZE 4096\nLUT_3D_SIZE %1\n\n").arg(lutSize()) + QString::fromLatin1(shaper) +
           QStringLiteral("\n");
}

int KGNucodaCMSLUT::printLutEntry(const float* values, char* line) const
{
    return printFloatEntry(values, 6, line);
}
