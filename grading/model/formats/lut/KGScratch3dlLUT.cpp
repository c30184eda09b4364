/*
 * Reads and writes integer-code LUTs. On reading, the counting pass takes the lattice size and the
 * nominal largest code from the first value line, and begin() reserves the buffer from that size.
 * The second pass skips that line and stores raw codes while tracking the largest one. Only
 * finish() can scale them to fractions, because the divisor depends on the largest code seen.
 */
#include "grading/model/formats/lut/KGScratch3dlLUT.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <cstdlib>

QString KGScratch3dlLUT::lutHeader() const
{
    QStringList spacing;
    // 32 points at steps of 33 end exactly on the 10-bit maximum: 33 * 31 = 1023.
    for (int i = 0; i < 32; ++i)
        spacing << QString::number(33 * i);
    const QString lutName = QStringLiteral("LUT by Vellicor %1 %2").arg(headerVersion(), headerDate());
    return QStringLiteral("#\n# SCRATCH 3D LUT.\n# This is an approximation to the color-transform and/or 3D LUT "
                          "# Dimension 32x32x32 (10 bits)\n# First line specified the sample spacing\n# lutname %1\n%2\n")
        .arg(lutName, spacing.join(QLatin1Char(' ')));
}

int KGScratch3dlLUT::printLutEntry(const float* values, char* line) const
{
    const double scaled[3] = {double(values[0]) * 1023.0, double(values[1]) * 1023.0, double(values[2]) * 1023.0};
    return printCodeEntry(scaled, 1023, line);
}

void KGScratch3dlLUT::countTrimmedLine(QStringView trimmed, LineKind kind)
{
    // The mesh header of the Lustre-style files is another format: name it rather than misread its size.
    if (mSpacingFields < 0 && trimmed.startsWith(u"3DMESH", Qt::CaseInsensitive)) {
        KG_LOG_PARSE_ERROR(QStringLiteral("3DMESH header (a Lustre mesh LUT) is not supported, only the 32-point "
                                          "format, can't load 3D LUT."));
        refuse();
        return;
    }
    // Only the first value line describes the spacing; once its fields are counted, later lines
    // are entries and need no check here.
    if (kind != LineKind::Value || mSpacingFields >= 0)
        return;
    const QStringList fields = trimmed.toString().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    mSpacingFields = fields.size();
    // Every field an integer that fits (overflow reads as no number), strictly increasing.
    qint64 previous = -1;
    for (const QString& field : fields) {
        bool ok = false;
        const qint64 value = field.toLongLong(&ok, 10);
        if (!ok) {
            KG_LOG_PARSE_ERROR(QStringLiteral("header line has an unreadable value \"%1\".").arg(field));
            refuse();
            return;
        }
        if (value <= previous) {
            KG_LOG_PARSE_ERROR(QStringLiteral("header line is not increasing at %1 after %2.").arg(value).arg(previous));
            refuse();
            return;
        }
        previous = value;
    }
    mMaxValue = previous;
    // The largest code is 2^bits − 1 for one of the format's depths (8 … 16 bits).
    qint64 expected = 255;
    // An exact match ends the check. Otherwise the nearest maximum is kept for the message: a last
    // field of 1020 is 3 away from 1023, so 1023 is reported as expected.
    for (int bits = 8; bits <= 16; ++bits) {
        const qint64 maximum = (qint64(1) << bits) - 1;
        if (maximum == mMaxValue)
            return;
        if (std::llabs(maximum - mMaxValue) < std::llabs(expected - mMaxValue))
            expected = maximum;
    }
    KG_LOG_PARSE_ERROR(QStringLiteral("header line has strange max value %1, expected %2.").arg(mMaxValue).arg(expected));
    refuse();
}

void KGScratch3dlLUT::begin()
{
    if (mSpacingFields < 0) {
        KG_LOG_PARSE_ERROR(QStringLiteral("no sample-spacing line, can't load 3D LUT."));
        refuse();
        return;
    }
    // The second pass meets the spacing line again, so the flag starts false and the largest code
    // is gathered afresh.
    mFinishedFirstLine = false;
    mLargestCode = 0;
    reserveFloatData(quint64(mSpacingFields));
}

void KGScratch3dlLUT::processTrimmedValueLine(QStringView trimmed)
{
    // The spacing line is dropped before an entry is asked for, otherwise it would take the first
    // lattice point.
    if (!mFinishedFirstLine) {
        mFinishedFirstLine = true;
        return;
    }
    float* e = entryForValueLine();
    if (!e)
        return;
    qint64 codes[3];
    if (scanIntegers(trimmed, codes) < 3) {
        refuseInvalidValueLine();
        return;
    }
    // Codes are stored undivided for now; a float holds integers up to 65535 exactly.
    for (int k = 0; k < 3; ++k) {
        mLargestCode = std::max(mLargestCode, codes[k]);
        e[k] = float(codes[k]);
    }
    e[3] = 1.0f;
    commitEntry();
}

void KGScratch3dlLUT::finish()
{
    // Scaling needs a full buffer, since every entry is divided. A refused or incomplete read goes
    // straight to finishEntries().
    if (!isRefused() && quint64(entryCounter()) == entryCapacity()) {
        qint64 divisor = mMaxValue;
        if (mLargestCode > mMaxValue) {
            if (mLargestCode > 65535) {
                pointAtLastValueLine();
                KG_LOG_PARSE_ERROR(QStringLiteral("code %1 is above 65535, can't load 3D LUT.").arg(mLargestCode));
                refuse();
            }
            // With a spacing line ending at 1023, a largest code of 4000 divides by 4095 and one
            // of 5000 by 65535. If no code exceeds the header's maximum, that maximum stays the
            // divisor.
            divisor = mLargestCode <= 4095 ? 4095 : 65535;
        }
        if (!isRefused() && divisor > 0) {
            float* e = floatData();
            const float d = float(divisor);
            for (quint64 i = 0; i < entryCapacity(); ++i)
                for (int k = 0; k < 3; ++k)
                    e[4 * i + quint64(k)] /= d;
        }
    }
    finishEntries();
}
