#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <optional>
#include <utility>

// The Wave's display lines of the surface rooms: three fields of 10 characters joined by "|",
// one 32-character line. Line 1 holds the knob titles, line 2 their values, lines 4 and 5 the
// button titles. Each line is written left-aligned, rewriting the whole line, through the
// driver's line write (TangentWaveHIDDriver::setStringValue), which refuses bad displays and
// lines longer than 32 characters.
namespace KGTangentWaveDisplayTexts {

// Writes text to a whole line of a display (1 to 3); line 1 to 5.
using LineWriter = std::function<bool(const QString& text, int display, int line)>;

// The text fitted to n characters: centred with the odd space after it, or cut (no ellipsis);
// none counts as empty. Characters are UTF-16 units.
QString stringOfLength(int n, const std::optional<QString>& text);

QString knobTitlesLine(const QStringList& titles);
// Numbers as "%.2f"; a null entry is an empty field.
QString knobValuesLine(const QVariantList& values);
// The upper and lower lines of the button titles: "a\nb" puts a above b, a single part goes below.
std::pair<QString, QString> buttonTitlesLines(const QStringList& titles);

void setTitlesOfButtonsInDisplay(const LineWriter& write, unsigned display, const QStringList& titles);
void setTitlesOfKnobsInDisplay(const LineWriter& write, unsigned display, const QStringList& titles);
void setValuesOfKnobsInDisplay(const LineWriter& write, unsigned display, const QVariantList& values);

// The writer over a Wave driver (any type with the driver's setStringValue).
template <typename Driver> LineWriter lineWriter(Driver& driver)
{
    return
        [&driver](const QString& text, int display, int line) { return driver.setStringValue(text, display, line, 0, true); };
}

} // namespace KGTangentWaveDisplayTexts
