#pragma once

#include "grading/model/KG3DLUT.h"

// Resolve ".dat" text LUTs, written only; entries in the lattice's own order.
class KGResolveDatLUT : public KG3DLUT
{
    KP_OBJECT(KGResolveDatLUT)
public:
    KGResolveDatLUT() = default;
    QList<quint64> acceptsLUTSizes() const override { return {17, 33}; }
    QString lutHeader() const override;

protected:
    int printLutEntry(const float* values, char* line) const override;
};
