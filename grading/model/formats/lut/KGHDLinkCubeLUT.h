#pragma once

#include "grading/model/KG3DLUT.h"

// HDLink text LUTs, written only; entries red fastest with four decimals.
class KGHDLinkCubeLUT : public KG3DLUT
{
    KP_OBJECT(KGHDLinkCubeLUT)
public:
    KGHDLinkCubeLUT() = default;
    int lutOrder() const override { return 1; }
    QList<quint64> acceptsLUTSizes() const override { return {17, 33}; }
    QString lutHeader() const override;

protected:
    int printLutEntry(const float* values, char* line) const override;
};
