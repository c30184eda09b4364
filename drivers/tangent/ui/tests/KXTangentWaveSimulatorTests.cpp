/*
 * Exercises the simulator window from both ends: raw input reports are fed through the driver's
 * fake transport or its handlers are called directly, and then its log, panel writes and mirrored
 * texts are compared. The driver, transport and attached panel are shared by the whole process, so
 * the tests that use them go through sharedFake() first, while each test makes its own simulator.
 * Time comes from a test clock where seconds matter, and dialogs are answered by a scripted
 * presenter.
 */
#include "drivers/tangent/ui/KXTangentWaveSimulator.h"

#include "drivers/tangent/WaveFakeTransport.h"
#include "drivers/tangent/tests/WaveScreen.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/tests/main/KPTestClock.h"
#include "platform/ui/KPPresenter.h"

#include <QCoreApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The shared driver over the test transport, with one panel attached.
WaveFakeTransport& sharedFake()
{
    // Static, because the shared driver outlives the single test that first calls this. The
    // variable is set before sharedDriver() is reached below, and a value already in the
    // environment is kept.
    static QTemporaryDir folder;
    if (!qEnvironmentVariableIsSet(TangentWaveHIDDriver::kTestTransportVariable))
        qputenv(TangentWaveHIDDriver::kTestTransportVariable, folder.path().toLocal8Bit());
    auto* fake = dynamic_cast<WaveFakeTransport*>(TangentWaveHIDDriver::sharedDriver().transport());
    // A later test finds the panel still connected and does not attach it a second time.
    if (!TangentWaveHIDDriver::sharedDriver().hasConnection())
        fake->attach(QStringLiteral("sim"));
    return *fake;
}

// Waits until the writer thread went quiet.
QList<WaveFakeTransport::Write> settledWrites(WaveFakeTransport& fake)
{
    // No list has size -1, so at least one wait takes place. Each round asks for one write more
    // than already seen, and the loop ends when a round brings none.
    qsizetype last = -1;
    while (fake.writes().size() != last) {
        last = fake.writes().size();
        fake.waitForWrites(last + 1, 100);
    }
    return fake.writes();
}

// Button n is bit (n - 1) % 8 of byte (n - 1) / 8: button 3 gives 0x04 in byte 0, button 12 gives
// 0x08 in byte 1. With 0 no bit is set, which the driver reads as the release of whatever was
// held.
QByteArray buttonReport(int button)
{
    QByteArray report(25, '\0');
    if (button > 0)
        report[(button - 1) / 8] = static_cast<char>(1u << ((button - 1) % 8));
    return report;
}

// A saved log turned back into the input reports that make it, each at its time.
struct TimedReport
{
    // Seconds since the previous report, not since the start, so the clock is advanced by this
    // much before each feed.
    double delay;
    QByteArray report;
};

// Makes one report for each log line. A single line that does not match drops everything and gives
// an empty list, so a malformed log cannot pass as a shorter one.
QList<TimedReport> reportsFromLog(const QString& log)
{
    QList<TimedReport> reports;
    QSet<int> held;
    // Captures 1 to 3 are the delay, the event name and the control's number. Capture 4 is filled
    // only for a dial, 5 and 6 only for a ball; button lines end after the number.
    static const QRegularExpression line(
        QStringLiteral(R"(^(\d+\.\d{3}) (\w+): (\d+)(?: value: (\S+))?(?: valueX: (\S+) valueY: (\S+))?$)"));
    for (const QString& text : log.split(u'\n')) {
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch())
            return {};
        QByteArray report(25, '\0');
        const int n = m.captured(3).toInt();
        const QString kind = m.captured(2);
        if (kind == QLatin1String("waveButtonPressed"))
            held.insert(n);
        else if (kind == QLatin1String("waveButtonReleased"))
            held.remove(n);
        else if (kind == QLatin1String("waveDialChanged"))
            report[5 + n] = static_cast<char>(static_cast<qint8>(m.captured(4).toFloat()));
        else if (kind == QLatin1String("waveBallChanged")) {
            // Each ball takes two bytes after the dials: dial 13 is byte 18, ball 1 bytes 19 and
            // 20, ball 3 bytes 23 and 24, the last of the 25. Going through qint8 keeps the sign,
            // so -7 is stored as 0xF9.
            report[17 + 2 * n] = static_cast<char>(static_cast<qint8>(m.captured(5).toFloat()));
            report[18 + 2 * n] = static_cast<char>(static_cast<qint8>(m.captured(6).toFloat()));
        }
        // A report carries the state of all buttons, so those still held are repeated in dial and
        // ball reports too. Without this, a dial move during a press would read as a release and
        // add a line to the log.
        for (int b : held)
            report[(b - 1) / 8] = static_cast<char>(static_cast<quint8>(report[(b - 1) / 8]) | (1u << ((b - 1) % 8)));
        reports.append({m.captured(1).toDouble(), report});
    }
    return reports;
}

// Puts a scripted presenter in place for one scope. KPPresenter owns it; the raw pointer is taken
// before the move and is for use only while this object lives.
struct Presenter
{
    KPScriptedPresenter* scripted = nullptr;
    Presenter()
    {
        auto owned = std::make_unique<KPScriptedPresenter>();
        scripted = owned.get();
        KPPresenter::install(std::move(owned));
    }
    ~Presenter() { KPPresenter::install(nullptr); }
};

} // namespace

TEST(KXTangentWaveSimulator, LogsEventsWithTheSecondsBetweenThem)
{
    KPTestClock clock;
    WaveFakeTransport& fake = sharedFake();
    auto simulator = std::make_shared<KXTangentWaveSimulator>();
    EXPECT_EQ(TangentWaveHIDDriver::sharedDriver().delegate(), simulator.get());
    EXPECT_FALSE(simulator->usingStub());
    // A report with the button's bit followed by one without it makes one press and one release.
    fake.feed(QStringLiteral("sim"), buttonReport(3));
    fake.feed(QStringLiteral("sim"), buttonReport(0));
    clock.advance(1.5);
    fake.feed(QStringLiteral("sim"), buttonReport(3));
    fake.feed(QStringLiteral("sim"), buttonReport(0));
    EXPECT_EQ(simulator->recordedEvents(), QStringLiteral("0.000 waveButtonPressed: 3\n0.000 waveButtonReleased: 3\n"
                                                          "1.500 waveButtonPressed: 3\n0.000 waveButtonReleased: 3"));
    // The window is first asked for after four events were logged, so the text view must also show
    // what came before it.
    ASSERT_TRUE(simulator->window());
    EXPECT_EQ(simulator->textView->toPlainText(), simulator->recordedEvents());
    // If clearLog() kept the time of the last event, the next line would begin with 2.000; the
    // expected 0.000 shows that it is forgotten.
    clock.advance(2);
    simulator->clearLog();
    simulator->waveDialChanged(4, -1);
    EXPECT_EQ(simulator->recordedEvents(), QStringLiteral("0.000 waveDialChanged: 4 value: -1.000000"));
    EXPECT_EQ(simulator->textView->toPlainText(), simulator->recordedEvents());
    // The shared driver outlives the simulator, so the simulator must withdraw as delegate when
    // destroyed, or the driver would call into freed memory.
    simulator.reset();
    EXPECT_EQ(TangentWaveHIDDriver::sharedDriver().delegate(), nullptr);
}

TEST(KXTangentWaveSimulator, SavedLogReplaysToTheSameText)
{
    KPTestClock clock;
    WaveFakeTransport& fake = sharedFake();
    auto simulator = std::make_shared<KXTangentWaveSimulator>();
    // These fractions are exact in binary and need at most three decimals, so writing them to the
    // log and reading them back loses nothing.
    const double delays[] = {0, 0.25, 1.5, 0.125, 3};
    simulator->waveButtonPressed(12);
    clock.advance(delays[1]);
    simulator->waveDialChanged(13, 5);
    clock.advance(delays[2]);
    simulator->waveBallChanged(1, -3, 0);
    clock.advance(delays[3]);
    simulator->waveButtonReleased(12);
    clock.advance(delays[4]);
    simulator->waveBallChanged(3, 2, -7);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("events.txt"));
    Presenter presenter;
    // The answer has to be queued before saveEventLog() asks for a path.
    presenter.scripted->answerSavePanel({KPModalResponseOK, {path}});
    simulator->saveEventLog();
    QCoreApplication::processEvents();
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(saved.readAll());
    EXPECT_EQ(log, simulator->recordedEvents());

    // Replay goes through the driver instead of the handlers, yet must give the same text.
    // Clearing first makes the replay's first event count as 0.000 again, like the original one.
    simulator->clearLog();
    for (const TimedReport& timed : reportsFromLog(log)) {
        clock.advance(timed.delay);
        fake.feed(QStringLiteral("sim"), timed.report);
    }
    EXPECT_EQ(simulator->recordedEvents(), log);
}

TEST(KXTangentWaveSimulator, TestPatternsCycleThroughFive)
{
    WaveFakeTransport& fake = sharedFake();
    auto simulator = std::make_shared<KXTangentWaveSimulator>();
    // Lets writes already under way land first, so that none of them is counted among the fifteen
    // of the first press.
    settledWrites(fake);
    const auto expected = [](int mode, int d, int l) -> QString {
        const QString text = QStringLiteral("display: %1 line:%2").arg(d).arg(l);
        switch (mode) {
        case 0:
            return text.leftJustified(32);
        case 1:
            return text.rightJustified(32);
        case 2:
            // An odd remainder puts the extra space on the right: the text has 17 characters,
            // which leaves 15 spaces, 7 before and 8 after.
            return QString((32 - text.size()) / 2, u' ') + text + QString(32 - text.size() - (32 - text.size()) / 2, u' ');
        case 3:
        case 4: {
            const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ123456");
            // Mode 4 replaces only characters 14 to 18 (N to R) with x; 13 + 5 + 14 again makes
            // 32.
            return mode == 3 ? alphabet : alphabet.left(13) + QStringLiteral("xxxxx") + alphabet.mid(18);
        }
        }
        return {};
    };
    // Kept across all presses, because mode 4 sends just its five characters and the rest of each
    // line must still be there from mode 3.
    WaveScreen screen;
    for (int press = 0; press < 6; ++press) {
        // The sixth press, index 5, checks that the cycle returns to mode 0.
        const int mode = press % 5;
        EXPECT_EQ(simulator->lineMode(), quint64(mode));
        fake.clearWrites();
        simulator->testDisplay();
        const auto writes = settledWrites(fake);
        // Three displays of five lines, one write for each line.
        EXPECT_EQ(writes.size(), 15);
        for (const auto& w : writes) {
            EXPECT_EQ(w.bytes.size(), mode == 4 ? 10 : 40);
            screen.apply(w.bytes);
        }
        EXPECT_TRUE(screen.wellFormed);
        for (int d = 1; d <= 3; ++d)
            for (int l = 1; l <= 5; ++l)
                EXPECT_EQ(screen.line(d, l), expected(mode, d, l)) << press << " " << d << " " << l;
    }
}

TEST(KXTangentWaveSimulator, MirrorsDisplayNotifications)
{
    // Without a driver the mirror has to work from notifications alone.
    auto simulator = std::make_shared<KXTangentWaveSimulator>(nullptr);
    ASSERT_TRUE(simulator->window());
    const auto post = [](const QVariantMap& info) {
        KPNotificationCenter::defaultCenter().post(KXTangentWaveStubDisplayCommand, nullptr, info);
    };
    post({{"displayID", 2},
          {"command", "setDisplay"},
          {"line", 4},
          {"overwrite", true},
          {"alignment", 0},
          {"stringValue", QString(32, u'x')}});
    // Without overwrite, the centred AB replaces only columns 16 and 17, and 15 x remain on either
    // side.
    post({{"displayID", 2}, {"command", "setDisplay"}, {"line", 4}, {"overwrite", false}, {"alignment", 2}, {"stringValue", "AB"}});
    QStringList lines = simulator->displayText(2).split(u'\n');
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[3], QString(15, u'x') + "AB" + QString(15, u'x'));
    EXPECT_EQ(simulator->display2->toPlainText(), simulator->displayText(2));
    // Alignment 1 is flush right, and overwrite blanks the rest: 32 - 3 = 29 spaces before the
    // text.
    post({{"displayID", 2}, {"command", "setDisplay"}, {"line", 1}, {"overwrite", true}, {"alignment", 1}, {"stringValue", "end"}});
    EXPECT_EQ(simulator->displayText(2).split(u'\n')[0], QString(29, u' ') + "end");

    const QString before = simulator->displayText(2);
    // None of these may change display 2: a display past 3, an unknown command, a line past 5 and
    // a text longer than 32 characters.
    post({{"displayID", 4}, {"command", "clearDisplay"}});
    post({{"displayID", 2}, {"command", "flash"}});
    post({{"displayID", 2}, {"command", "setDisplay"}, {"line", 9}, {"stringValue", "x"}});
    post({{"displayID", 2}, {"command", "setDisplay"}, {"line", 1}, {"stringValue", QString(40, u'y')}});
    EXPECT_EQ(simulator->displayText(2), before);
    // A cleared display holds five lines of 32 spaces, not an empty string.
    post({{"displayID", 2}, {"command", "clearDisplay"}});
    EXPECT_EQ(simulator->displayText(2), QStringList(5, QString(32, u' ')).join(u'\n'));
}

TEST(KXTangentWaveSimulator, OpenShowsTheAlertAndTheRegistryMakesIt)
{
    // Called for its effect alone: the registry's instance uses the shared driver, which must
    // already be on the test transport.
    sharedFake();
    Presenter presenter;
    presenter.scripted->answerAlert(QStringLiteral("No Tangent Stub Interface found"), KPAlertFirstButtonReturn);
    auto made = KPClassRegistry::shared().createInstance(QStringLiteral("KXTangentWaveSimulator"));
    auto* simulator = dynamic_cast<KXTangentWaveSimulator*>(made.get());
    ASSERT_TRUE(simulator);
    ASSERT_TRUE(dynamic_cast<KPWindowController*>(made.get()));
    simulator->openEventLog();
    QCoreApplication::processEvents();
    ASSERT_EQ(presenter.scripted->calls().size(), 1);
    const KPAlert& alert = presenter.scripted->calls().front().alert;
    EXPECT_EQ(alert.messageText, QStringLiteral("No Tangent Stub Interface found"));
    EXPECT_EQ(alert.informativeText,
              QStringLiteral("Build the TangentWave Framework in Stub mode in order to load stub data"));
    EXPECT_EQ(alert.buttons, QStringList{QStringLiteral("OK")});
}
