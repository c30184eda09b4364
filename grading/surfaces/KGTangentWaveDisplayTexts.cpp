/*
 * Builds the fixed-width text lines for a Tangent Wave display and hands them to a caller-supplied
 * line writer. Titles and values both pass through joinFields, which pads or cuts each entry to
 * one field and puts a bar between fields. The set functions choose the line number and ignore the
 * writer's result, so a refused write goes unnoticed here.
 */
#include "grading/surfaces/KGTangentWaveDisplayTexts.h"

namespace KGTangentWaveDisplayTexts {

namespace {

constexpr int kField = 10;

// Appends the text fitted to n characters (see stringOfLength) without a copy of its own.
void appendFitted(QString& line, QStringView text, qsizetype n)
{
    const qsizetype k = text.size();
    if (k >= n) {
        line.append(text.left(n));
        return;
    }
    // Half the spare room, rounded down, goes in front: 5 characters in a field of 10 get 2 spaces
    // before and 3 after.
    const qsizetype before = (n - k) / 2;
    line.resize(line.size() + before, u' ');
    line.append(text);
    line.resize(line.size() + n - k - before, u' ');
}

// One field per text, joined by "|", built in place (the display is redrawn on every change).
template <typename Texts, typename Text> QString joinFields(const Texts& texts, Text&& textAt)
{
    QString line;
    line.reserve(texts.size() * (kField + 1));
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            line.append(u'|');
        appendFitted(line, textAt(texts[i]), kField);
    }
    return line;
}

QString joinFields(const QStringList& texts)
{
    return joinFields(texts, [](const QString& text) { return QStringView(text); });
}

} // namespace

QString stringOfLength(int n, const std::optional<QString>& text)
{
    QString fitted;
    fitted.reserve(n);
    appendFitted(fitted, text ? QStringView(*text) : QStringView(), n);
    return fitted;
}

QString knobTitlesLine(const QStringList& titles)
{
    return joinFields(titles);
}

QString knobValuesLine(const QVariantList& values)
{
    // Lives outside the lambda because the returned view points into it. Each view is appended
    // before the next value overwrites the string.
    QString number;
    return joinFields(values, [&number](const QVariant& value) {
        // "%.2f" (a minus sign for negatives, no locale).
        number = value.isNull() ? QString() : QString::number(static_cast<double>(value.toFloat()), 'f', 2);
        return QStringView(number);
    });
}

std::pair<QString, QString> buttonTitlesLines(const QStringList& titles)
{
    QStringList upper;
    QStringList lower;
    for (const QString& title : titles) {
        // split() yields at least one part even for an empty title, so parts[0] exists. Parts
        // after the second are dropped.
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
