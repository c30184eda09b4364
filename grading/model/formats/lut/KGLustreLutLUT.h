#pragma once

#include "grading/model/KG3DLUT.h"

// Lustre 3DMESH text LUTs, written only: 12-bit codes in the lattice's own order.
class KGLustreLutLUT : public KG3DLUT
{
    KP_OBJECT(KGLustreLutLUT)
public:
    KGLustreLutLUT() = default;
    QList<quint64> acceptsLUTSizes() const override { return {33}; }
    QString lutHeader() const override;
    QString lutFooter() const override;

protected:
    int printLutEntry(const float* values, char* line) const override;
};
