/*
 * Reads and writes cube text in two passes. The counting pass tallies the entry lines and checks
 * the keywords, so it has to be complete before begin() picks the size and reserves the buffer.
 * Value lines then fill one four-float entry each, and finish() closes the read. A problem found
 * on the way is passed to refuse().
 */
#include "grading/model/formats/lut/KGIridasCubeLUT.h"

#include <QRegularExpression>
#include <QStringList>
#include <cmath>

QString KGIridasCubeLUT::lutHeader() const
{
    return QStringLiteral("# iridas cube\n# created by Vellicor %1 %2\n\nLUT_3D_SIZE %3\n")
        .arg(headerVersion(), headerDate())
        .arg(lutSize());
}

int KGIridasCubeLUT::printLutEntry(const float* values, char* line) const
{
    return printFloatEntry(values, 6, line);
}

void KGIridasCubeLUT::countTrimmedLine(QStringView trimmed, LineKind kind)
{
    if (kind == LineKind::Value) {
        ++mEntryLines;
        return;
    }
    // Keywords arrive as Description lines, and other kinds have no effect here.
    if (kind != LineKind::Description)
        return;
    const QStringList fields = trimmed.toString().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // Keywords are read in any case: a lower-case "domain_max 2 2 2" changes the colours as much as an upper-case one.
    const QString keyword = fields.value(0).toUpper();
    const auto numbersEqual = [&fields](const QList<double>& expected) {
        if (fields.size() != expected.size() + 1)
            return false;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            bool ok = false;
            if (fields[i + 1].toDouble(&ok) != expected[i] || !ok)
                return false;
        }
        return true;
    };
    if (keyword == QLatin1String("LUT_3D_SIZE")) {
        bool ok = false;
        const qint64 size = fields.value(1).toLongLong(&ok);
        // A missing number reads as empty text and clears ok. Negative sizes stop here, before the
        // cast to quint64 could turn them into huge ones.
        if (!ok || fields.size() != 2 || size < 0) {
            KG_LOG_PARSE_ERROR(QStringLiteral("invalid LUT_3D_SIZE line, can't load 3D LUT."));
            refuse();
        } else if (acceptsSize(quint64(size))) {
            mDeclaredSize = size;
        } else {
            refuse();
        }
    } else if (keyword == QLatin1String("LUT_1D_SIZE")) {
        KG_LOG_PARSE_ERROR(QStringLiteral("the file holds a 1D LUT (LUT_1D_SIZE), can't load 3D LUT."));
        refuse();
    } else if (keyword == QLatin1String("DOMAIN_MIN") && !numbersEqual({0, 0, 0})) {
        KG_LOG_PARSE_ERROR(QStringLiteral("DOMAIN_MIN other than 0 0 0 is not supported, can't load 3D LUT."));
        refuse();
    } else if (keyword == QLatin1String("DOMAIN_MAX") && !numbersEqual({1, 1, 1})) {
        KG_LOG_PARSE_ERROR(QStringLiteral("DOMAIN_MAX other than 1 1 1 is not supported, can't load 3D LUT."));
        refuse();
    } else if (keyword == QLatin1String("LUT_3D_INPUT_RANGE") && !numbersEqual({0, 1})) {
        KG_LOG_PARSE_ERROR(QStringLiteral("LUT_3D_INPUT_RANGE other than 0 1 is not supported, can't load 3D LUT."));
        refuse();
    }
}

void KGIridasCubeLUT::begin()
{
    qint64 size = mDeclaredSize;
    if (size < 0) {
        // Rounding absorbs the error of cbrt, and cubing back proves the count: 35937 lines give
        // 33, while 35936 also round to 33 but are refused. No lines at all give 0, which would
        // pass the cube test and so is tested separately.
        size = qint64(std::llround(std::cbrt(double(mEntryLines))));
        if (size * size * size != mEntryLines || size == 0) {
            KG_LOG_PARSE_ERROR(QStringLiteral("strange number of lines (%1), can't load 3D LUT.").arg(mEntryLines));
            refuse();
            return;
        }
    }
    reserveFloatData(quint64(size));
}

void KGIridasCubeLUT::processTrimmedValueLine(QStringView trimmed)
{
    float* e = entryForValueLine();
    if (!e)
        return;
    bool finite = true;
    if (scanFloats(trimmed, e, &finite) < 3) {
        refuseInvalidValueLine();
        return;
    }
    if (!finite) {
        KG_LOG_PARSE_ERROR(QStringLiteral("value out of range in 3Dlut line %1").arg(entryCounter()));
        refuse();
        return;
    }
    // The scan supplies three channels, so the fourth is set by hand. Only lines that passed both
    // checks are committed.
    e[3] = 1.0f;
    commitEntry();
}

void KGIridasCubeLUT::finish()
{
    finishEntries();
}
