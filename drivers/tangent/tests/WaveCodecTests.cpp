/*
 * Checks both directions of the Wave panel's reports. Input reports of 25 bytes go through an
 * InputState, which compares them with the buttons it remembers and returns events, so the order
 * of decode calls within a test matters. For output, encodeLine turns one line of text into report
 * bytes, or into an error text with no bytes.
 */
#include "drivers/tangent/WaveCodec.h"

#include <gtest/gtest.h>

using WaveCodec::Event;

namespace {

// A report with the given buttons held, built from the panel's bit rule: button n is bit
// (n - 1) mod 8 of byte (n - 1) div 8.
QByteArray reportWith(std::initializer_list<int> buttons)
{
    // Button 41, the highest used here, falls in bit 0 of byte 5, just below the first dial byte
    // at 6.
    QByteArray report(25, '\0');
    for (int n : buttons)
        report[(n - 1) / 8] = static_cast<char>(static_cast<quint8>(report[(n - 1) / 8]) | (1u << ((n - 1) % 8)));
    return report;
}

} // namespace

TEST(WaveCodecInput, EdgesAltDialsAndBalls)
{
    WaveCodec::InputState state;
    EXPECT_EQ(*state.decode(reportWith({5})), (std::vector<Event>{{Event::Kind::ButtonPressed, 5}}));
    EXPECT_EQ(*state.decode(reportWith({})), (std::vector<Event>{{Event::Kind::ButtonReleased, 5}}));

    // A press is an edge: the same report again gives an empty list, which is a valid result and
    // differs from no value.
    EXPECT_EQ(state.decode(reportWith({41}))->size(), 1u);
    EXPECT_TRUE(state.decode(reportWith({41}))->empty());
    EXPECT_TRUE(state.buttonHeld(41));

    QByteArray alt(25, '\0');
    // Bit 1 of byte 1 is button 10 (8 + 1 + 1), the one that counts as Alt. Button 41 is absent
    // from this report, so its release comes too, in button order after the press of 10.
    alt[1] = 0x02;
    EXPECT_EQ(*state.decode(alt), (std::vector<Event>{{Event::Kind::ButtonPressed, 10}, {Event::Kind::ButtonReleased, 41}}));
    EXPECT_TRUE(state.altModifierKeyPressed());
    EXPECT_TRUE(state.decode(reportWith({}))->size() == 1 && !state.altModifierKeyPressed());

    QByteArray moves(25, '\0');
    // Movement bytes are signed, so 0xFF is -1. One moved axis is enough for a ball event, which
    // then carries both axes.
    moves[6 + 2] = static_cast<char>(0xFF); // dial 3
    moves[21] = 0;                          // ball 2 x
    moves[22] = 0x05;                       // ball 2 y
    EXPECT_EQ(*state.decode(moves),
              (std::vector<Event>{{Event::Kind::DialChanged, 3, -1.0f}, {Event::Kind::BallChanged, 2, 0.0f, 5.0f}}));
}

TEST(WaveCodecInput, EveryButtonAloneAndShortReports)
{
    for (int n = 1; n <= 41; ++n) {
        // A new state for each button, or the release of the one before would join the press.
        WaveCodec::InputState state;
        EXPECT_EQ(*state.decode(reportWith({n})), (std::vector<Event>{{Event::Kind::ButtonPressed, n}})) << n;
    }
    WaveCodec::InputState state;
    state.decode(reportWith({7}));
    // One byte short gives no value and leaves the held buttons as they were, so a cut report
    // causes no false releases.
    EXPECT_FALSE(state.decode(QByteArray(24, '\0')).has_value());
    EXPECT_TRUE(state.buttonHeld(7));
}

TEST(WaveCodecOutput, ReportsAndRefusals)
{
    // Display and line are sent counted from zero. The column is 0x1D, or 29, which is 32 - 3, and
    // the count is 3.
    EXPECT_EQ(WaveCodec::encodeLine(1, 5, WaveCodec::AlignRight, false, QStringLiteral("ABC")).bytes,
              QByteArray::fromHex("0000041D03414243"));
    // Overwriting sends the whole row from column 0: 29 free columns split into 14 before and 15
    // after, and three zero bytes bring the report to 40.
    const QByteArray centred = WaveCodec::encodeLine(1, 5, WaveCodec::AlignCentre, true, QStringLiteral("ABC")).bytes;
    EXPECT_EQ(centred,
              QByteArray::fromHex("0000040020") + QByteArray(14, ' ') + "ABC" + QByteArray(15, ' ') + QByteArray(3, '\0'));
    EXPECT_TRUE(WaveCodec::encodeLine(3, 1, 0, true, QString(32, u'x')).ok());

    struct Refusal
    {
        int display, line;
        std::optional<QString> text;
        const char* message;
    };
    const Refusal refusals[] = {
        {1, 1, QString(33, u'x'), "ERROR: TangentWaveHIDDriver: string too long (>32): 33!"},
        {0, 1, QStringLiteral("a"), "ERROR: TangentWaveHIDDriver: not a valid display (1-3): 0!"},
        {4, 1, QStringLiteral("a"), "ERROR: TangentWaveHIDDriver: not a valid display (1-3): 4!"},
        {1, 0, QStringLiteral("a"), "ERROR: TangentWaveHIDDriver: not a valid line in display (1-5): 0!"},
        {1, 6, QStringLiteral("a"), "ERROR: TangentWaveHIDDriver: not a valid line in display (1-5): 6!"},
        {1, 1, QString(""), "ERROR: TangentWaveHIDDriver: couldn't ascii encode string !"},
    };
    for (const Refusal& r : refusals) {
        const WaveCodec::LineReport report = WaveCodec::encodeLine(r.display, r.line, 0, true, r.text);
        EXPECT_EQ(report.error, QString::fromUtf8(r.message));
        EXPECT_TRUE(report.bytes.isEmpty());
    }
    // No text at all is accepted and blanks the row.
    EXPECT_EQ(WaveCodec::encodeLine(2, 3, 0, true, std::nullopt).bytes,
              QByteArray::fromHex("0001020020") + QByteArray(32, ' ') + QByteArray(3, '\0'));
    // A character outside ASCII is replaced by a question mark (0x3F) rather than refused.
    EXPECT_EQ(WaveCodec::encodeLine(1, 1, 0, false, QStringLiteral("\u00e9")).bytes, QByteArray::fromHex("00000000013f"));
}
