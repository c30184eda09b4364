#pragma once

#include "grading/model/KG3DLUT.h"

// Nucoda CMS cubes, written only: a 4,096-line 1D shaper over 0 … 16.99999, then the
// entries red fastest. A LUT without a name is titled "Untitled".
class KGNucodaCMSLUT : public KG3DLUT
{
    KP_OBJECT(KGNucodaCMSLUT)
public:
    KGNucodaCMSLUT() = default;
    int lutOrder() const override { return 1; }
    QList<quint64> acceptsLUTSizes() const override { return {17}; }
    QString lutHeader() const override;

protected:
    int printLutEntry(const float* values, char* line) const override;
};
