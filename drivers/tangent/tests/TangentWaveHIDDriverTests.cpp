/*
 * Drives the Wave driver through the fake and the folder transport and checks what a panel would
 * show. Writes are recorded by the transport and replayed into a WaveScreen; input goes the other
 * way, from feed() or the FIFO to a Recorder as delegate. Output is written on other threads, so
 * tests wait with settle() or waitForWrites() before they look. Closing a failing panel and
 * reading the FIFO also need the event loop to be run.
 */
#include "drivers/tangent/TangentWaveHIDDriver.h"
#include "drivers/tangent/WaveFakeTransport.h"
#include "drivers/tangent/WaveFileTransport.h"
#include "grading/surfaces/KGTangentWaveDisplayTexts.h"
#include "drivers/tangent/tests/WaveScreen.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The driver owns the transport; fake is a plain pointer kept for the tests and is valid as long
// as the driver. It must stay declared first, since the driver's initializer reads it.
struct Fixture
{
    WaveFakeTransport* fake = new WaveFakeTransport;
    TangentWaveHIDDriver driver{std::unique_ptr<WaveTransport>(fake)};

    WaveScreen screen(const QString& panel = QString()) const
    {
        WaveScreen s;
        // Replayed in the order of writing, so a later write to a line wins. An empty panel name
        // takes the writes of all panels together.
        for (const auto& w : fake->writes())
            if (panel.isEmpty() || w.panel == panel)
                s.apply(w.bytes);
        return s;
    }
    // Waits until the writer threads went quiet.
    void settle() const
    {
        // Starting at -1 forces at least one round. Each round allows 100 ms for one more write,
        // and a round without any ends the wait, so a write delay above that would pass for quiet.
        qsizetype last = -1;
        while (fake->writes().size() != last) {
            last = fake->writes().size();
            fake->waitForWrites(last + 1, 100);
        }
    }
};

class ConnectionObserver : public KPObject
{
public:
    TangentWaveHIDDriver* driver = nullptr;
    QList<bool> seen;
    void observeValueForKeyPath(const QString&, KPObject*, const KPKeyValueChange&) override
    {
        seen.append(driver->hasConnection());
        if (driver->hasConnection())
            driver->setStringValue(QStringLiteral("observer"), 2, 2, 0, true);
    }
};

struct Recorder : TangentWaveHIDDriverDelegate
{
    QStringList events;
    void waveButtonPressed(int b) override { events << QStringLiteral("down %1").arg(b); }
    void waveButtonReleased(int b) override { events << QStringLiteral("up %1").arg(b); }
    void waveDialChanged(int d, float v) override { events << QStringLiteral("dial %1 %2").arg(d).arg(v); }
};

} // namespace

TEST(TangentWaveHIDDriver, WelcomeThenConnectionAndObserversWriteAfterIt)
{
    Fixture f;
    EXPECT_FALSE(f.driver.setStringValue(QStringLiteral("x"), 1, 1, 0, true));
    EXPECT_FALSE(f.driver.setStringValue(QString(40, u'x'), 1, 1, 0, true)); // no panel: silent false
    auto observer = std::make_shared<ConnectionObserver>();
    observer->driver = &f.driver;
    f.driver.addObserver(observer.get(), TangentWaveHIDDriver::kHasConnectionKey);

    f.fake->attach(QStringLiteral("p1"));
    EXPECT_TRUE(f.driver.hasConnection());
    f.settle();
    const WaveScreen s = f.screen();
    EXPECT_TRUE(s.wellFormed);
    for (int d = 1; d <= 3; ++d)
        for (int l = 1; l <= 5; ++l) {
            QString expected(32, u' ');
            if (d == 2 && l == 2)
                expected = QStringLiteral("observer").leftJustified(32);
            // The 15 characters are centred in 32 columns: 17 are spare, 8 on the left and 9 on
            // the right.
            if (d == 2 && l == 3)
                expected = QString(8, u' ') + QStringLiteral("v 1.2_18jan2012") + QString(9, u' ');
            EXPECT_EQ(s.line(d, l), expected) << d << " " << l;
        }
    for (const auto& w : f.fake->writes())
        EXPECT_EQ(w.bytes.size(), 40);

    f.fake->detach(QStringLiteral("p1"));
    EXPECT_FALSE(f.driver.hasConnection());
    // Exactly one notification for the arrival and one for the removal.
    EXPECT_EQ(observer->seen, (QList<bool>{true, false}));
    EXPECT_FALSE(f.driver.setStringValue(QStringLiteral("x"), 1, 1, 0, true));
    f.driver.removeObserver(observer.get(), TangentWaveHIDDriver::kHasConnectionKey);
}

TEST(TangentWaveHIDDriver, WelcomeWithoutObserverShowsBothLines)
{
    Fixture f;
    f.fake->attach(QStringLiteral("p1"));
    f.settle();
    EXPECT_EQ(f.screen().line(2, 2), QString(6, u' ') + QStringLiteral("Korvane Wave Driver") + QString(7, u' '));
}

TEST(TangentWaveHIDDriver, RemovingOneOfTwoPanelsKeepsTheOther)
{
    Fixture f;
    f.fake->attach(QStringLiteral("p1"));
    f.fake->attach(QStringLiteral("p2"));
    // The connection ends with the last panel, not with the first one removed.
    f.fake->detach(QStringLiteral("p2"));
    EXPECT_TRUE(f.driver.hasConnection());
    f.settle();
    // Cleared only after the welcome has been written, so that the first recorded write is the new
    // one.
    f.fake->clearWrites();
    EXPECT_TRUE(f.driver.setStringValue(QStringLiteral("still here"), 1, 1, 0, true));
    ASSERT_TRUE(f.fake->waitForWrites(1));
    EXPECT_EQ(f.fake->writes().front().panel, QStringLiteral("p1"));
    f.fake->detach(QStringLiteral("p1"));
    EXPECT_FALSE(f.driver.hasConnection());
}

TEST(TangentWaveHIDDriver, HeldWritesCoalesceWholeLinesAndKeepPartialOnes)
{
    Fixture f;
    f.fake->attach(QStringLiteral("p1"));
    f.settle();
    f.fake->clearWrites();
    f.fake->hold();
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(f.driver.setStringValue(QString::number(i), 1, 1, 0, true));
    // Setting a line must not wait for the transport, which is held for the whole loop.
    EXPECT_LT(timer.elapsed(), 1000);
    f.fake->release();
    f.settle();
    const auto writes = f.fake->writes();
    ASSERT_GE(writes.size(), 1);
    // The writer may already have taken one text and be waiting at the latch with it. The others
    // replace each other in the queue, so at most that one and "49" are written.
    ASSERT_LE(writes.size(), 2);
    EXPECT_EQ(f.screen().line(1, 1), QStringLiteral("49").leftJustified(32));

    f.fake->clearWrites();
    f.fake->hold();
    f.driver.setStringValue(QStringLiteral("left"), 1, 2, 0, false);
    f.driver.setStringValue(QString(20, u' ') + QStringLiteral("more"), 1, 2, 0, false);
    f.fake->release();
    ASSERT_TRUE(f.fake->waitForWrites(2));
    const auto partial = f.fake->writes();
    // Nine bytes in all: five ahead of the text and the four letters, without padding to the full
    // line.
    EXPECT_EQ(partial[0].bytes, QByteArray::fromHex("0000010004") + "left");
    EXPECT_EQ(partial[1].bytes.mid(5).trimmed(), QByteArray("more"));
}

TEST(TangentWaveHIDDriver, InputReachesTheDelegateAndFailingPanelIsClosed)
{
    Fixture f;
    Recorder recorder;
    f.driver.setDelegate(&recorder);
    QByteArray report(25, '\0');
    // Bit 2 of the first byte is button 3, and the 2 in byte 6 moves dial 1 by 2. The 3-byte
    // report adds no event, and the all-zero one releases the button.
    report[0] = 0x04;
    report[6] = 0x02;
    f.fake->feed(QStringLiteral("p1"), report);
    f.fake->feed(QStringLiteral("p1"), QByteArray(3, '\0'));
    f.fake->feed(QStringLiteral("p1"), QByteArray(25, '\0'));
    EXPECT_EQ(recorder.events, (QStringList{"down 3", "dial 1 2", "up 3"}));
    // The recorder is destroyed before the fixture, so the driver must not keep pointing to it.
    f.driver.setDelegate(nullptr);

    f.fake->attach(QStringLiteral("p1"));
    f.fake->setFailing(true);
    QElapsedTimer timer;
    timer.start();
    // The welcome writes are the ones that fail here; no further text is needed to have the panel
    // closed.
    while (f.driver.hasConnection() && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(f.driver.hasConnection());
    EXPECT_EQ(f.fake->closedPanels(), QStringList{QStringLiteral("p1")});
}

TEST(TangentWaveHIDDriver, TestSeamFolderDrivesTheFakeTransport)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto* transport = new WaveFileTransport(folder.path());
    TangentWaveHIDDriver driver{std::unique_ptr<WaveTransport>(transport)};
    Recorder recorder;
    driver.setDelegate(&recorder);
    QFile input(folder.filePath(QStringLiteral("input")));
    // The FIFO exists by now because constructing the driver started the transport. Opening it for
    // writing does not block, as the transport holds the reading end. Unbuffered, so that each
    // write arrives at once.
    ASSERT_TRUE(input.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    QByteArray held(25, '\0');
    held[0] = 0x04;
    input.write("attach\n" + held.toHex() + "\nnot hex\n");
    QElapsedTimer timer;
    timer.start();
    while (recorder.events.isEmpty() && timer.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(driver.hasConnection());
    EXPECT_EQ(recorder.events, QStringList{"down 3"});
    // The welcome: 15 blank lines, two of them replaced by the text while waiting.
    ASSERT_TRUE(transport->waitForWrites(15));
    // 18 is one more than 15 blank lines and two texts, so this usually waits its full 200 ms,
    // time for late texts to reach the file. The result is therefore not checked.
    transport->waitForWrites(18, 200);
    QFile output(folder.filePath(QStringLiteral("output")));
    ASSERT_TRUE(output.open(QIODevice::ReadOnly));
    WaveScreen screen;
    // Each report ends with a newline, so the split leaves an empty last piece, which is skipped.
    for (const QByteArray& line : output.readAll().split('\n'))
        if (!line.isEmpty())
            screen.apply(QByteArray::fromHex(line));
    EXPECT_TRUE(screen.wellFormed);
    EXPECT_EQ(screen.line(2, 2).trimmed(), QStringLiteral("Korvane Wave Driver"));
    EXPECT_EQ(screen.line(1, 1), QString(32, u' '));
    input.write("detach\n");
    timer.restart();
    while (driver.hasConnection() && timer.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(driver.hasConnection());
    driver.setDelegate(nullptr);
}

TEST(TangentWaveHIDDriver, DisplayTextsWriteThroughTheDriver)
{
    Fixture f;
    f.fake->attach(QStringLiteral("p1"));
    f.settle();
    f.fake->clearWrites();
    KGTangentWaveDisplayTexts::setTitlesOfKnobsInDisplay(KGTangentWaveDisplayTexts::lineWriter(f.driver), 3,
                                                         {"Lift", "Gamma", "Gain"});
    // Four entries make a line too long for the panel: refused, nothing written.
    const bool written = KGTangentWaveDisplayTexts::lineWriter(f.driver)(QString(43, u'x'), 1, 1);
    EXPECT_FALSE(written);
    f.settle();
    // The single write is the line of titles, which also shows that the refused text was not cut
    // short and sent.
    ASSERT_EQ(f.fake->writes().size(), 1);
    EXPECT_EQ(f.screen().line(3, 1), QStringLiteral("   Lift   |  Gamma   |   Gain   "));
}
