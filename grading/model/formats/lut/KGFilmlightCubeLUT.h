#pragma once

#include "grading/model/KG3DLUT.h"

// Truelight cube text LUTs, written only; entries red fastest.
class KGFilmlightCubeLUT : public KG3DLUT
{
    KP_OBJECT(KGFilmlightCubeLUT)
public:
    KGFilmlightCubeLUT() = default;
    int lutOrder() const override { return 1; }
    QList<quint64> acceptsLUTSizes() const override { return {32}; }
    QString lutHeader() const override;

protected:
    int printLutEntry(const float* values, char* line) const override;
};
