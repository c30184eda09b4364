#pragma once

#include "grading/model/KG3DLUT.h"

// ".cube" text LUTs, read and written; entries red fastest. The size is the "LUT_3D_SIZE"
// value, else the cube root of the number of entry lines. Keywords that would change the
// file's meaning (a 1D LUT, a domain or input range other than 0 … 1) refuse it.
class KGIridasCubeLUT : public KG3DLUT
{
    KP_OBJECT(KGIridasCubeLUT)
public:
    KGIridasCubeLUT() = default;
    int lutOrder() const override { return 1; }
    QList<quint64> acceptsLUTSizes() const override { return {32, 33}; }
    QString lutHeader() const override;

protected:
    void countTrimmedLine(QStringView trimmed, LineKind kind) override;
    void begin() override;
    void processTrimmedValueLine(QStringView trimmed) override;
    void finish() override;
    int printLutEntry(const float* values, char* line) const override;

private:
    qint64 mEntryLines = 0;
    qint64 mDeclaredSize = -1;
};
