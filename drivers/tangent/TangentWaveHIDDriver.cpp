/*
 * Connects the Wave panels' transport with one delegate. Reports arrive through the transport's
 * input handler, pass through the button state in mInput and leave as delegate calls. Text goes
 * the other way: WaveCodec encodes a line, and the writer of the panel attached last queues it. A
 * panel that the transport reports removed and a writer that gives up both end in panelRemoved, so
 * the panel list, the writers and the connection flag change in one place.
 */
#include "drivers/tangent/TangentWaveHIDDriver.h"

#include "drivers/tangent/WaveFileTransport.h"
#include "drivers/tangent/WaveHidapiTransport.h"
#include "drivers/tangent/WavePanelWriter.h"
#include "drivers/tangent/WaveTransport.h"

#include <QMetaObject>

#include <cstdio>

TangentWaveHIDDriver& TangentWaveHIDDriver::sharedDriver()
{
    // Never destroyed: the driver lives as long as the process.
    static TangentWaveHIDDriver* shared = [] {
        // Runs once, inside the initializer of the static, so changing the variable after the
        // first call has no effect.
        std::unique_ptr<WaveTransport> transport;
        const QString folder = qEnvironmentVariable(kTestTransportVariable);
        if (!folder.isEmpty())
            transport = std::make_unique<WaveFileTransport>(folder);
        else
            transport = std::make_unique<WaveHidapiTransport>();
        return new TangentWaveHIDDriver(std::move(transport));
    }();
    return *shared;
}

TangentWaveHIDDriver::TangentWaveHIDDriver(std::unique_ptr<WaveTransport> transport) : mTransport(std::move(transport))
{
    WaveTransport* t = mTransport.get();
    QObject::connect(t, &WaveTransport::panelAttached, t, [this](const QString& panel) { panelAttached(panel); });
    QObject::connect(t, &WaveTransport::panelRemoved, t, [this](const QString& panel) { panelRemoved(panel); });
    t->setInputHandler([this](const QString&, const QByteArray& report) { inputWithReport(report); });
    // Started last, so that a panel reported as soon as the transport runs finds the connections
    // and the input handler in place.
    t->start();
}

TangentWaveHIDDriver::~TangentWaveHIDDriver()
{
    // The writers were given the raw transport pointer, so they go before it. Destroying the
    // transport then also drops any queued writerGaveUp call, because the transport is the context
    // object of that call.
    mWriters.clear();
    mTransport.reset();
}

QVariant TangentWaveHIDDriver::valueForKey(const QString& key) const
{
    if (key == kHasConnectionKey)
        return mHasConnection;
    if (key == QLatin1String("altModifierKeyPressed"))
        return altModifierKeyPressed();
    return KPObject::valueForKey(key);
}

void TangentWaveHIDDriver::setHasConnection(bool connected)
{
    changeValueForKey(kHasConnectionKey, [&] { mHasConnection = connected; });
}

QString TangentWaveHIDDriver::target() const
{
    // When the last panel goes, output falls back to the one attached before it.
    return mPanels.isEmpty() ? QString() : mPanels.last();
}

void TangentWaveHIDDriver::panelAttached(const QString& panel)
{
    // A panel reported again moves to the end without a duplicate: A, B and then A gives B, A. Its
    // existing writer is kept.
    mPanels.removeAll(panel);
    mPanels.append(panel);
    if (!mWriters.contains(panel)) {
        WaveTransport* t = mTransport.get();
        mWriters[panel] = std::make_unique<WavePanelWriter>(t, panel, [this, t, panel] {
            // Queued, so that writerGaveUp runs from the transport's event loop and not inside the
            // writer's own call; it ends by erasing that same writer.
            QMetaObject::invokeMethod(
                t, [this, panel] { writerGaveUp(panel); }, Qt::QueuedConnection);
        });
    }
    // The welcome text first, so that observers of the flag write after it.
    showWelcomeMessage();
    setHasConnection(true);
}

void TangentWaveHIDDriver::panelRemoved(const QString& panel)
{
    // A second removal of the same panel stops here and leaves the flag alone.
    if (!mPanels.removeAll(panel))
        return;
    mWriters.erase(panel);
    if (mPanels.isEmpty())
        setHasConnection(false);
}

void TangentWaveHIDDriver::writerGaveUp(const QString& panel)
{
    // The panel may have been removed while the queued call was waiting.
    if (!mPanels.contains(panel))
        return;
    mTransport->closePanel(panel);
    panelRemoved(panel);
}

void TangentWaveHIDDriver::inputWithReport(const QByteArray& report)
{
    const std::optional<std::vector<WaveCodec::Event>> events = mInput.decode(report);
    if (!events) {
        std::fprintf(stderr, "ERROR: TangentWaveHIDDriver: input report too short (%lld bytes), ignored\n",
                     static_cast<long long>(report.size()));
        return;
    }
    for (const WaveCodec::Event& event : *events) {
        // Tested for each event, since a delegate may clear itself while handling an earlier one.
        // The report is already decoded by then, so the button state stays current even without a
        // delegate.
        if (!mDelegate)
            continue;
        switch (event.kind) {
        case WaveCodec::Event::Kind::ButtonPressed:
            mDelegate->waveButtonPressed(event.number);
            break;
        case WaveCodec::Event::Kind::ButtonReleased:
            mDelegate->waveButtonReleased(event.number);
            break;
        case WaveCodec::Event::Kind::DialChanged:
            mDelegate->waveDialChanged(event.number, event.x);
            break;
        case WaveCodec::Event::Kind::BallChanged:
            mDelegate->waveBallChanged(event.number, event.x, event.y);
            break;
        }
    }
}

bool TangentWaveHIDDriver::setStringValue(const std::optional<QString>& text, int display, int line, quint64 alignment,
                                          bool overwrite)
{
    const QString panel = target();
    if (panel.isEmpty())
        return false;
    WaveCodec::LineReport report = WaveCodec::encodeLine(display, line, alignment, overwrite, text);
    if (!report.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(report.error));
        return false;
    }
    // at() throws for an unknown key; target() names a panel from mPanels, and panels enter and
    // leave mPanels and mWriters together.
    mWriters.at(panel)->enqueue(display, line, overwrite, std::move(report.bytes));
    return true;
}

void TangentWaveHIDDriver::clearDisplay(int display)
{
    for (int line = 1; line <= WaveCodec::kLines; ++line)
        setStringValue(std::nullopt, display, line, WaveCodec::AlignLeft, true);
}

void TangentWaveHIDDriver::showWelcomeMessage()
{
    for (int display = 1; display <= WaveCodec::kDisplays; ++display)
        clearDisplay(display);
    // Replaces a line just blanked. The 19 characters of the welcome text start at column (32 -
    // 19) / 2 = 6.
    setStringValue(kWelcomeText, 2, 2, WaveCodec::AlignCentre, true);
    setStringValue(QStringLiteral("v %1").arg(kVersion), 2, 3, WaveCodec::AlignCentre, true);
}
