#include "platform/core/KPAttributedString.h"

#include <algorithm>
#include <cmath>

KPAttributedString KPAttributedString::withFont(const QString& string, const QString& fontName, double fontSize)
{
    KPAttributedString result(string);
    result.setFont(0, string.size(), fontName, fontSize);
    return result;
}

void KPAttributedString::append(const KPAttributedString& other)
{
    const qsizetype offset = mString.size();
    mString += other.mString;
    for (Run run : other.mRuns) {
        run.location += offset;
        mRuns.append(run);
    }
}

void KPAttributedString::setFont(qsizetype location, qsizetype length, const QString& fontName, double fontSize)
{
    const qsizetype start = std::clamp<qsizetype>(location, 0, mString.size());
    const qsizetype end = std::clamp<qsizetype>(location + std::max<qsizetype>(length, 0), start, mString.size());
    if (start == end)
        return;
    QList<Run> runs;
    for (const Run& run : mRuns) {
        const qsizetype runEnd = run.location + run.length;
        if (runEnd <= start || run.location >= end) {
            runs.append(run);
            continue;
        }
        if (run.location < start)
            runs.append({run.location, start - run.location, run.fontName, run.fontSize});
        if (runEnd > end)
            runs.append({end, runEnd - end, run.fontName, run.fontSize});
    }
    runs.append({start, end - start, fontName, fontSize});
    std::sort(runs.begin(), runs.end(), [](const Run& a, const Run& b) { return a.location < b.location; });
    mRuns = runs;
}

QVariantMap KPAttributedString::propertyList() const
{
    QVariantList runs;
    for (const Run& run : mRuns)
        runs.append(QVariantMap{{QStringLiteral("location"), qlonglong(run.location)},
                                {QStringLiteral("length"), qlonglong(run.length)},
                                {QStringLiteral("fontName"), run.fontName},
                                {QStringLiteral("fontSize"), run.fontSize}});
    return {{QStringLiteral("string"), mString}, {QStringLiteral("runs"), runs}};
}

std::optional<KPAttributedString> KPAttributedString::fromPropertyList(const QVariant& value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = value.toMap();
    const QVariant text = map.value(QStringLiteral("string"));
    if (text.typeId() != QMetaType::QString)
        return std::nullopt;
    KPAttributedString result(text.toString());
    const QVariant runs = map.value(QStringLiteral("runs"));
    if (runs.isValid() && runs.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    for (const QVariant& entry : runs.toList()) {
        if (entry.typeId() != QMetaType::QVariantMap)
            return std::nullopt;
        const QVariantMap run = entry.toMap();
        bool locationOK = false, lengthOK = false, sizeOK = false;
        const qlonglong location = run.value(QStringLiteral("location")).toLongLong(&locationOK);
        const qlonglong length = run.value(QStringLiteral("length")).toLongLong(&lengthOK);
        const double size = run.value(QStringLiteral("fontSize")).toDouble(&sizeOK);
        if (!locationOK || !lengthOK || !sizeOK || !std::isfinite(size) || location < 0 || length <= 0
            || location > result.length() - length)
            return std::nullopt;
        result.setFont(qsizetype(location), qsizetype(length), run.value(QStringLiteral("fontName")).toString(), size);
    }
    return result;
}
