#pragma once

#include "grading/model/KG3DLUT.h"

// VZT mesh LUTs, written only: the bare entries in the lattice's own order.
class KGVZT3DMeshLUT : public KG3DLUT
{
    KP_OBJECT(KGVZT3DMeshLUT)
public:
    KGVZT3DMeshLUT() = default;
    QList<quint64> acceptsLUTSizes() const override { return {17}; }
    QString lutHeader() const override;

protected:
    int printLutEntry(const float* values, char* line) const override;
};
