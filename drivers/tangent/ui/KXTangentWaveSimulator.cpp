/*
 * Shows a Wave panel's three displays and a log of its events in one window. Driver events arrive
 * as delegate calls, become lines in mRecordedEvents and are shown by showLog; display commands
 * arrive as notifications, change mDisplays and are shown by showDisplays. Those strings are the
 * real state and the text fields mere copies, so events count even before a window exists. With a
 * driver that is not the stub, the simulator takes over as its delegate until it is destroyed.
 */
#include "drivers/tangent/ui/KXTangentWaveSimulator.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPClock.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"

#include <QBoxLayout>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

KP_REGISTER_CLASS(KXTangentWaveSimulator, KPWindowController);

namespace {

// The form that a display's text keeps: five rows of 32 characters joined by newlines, 164
// characters in all.
const QString kBlankDisplay = QStringList(5, QString(32, u' ')).join(u'\n');

// Fixed pitch is for the displays: without wrapping, and sized from the font for five rows of 32
// characters, so columns line up as on the panel. The log keeps the default font and wraps.
QPlainTextEdit* makeField(QWidget* parent, const QString& name, bool fixedPitch)
{
    auto* field = new QPlainTextEdit(parent);
    field->setReadOnly(true);
    field->setObjectName(name);
    field->setAccessibleName(name);
    if (fixedPitch) {
        field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        field->setLineWrapMode(QPlainTextEdit::NoWrap);
        field->setFixedHeight(field->fontMetrics().lineSpacing() * 5 + 12);
        field->setMinimumWidth(field->fontMetrics().horizontalAdvance(QString(32, u'M')) + 16);
    }
    return field;
}

// Builds the window for a simulator and fills in its display1 to display3 and textView pointers.
// Any other kind of owner gets no window.
const KPLayoutRegistration kxWaveSimulatorLayout("KXTangentWaveSimulator", [](KPResponder& owner) -> QWidget* {
    auto* simulator = dynamic_cast<KXTangentWaveSimulator*>(&owner);
    if (!simulator)
        return nullptr;
    auto* window = new QWidget;
    window->setWindowTitle(QStringLiteral("Tangent Wave Simulator"));
    window->setAccessibleName(QStringLiteral("Tangent Wave Simulator"));
    auto* layout = new QVBoxLayout(window);
    auto* displays = new QHBoxLayout;
    for (int d = 1; d <= 3; ++d) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(QStringLiteral("Display %1").arg(d), window));
        QPlainTextEdit* field = makeField(window, QStringLiteral("Display %1").arg(d), true);
        column->addWidget(field);
        displays->addLayout(column);
        (d == 1 ? simulator->display1 : d == 2 ? simulator->display2 : simulator->display3) = field;
    }
    layout->addLayout(displays);
    simulator->textView = makeField(window, QStringLiteral("Event Log"), false);
    // The stretch gives spare height to the log, since the display fields have a fixed height.
    layout->addWidget(simulator->textView, 1);
    auto* buttons = new QHBoxLayout;
    // The window is the connection's context, so clicks end with it. The simulator is captured as
    // a plain pointer and must live as long as the window can be clicked.
    const auto button = [&](const QString& title, void (KXTangentWaveSimulator::*action)()) {
        auto* b = new QPushButton(title, window);
        QObject::connect(b, &QPushButton::clicked, window, [simulator, action] { (simulator->*action)(); });
        buttons->addWidget(b);
    };
    button(QStringLiteral("Open…"), &KXTangentWaveSimulator::openEventLog);
    button(QStringLiteral("Save…"), &KXTangentWaveSimulator::saveEventLog);
    button(QStringLiteral("Clear Log"), &KXTangentWaveSimulator::clearLog);
    buttons->addStretch();
    button(QStringLiteral("Test Display"), &KXTangentWaveSimulator::testDisplay);
    layout->addLayout(buttons);
    return window;
});

} // namespace

KXTangentWaveSimulator::KXTangentWaveSimulator() : KXTangentWaveSimulator(&TangentWaveHIDDriver::sharedDriver()) {}

KXTangentWaveSimulator::KXTangentWaveSimulator(TangentWaveHIDDriver* driver) : mDriver(driver)
{
    // The rows must be in place before the observation starts, because the handler edits them.
    for (QString& display : mDisplays)
        display = kBlankDisplay;
    // The panel now drives this log instead of the grade.
    if (mDriver && !usingStub())
        mDriver->setDelegate(this);
    mDisplayObservation =
        KPNotificationObservation(KXTangentWaveStubDisplayCommand, nullptr, [this](const KPNotification& notification) {
            displayChangeNotificationReceived(notification);
        });
}

KXTangentWaveSimulator::~KXTangentWaveSimulator()
{
    // The observation holds a plain pointer to this object, so it goes first. The delegate is
    // cleared only if it is still this one: another simulator may have taken the role since, and
    // must keep it.
    mDisplayObservation.reset();
    if (mDriver && mDriver->delegate() == this)
        mDriver->setDelegate(nullptr);
}

// Shows what was recorded before the fields existed.
void KXTangentWaveSimulator::windowDidLoad()
{
    showLog();
    showDisplays();
}

void KXTangentWaveSimulator::waveButtonPressed(int button)
{
    addEventDescription(QStringLiteral("waveButtonPressed: %1").arg(button));
}

void KXTangentWaveSimulator::waveButtonReleased(int button)
{
    addEventDescription(QStringLiteral("waveButtonReleased: %1").arg(button));
}

// Six decimals are written whatever the value, so a step of -1 on dial 7 reads "waveDialChanged: 7
// value: -1.000000".
void KXTangentWaveSimulator::waveDialChanged(int dial, float value)
{
    addEventDescription(QStringLiteral("waveDialChanged: %1 value: %2").arg(dial).arg(double(value), 0, 'f', 6));
}

void KXTangentWaveSimulator::waveBallChanged(int ball, float x, float y)
{
    addEventDescription(
        QStringLiteral("waveBallChanged: %1 valueX: %2 valueY: %3").arg(ball).arg(double(x), 0, 'f', 6).arg(double(y), 0, 'f', 6));
}

void KXTangentWaveSimulator::addEventDescription(const QString& description)
{
    const double now = KPClock::current().now();
    // Time is logged as the gap since the previous event: events at 10.0 and 10.25 seconds are
    // written as 0.000 and 0.250. The first event, and the first after clearLog, has no
    // predecessor and gets 0.000.
    const double seconds = mLastEventDate ? now - *mLastEventDate : 0.0;
    mLastEventDate = now;
    // The newline goes before an entry rather than after it, so the log has no blank last line.
    if (!mRecordedEvents.isEmpty())
        mRecordedEvents += u'\n';
    mRecordedEvents += QStringLiteral("%1 %2").arg(seconds, 0, 'f', 3).arg(description);
    showLog();
}

void KXTangentWaveSimulator::showLog()
{
    if (textView) {
        textView->setPlainText(mRecordedEvents);
        // Setting the text anew loses the scroll position; moving to the end keeps the newest
        // event in sight.
        textView->moveCursor(QTextCursor::End);
    }
}

QString KXTangentWaveSimulator::displayText(int display) const
{
    // Displays are numbered from 1; any other number gives a null string instead of reading
    // outside the array.
    return display >= 1 && display <= 3 ? mDisplays[display - 1] : QString();
}

void KXTangentWaveSimulator::showDisplays()
{
    QPlainTextEdit* fields[] = {display1, display2, display3};
    // A field is null until the layout has built the window.
    for (int d = 0; d < 3; ++d)
        if (fields[d])
            fields[d]->setPlainText(mDisplays[d]);
}

void KXTangentWaveSimulator::displayChangeNotificationReceived(const KPNotification& notification)
{
    const QVariantMap& info = notification.userInfo;
    // An absent or non-numeric value converts to 0, which the range check turns away. The line
    // number below relies on the same.
    const int display = info.value(QStringLiteral("displayID")).toInt();
    if (display < 1 || display > 3)
        return;
    // A reference, so the assignments below change the stored display itself.
    QString& field = mDisplays[display - 1];
    const QString command = info.value(QStringLiteral("command")).toString();
    if (command == QLatin1String("clearDisplay")) {
        field = kBlankDisplay;
    } else if (command == QLatin1String("setDisplay")) {
        QStringList lines = field.split(u'\n');
        // Guarantees five rows, so that indexing with a line from 1 to 5 stays in range.
        while (lines.size() < 5)
            lines.append(QString(32, u' '));
        const int line = info.value(QStringLiteral("line")).toInt();
        if (line < 1 || line > 5)
            return;
        const QString text = info.value(QStringLiteral("stringValue")).toString();
        const bool overwrite = info.value(QStringLiteral("overwrite")).toBool();
        if (text.size() > WaveCodec::kColumns)
            return; // the driver refuses it as well
        const int column = WaveCodec::columnFor(info.value(QStringLiteral("alignment")).toULongLong(), text.size());
        // With overwrite the text lands on a blank row; without it the old characters around the
        // text stay. Padding to 32 keeps the column right even if the stored row is shorter.
        const QString base = overwrite ? QString(32, u' ') : lines[line - 1].leftJustified(32);
        // Replaces as many characters as the text has, so the row keeps its width: "ABC" at column
        // 29 takes 29 characters from the base, then the text, and nothing after column 32.
        lines[line - 1] = base.left(column) + text + base.mid(column + text.size());
        field = lines.mid(0, 5).join(u'\n');
    } else {
        // An unknown command changes nothing and skips the redraw.
        return;
    }
    showDisplays();
}

// Writes one pattern to all 15 lines and moves on to the next of five modes with each call. Modes
// 0 to 2 pass the mode itself as the alignment of a short text, mode 3 fills the row, and mode 4
// writes a short centred text without overwriting, so the alphabet from mode 3 should remain
// around it.
void KXTangentWaveSimulator::testDisplay()
{
    if (mDriver) {
        for (int display = 1; display <= 3; ++display) {
            for (int line = 1; line <= 5; ++line) {
                switch (mLineMode) {
                case 0:
                case 1:
                case 2:
                    mDriver->setStringValue(QStringLiteral("display: %1 line:%2").arg(display).arg(line), display, line,
                                            mLineMode, true);
                    break;
                case 3:
                    mDriver->setStringValue(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ123456"), display, line,
                                            WaveCodec::AlignLeft, true);
                    break;
                default:
                    mDriver->setStringValue(QStringLiteral("xxxxx"), display, line, WaveCodec::AlignCentre, false);
                    break;
                }
            }
        }
    }
    // Wraps from 4 back to 0, and advances even when there is no driver to write to.
    mLineMode = (mLineMode + 1) % 5;
}

void KXTangentWaveSimulator::saveEventLog()
{
    KPSavePanelOptions options;
    options.nameFieldStringValue = QStringLiteral("Wave Events.txt");
    options.directory = QDir::homePath();
    // A copy taken when the button is pressed. The panel's callback uses it instead of this
    // object, so events that arrive meanwhile are not saved and the simulator need not outlive the
    // panel.
    const QString log = mRecordedEvents;
    KPPresenter::shared().presentSavePanel(options, window(), [log](const KPPanelResult& result) {
        // A cancelled panel, or one without a path, writes no file.
        if (result.response != KPModalResponseOK || result.paths.isEmpty())
            return;
        // A developer's log: a failed write is left alone.
        QFile file(result.paths.first());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(log.toUtf8());
    });
}

void KXTangentWaveSimulator::clearLog()
{
    mRecordedEvents.clear();
    // Forgetting the time as well makes the next event start at 0.000 instead of showing the gap
    // from before the clearing.
    mLastEventDate.reset();
    showLog();
}

void KXTangentWaveSimulator::openEventLog()
{
    // No replay of event logs exists in this driver: only the alert.
    KPAlert alert;
    alert.messageText = QStringLiteral("No Tangent Stub Interface found");
    alert.informativeText = QStringLiteral("Build the TangentWave Framework in Stub mode in order to load stub data");
    alert.buttons = {QStringLiteral("OK")};
    // The alert has a single button, so the answer is ignored.
    KPPresenter::shared().presentAlert(alert, window(), [](int) {});
}
