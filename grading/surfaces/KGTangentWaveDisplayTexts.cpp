#include "grading/surfaces/KGTangentWaveDisplayTexts.h"

namespace KGTangentWaveDisplayTexts {

namespace {

constexpr int kField = 10;

QString joinFields(const QStringList& texts)
{
    QStringList fields;
    fields.reserve(texts.size());
    for (const QString& text : texts)
        fields.append(stringOfLength(kField, text));
    return fields.join(u'|');
}

} // namespace

QString stringOfLength(int n, const std::optional<QString>& text)
{
    const QString value = text.value_or(QString());
    const qsizetype k = value.size();
    if (k == n)
        return value;
    if (k > n)
        return value.left(n);
    const qsizetype before = (n - k) / 2;
    return QString(before, u' ') + value + QString(n - k - before, u' ');
}

QString knobTitlesLine(const QStringList& titles)
{
    return joinFields(titles);
}

QString knobValuesLine(const QVariantList& values)
{
    QStringList texts;
    for (const QVariant& value : values)
        texts.append(value.isNull() ? QString() : QString::asprintf("%.2f", value.toFloat()));
    return joinFields(texts);
}

std::pair<QString, QString> buttonTitlesLines(const QStringList& titles)
{
    QStringList upper;
    QStringList lower;
    for (const QString& title : titles) {
        const QStringList parts = title.split(u'\n');
        upper.append(parts.size() >= 2 ? parts[0] : QString());
        lower.append(parts.size() >= 2 ? parts[1] : parts[0]);
    }
    return {joinFields(upper), joinFields(lower)};
}

void setTitlesOfButtonsInDisplay(const LineWriter& write, unsigned display, const QStringList& titles)
{
    const auto [upper, lower] = buttonTitlesLines(titles);
    write(upper, static_cast<int>(display), 4);
    write(lower, static_cast<int>(display), 5);
}

void setTitlesOfKnobsInDisplay(const LineWriter& write, unsigned display, const QStringList& titles)
{
    write(knobTitlesLine(titles), static_cast<int>(display), 1);
}

void setValuesOfKnobsInDisplay(const LineWriter& write, unsigned display, const QVariantList& values)
{
    write(knobValuesLine(values), static_cast<int>(display), 2);
}

} // namespace KGTangentWaveDisplayTexts
