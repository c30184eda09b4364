/*
 * Builds the complete surface setup for tests: one manager over three drivers, each with a
 * replaceable far end. Wave input is fed as raw reports, and its output is folded back into a
 * screen. The hub driver speaks real TCP to a small server on loopback, and the Euphonix side uses
 * the logging driver. Call connectHub() before sending anything through the fake hub, and
 * attachWave() before feeding dials, balls or buttons.
 */
#pragma once

#include "drivers/tangent/TangentHUBDriver.h"
#include "drivers/tangent/TangentWaveHIDDriver.h"
#include "drivers/tangent/TipcCodec.h"
#include "drivers/tangent/WaveFakeTransport.h"
#include "drivers/tangent/tests/WaveScreen.h"
#include "grading/surfaces/KXEuphonixController.h"
#include "grading/surfaces/KXHardwarePanelManager.h"
#include "grading/surfaces/KXTangentHUBController.h"
#include "grading/surfaces/KXWaveController.h"

#include "grading/surfaces/tests/KXSurfaceTestSupport.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

// A stand-in for the hub on an ephemeral loopback port: records what the driver sends.
struct KXFakeHub
{
    QTcpServer server;
    // Null until the driver has connected, and the send helpers use it directly. The server owns
    // the socket.
    QTcpSocket* client = nullptr;
    QByteArray received;

    KXFakeHub()
    {
        // Port 0 lets the system pick a free port; the fixture reads it back with serverPort().
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            client = server.nextPendingConnection();
            QObject::connect(client, &QTcpSocket::readyRead, client, [this] { received += client->readAll(); });
        });
    }
    static QByteArray u32(quint32 value)
    {
        QByteArray out(4, '\0');
        qToBigEndian(value, out.data());
        return out;
    }
    static QByteArray f32(float value)
    {
        quint32 bits;
        // Copies the bit pattern and not the number: 1.0f goes out as 3F 80 00 00.
        std::memcpy(&bits, &value, 4);
        return u32(bits);
    }
    void sendBody(const QByteArray& body)
    {
        // The length in front counts the body alone. A change has three fields of 4 bytes, so its
        // prefix is 12 and 16 bytes are written.
        client->write(u32(quint32(body.size())) + body);
        client->flush();
    }
    void change(quint32 id, float delta) { sendBody(u32(2) + u32(id) + f32(delta)); }
    void reset(quint32 id) { sendBody(u32(3) + u32(id)); }
    void request(quint32 id) { sendBody(u32(4) + u32(id)); }
    void action(quint32 id) { sendBody(u32(11) + u32(id)); }
    // Waits for the reply of the parameter and answers its value.
    std::optional<float> valueReplyFor(quint32 id)
    {
        // The reply's first 12 bytes come before the value, so a reply built with the value 0
        // serves as the search pattern for any value of this parameter.
        const QByteArray reply = TipcCodec::valueReply(id, 0).left(12);
        qsizetype at = -1;
        // Searches again on each poll, because TCP may deliver a reply in pieces. The value
        // occupies bytes 12 to 15 after the match, hence the 16.
        kxWaitFor([&] { return (at = received.indexOf(reply)) >= 0 && received.size() >= at + 16; });
        if (at < 0)
            return std::nullopt;
        const quint32 bits = qFromBigEndian<quint32>(received.constData() + at + 12);
        // Removes what came before the match as well, so ask for replies in the order in which
        // they arrive.
        received.remove(0, at + 20);
        float value;
        std::memcpy(&value, &bits, 4);
        return value;
    }
};

// The manager over a fake Wave, a hub on loopback and the fake Euphonix driver.
struct KXSurfaceFixture
{
    // Owned by wave, declared next, which takes it into a unique_ptr. This pointer must stay
    // declared first, as the initializer of wave reads it.
    WaveFakeTransport* fakeWave = new WaveFakeTransport;
    TangentWaveHIDDriver wave{std::unique_ptr<WaveTransport>(fakeWave)};
    KXFakeHub fakeHub;
    std::unique_ptr<TangentHUBDriver> hub;
    std::shared_ptr<KXEuphonixFakeDriver> euphonix = std::make_shared<KXEuphonixFakeDriver>();
    // Declared last and so destroyed first, while the drivers it was given still exist.
    std::unique_ptr<KXHardwarePanelManager> manager;

    explicit KXSurfaceFixture(bool euphonixRunning = true)
    {
        TangentHUBDriver::Options options;
        options.port = fakeHub.server.serverPort();
        options.connectTimeoutMs = 1000;
        hub = std::make_unique<TangentHUBDriver>(options);
        // Set before the manager is built, because a KXEuphonixController checks for the vendor
        // application during construction.
        euphonix->setVendorApplicationRunning(euphonixRunning);
        manager = std::make_unique<KXHardwarePanelManager>(KXHardwarePanelManager::Drivers{&wave, hub.get(), euphonix});
    }
    bool connectHub()
    {
        hub->setupConnection();
        // Waits for both ends: the driver may report a connection before the server has accepted
        // the socket.
        return kxWaitFor([&] { return hub->hubConnected() && fakeHub.client; });
    }
    void attachWave() { fakeWave->attach(QStringLiteral("p1")); }

    // Input reports: dial n at byte 5 + n, ball n at 17 + 2n (x) and 18 + 2n (y), buttons as bits.
    void dial(int number, qint8 value)
    {
        QByteArray report(25, '\0');
        report[5 + number] = char(value);
        fakeWave->feed(QStringLiteral("p1"), report);
        // The report of zeros ends the movement, so the next call starts from rest.
        fakeWave->feed(QStringLiteral("p1"), QByteArray(25, '\0'));
    }
    void ball(int number, qint8 x, qint8 y)
    {
        QByteArray report(25, '\0');
        report[17 + 2 * number] = char(x);
        report[18 + 2 * number] = char(y);
        fakeWave->feed(QStringLiteral("p1"), report);
    }
    void button(int number)
    {
        QByteArray report(25, '\0');
        // Buttons count from 1: button 14 is byte 13 / 8 = 1 and bit 13 % 8 = 5. The empty report
        // that follows is the release.
        report[(number - 1) / 8] = char(1 << ((number - 1) % 8));
        fakeWave->feed(QStringLiteral("p1"), report);
        fakeWave->feed(QStringLiteral("p1"), QByteArray(25, '\0'));
    }

    // The Wave's screen folded from every report written so far.
    WaveScreen screen() const
    {
        // Replayed from the first write on each call, so no state is kept between checks.
        WaveScreen s;
        for (const auto& write : fakeWave->writes())
            s.apply(write.bytes);
        return s;
    }
    // Waits until the line shows the text (the writer thread sends in the background).
    bool lineShows(int display, int line, const QString& text, int ms = 3000) const
    {
        return kxWaitFor([&] { return screen().line(display, line) == text; }, ms);
    }
};
