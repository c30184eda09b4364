#pragma once

#include "grading/model/KG3DLUT.h"

// ".3dl" text LUTs with integer codes, read and written in the lattice's own order. The first
// value line is the sample-spacing line: its field count is the size and its last field the
// largest code; its fields must be integers that fit, strictly increasing, up to 2^bits − 1 for
// 8 … 16 bits, or the text is refused with the line named. Codes above that maximum (common tools write a 1023 spacing line
// over 12-bit codes) are divided by 4095 or 65535, whichever holds the largest.
class KGScratch3dlLUT : public KG3DLUT
{
    KP_OBJECT(KGScratch3dlLUT)
public:
    KGScratch3dlLUT() = default;
    QList<quint64> acceptsLUTSizes() const override { return {32}; }
    QString lutHeader() const override;

    bool finishedFirstLine() const { return mFinishedFirstLine; }
    void setFinishedFirstLine(bool finished) { mFinishedFirstLine = finished; }
    qint64 maxValue() const { return mMaxValue; }
    void setMaxValue(qint64 value) { mMaxValue = value; }

protected:
    void countTrimmedLine(QStringView trimmed, LineKind kind) override;
    void begin() override;
    void processTrimmedValueLine(QStringView trimmed) override;
    void finish() override;
    int printLutEntry(const float* values, char* line) const override;

private:
    bool mFinishedFirstLine = false;
    qint64 mMaxValue = 0;
    qint64 mSpacingFields = -1;
    qint64 mLargestCode = 0;
};
