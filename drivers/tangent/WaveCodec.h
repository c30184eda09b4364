#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <vector>

// The Wave panel's USB reports, without any I/O: input reports become button, dial and ball
// events (with the button edge state kept between reports), display lines become output reports.
namespace WaveCodec {

inline constexpr int kButtons = 41;
inline constexpr int kDials = 13;
inline constexpr int kBalls = 3;
inline constexpr int kDisplays = 3;
inline constexpr int kLines = 5;
inline constexpr int kColumns = 32;
inline constexpr int kInputReportSize = 25;
inline constexpr int kOverwriteReportSize = 40;

struct Event
{
    enum class Kind { ButtonPressed, ButtonReleased, DialChanged, BallChanged };
    Kind kind;
    int number;
    float x = 0;
    float y = 0;
    bool operator==(const Event&) const = default;
};

// The last known state of the 41 buttons and the alt modifier.
class InputState
{
public:
    // Decodes one report in the panel's order: buttons 1 to 41 (edges only), the alt flag, dials
    // 1 to 13, balls 1 to 3. A report shorter than 25 bytes is refused (nullopt) and changes nothing.
    std::optional<std::vector<Event>> decode(const QByteArray& report);

    bool buttonHeld(int button) const { return button >= 1 && button <= kButtons && mButtons[button - 1]; }
    bool altModifierKeyPressed() const { return mAlt; }
    void reset();

private:
    std::array<bool, kButtons> mButtons{};
    bool mAlt = false;
};

enum Alignment : quint64 { AlignLeft = 0, AlignRight = 1, AlignCentre = 2 };

struct LineReport
{
    QByteArray bytes; // empty when refused
    QString error;    // the refusal's message
    bool ok() const { return error.isEmpty(); }
};

// One line of one display (display 1 to 3, line 1 to 5); a missing text counts as length 0.
LineReport encodeLine(int display, int line, quint64 alignment, bool overwrite, const std::optional<QString>& text);

// The first column of a text of that length: right 32 - length, centre half of it rounded down.
int columnFor(quint64 alignment, qsizetype length);

} // namespace WaveCodec
