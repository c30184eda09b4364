/*
 * Translates between the panel's raw reports and events or text lines. Buttons are compared with
 * the state kept in InputState, so only changes give events, while dials and balls give one
 * whenever their bytes are not zero. Encoding keeps no state: encodeLine checks its arguments
 * first, so that the column from columnFor and the text fit the 32-column row.
 */
#include "drivers/tangent/WaveCodec.h"

namespace WaveCodec {

namespace {

bool bitSet(const QByteArray& report, int button)
{
    // Button 1 is the lowest bit of byte 0; button 41 is the lowest bit of byte 5.
    const auto byte = static_cast<quint8>(report.at((button - 1) / 8));
    return (byte >> ((button - 1) % 8)) & 1;
}

float signedByte(const QByteArray& report, int index)
{
    // Goes through qint8 because the signedness of char depends on the platform: 0xFF must give
    // -1, not 255.
    return static_cast<float>(static_cast<qint8>(report.at(index)));
}

} // namespace

std::optional<std::vector<Event>> InputState::decode(const QByteArray& report)
{
    if (report.size() < kInputReportSize)
        return std::nullopt;
    std::vector<Event> events;
    for (int button = 1; button <= kButtons; ++button) {
        bool& held = mButtons[button - 1];
        if (bitSet(report, button) != held) {
            held = !held;
            events.push_back({held ? Event::Kind::ButtonPressed : Event::Kind::ButtonReleased, button});
        }
    }
    // The same bit as button 10, which also gives its own events. This is the current level, not
    // an edge.
    mAlt = (static_cast<quint8>(report.at(1)) & 0x02) != 0;
    for (int dial = 1; dial <= kDials; ++dial) {
        // Dials take bytes 6 to 18.
        if (report.at(5 + dial) != 0)
            events.push_back({Event::Kind::DialChanged, dial, signedByte(report, 5 + dial)});
    }
    for (int ball = 1; ball <= kBalls; ++ball) {
        // The x and y pairs are bytes 19 and 20, 21 and 22, 23 and 24, the last of the 25.
        const int xAt = 17 + 2 * ball;
        if (report.at(xAt) != 0 || report.at(xAt + 1) != 0)
            events.push_back({Event::Kind::BallChanged, ball, signedByte(report, xAt), signedByte(report, xAt + 1)});
    }
    return events;
}

void InputState::reset()
{
    // A button still held after this is reported as pressed again by the next report.
    mButtons.fill(false);
    mAlt = false;
}

int columnFor(quint64 alignment, qsizetype length)
{
    if (alignment == AlignRight)
        return static_cast<int>(kColumns - length);
    if (alignment == AlignCentre)
        return static_cast<int>((kColumns - length) / 2);
    return 0;
}

LineReport encodeLine(int display, int line, quint64 alignment, bool overwrite, const std::optional<QString>& text)
{
    const qsizetype length = text ? text->size() : 0;
    if (length > kColumns)
        return {{}, QStringLiteral("ERROR: TangentWaveHIDDriver: string too long (>32): %1!").arg(length)};
    if (display < 1 || display > kDisplays)
        return {{}, QStringLiteral("ERROR: TangentWaveHIDDriver: not a valid display (1-3): %1!").arg(display)};
    if (line < 1 || line > kLines)
        return {{}, QStringLiteral("ERROR: TangentWaveHIDDriver: not a valid line in display (1-5): %1!").arg(line)};
    const int column = columnFor(alignment, length);
    // Lossy ASCII: one byte per character, '?' for those without an ASCII form.
    QByteArray ascii;
    if (text) {
        ascii.reserve(length);
        for (const QChar c : *text)
            ascii.append(c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '?');
        // A present but empty text is refused; a line is blanked with a missing text and
        // overwrite.
        if (ascii.isEmpty())
            return {{}, QStringLiteral("ERROR: TangentWaveHIDDriver: couldn't ascii encode string %1!").arg(*text)};
    }
    QByteArray report;
    report.append('\0');
    report.append(static_cast<char>(display - 1));
    report.append(static_cast<char>(line - 1));
    if (overwrite) {
        report.append('\0');
        report.append(static_cast<char>(kColumns));
        QByteArray row(kColumns, ' ');
        // Replaces as many blanks as there are characters, so the row stays 32 long and the report
        // 5 + 32 + 3 = 40 bytes.
        row.replace(column, ascii.size(), ascii);
        report.append(row);
        report.append(3, '\0');
    } else {
        // Sends just the text and its place: 5 bytes plus one per character.
        report.append(static_cast<char>(column));
        report.append(static_cast<char>(ascii.size()));
        report.append(ascii);
    }
    return {report, {}};
}

} // namespace WaveCodec
