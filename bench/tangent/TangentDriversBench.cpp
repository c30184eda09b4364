// The Tangent drivers against hand-written baselines of the same run: a burst of 1,000 hub
// parameter changes answered by the driver against a minimal socket client doing the same work;
// 1,000 Wave input reports through the fake transport against the codec alone; the longest
// main-thread stall of 300 line writes while each device write takes 5 ms.
#include "bench/KorvaneBenchGoal.h"
#include "drivers/tangent/TangentHUBDriver.h"
#include "drivers/tangent/TangentWaveHIDDriver.h"
#include "drivers/tangent/WaveCodec.h"
#include "drivers/tangent/WaveFakeTransport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>

#include <chrono>
#include <cstring>

namespace {

constexpr int kChanges = 1000;
constexpr int kReports = 1000;

struct Grade : TangentHUBDriverDelegate
{
    float values[64] = {};
    float valueForID(int id) override { return values[id % 64]; }
    void modifyValueByDelta(float delta, int id) override { values[id % 64] += delta; }
};

QByteArray changeBurst()
{
    QByteArray burst;
    for (int i = 0; i < kChanges; ++i) {
        unsigned char m[16];
        qToBigEndian<quint32>(12, m);
        qToBigEndian<quint32>(2, m + 4);
        qToBigEndian<quint32>(quint32(i % 64), m + 8);
        WriteFloat(m + 12, 0.001f);
        burst.append(reinterpret_cast<const char*>(m), 16);
    }
    return burst;
}

// Seconds from the first byte sent by the hub to the last reply it received.
double timeBurst(QTcpSocket* hubSide, const QByteArray& burst)
{
    QByteArray received;
    const qsizetype expected = qsizetype(kChanges) * 20;
    QElapsedTimer timer;
    timer.start();
    hubSide->write(burst);
    while (received.size() < expected) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        received += hubSide->readAll();
        if (timer.elapsed() > 20000)
            return 1e9;
    }
    return double(timer.nsecsElapsed()) / 1e9;
}

QTcpSocket* acceptOne(QTcpServer& server)
{
    while (!server.hasPendingConnections())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return server.nextPendingConnection();
}

// The baseline: a socket client that parses the same messages by hand and answers them.
struct MinimalClient
{
    QTcpSocket socket;
    QByteArray buffer;
    Grade* grade;
    explicit MinimalClient(Grade* g) : grade(g)
    {
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { read(); });
    }
    void read()
    {
        buffer += socket.readAll();
        QByteArray out;
        qsizetype pos = 0;
        while (buffer.size() - pos >= 4) {
            const quint32 length = qFromBigEndian<quint32>(buffer.constData() + pos);
            if (buffer.size() - pos - 4 < qsizetype(length))
                break;
            const auto* body = reinterpret_cast<const unsigned char*>(buffer.constData() + pos + 4);
            if (length >= 12 && qFromBigEndian<quint32>(body) == 2) {
                const quint32 id = qFromBigEndian<quint32>(body + 4);
                float delta;
                ReadFloat(body + 8, &delta);
                grade->modifyValueByDelta(delta, int(id));
                unsigned char reply[20];
                qToBigEndian<quint32>(16, reply);
                qToBigEndian<quint32>(0x82, reply + 4);
                qToBigEndian<quint32>(id, reply + 8);
                WriteFloat(reply + 12, grade->valueForID(int(id)));
                qToBigEndian<quint32>(0, reply + 16);
                out.append(reinterpret_cast<const char*>(reply), 20);
            }
            pos += 4 + length;
        }
        buffer.remove(0, pos);
        socket.write(out);
    }
};

struct DialSink : TangentWaveHIDDriverDelegate
{
    double sum = 0;
    void waveDialChanged(int dial, float value) override { sum += dial * value; }
};

QList<QByteArray> dialReports()
{
    QList<QByteArray> reports;
    for (int i = 0; i < kReports; ++i) {
        QByteArray r(25, '\0');
        r[6 + i % 13] = char((i % 7) - 3 == 0 ? 1 : (i % 7) - 3);
        reports.append(r);
    }
    return reports;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bool ok = true;
    const QByteArray burst = changeBurst();

    // Hub: the driver and the baseline, each on its own loopback connection, fastest of 5.
    Grade grade;
    QTcpServer driverServer;
    driverServer.listen(QHostAddress::LocalHost, 0);
    TangentHUBDriver::Options options;
    options.port = driverServer.serverPort();
    TangentHUBDriver hub(options);
    hub.setDelegate(&grade);
    hub.setupConnection();
    QTcpSocket* driverHubSide = acceptOne(driverServer);
    while (!hub.hubConnected())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    QTcpServer baselineServer;
    baselineServer.listen(QHostAddress::LocalHost, 0);
    MinimalClient minimal(&grade);
    minimal.socket.connectToHost(QHostAddress::LocalHost, baselineServer.serverPort());
    QTcpSocket* baselineHubSide = acceptOne(baselineServer);
    minimal.socket.waitForConnected(2000);

    double driverBest = 1e9;
    double baselineBest = 1e9;
    for (int run = 0; run < 5; ++run) {
        baselineBest = std::min(baselineBest, timeBurst(baselineHubSide, burst));
        driverBest = std::min(driverBest, timeBurst(driverHubSide, burst));
    }
    std::printf("hub replies per second: %.0f (baseline %.0f)\n", kChanges / driverBest, kChanges / baselineBest);
    ok &= korvaneBenchGoal("hub burst of 1,000 changes, driver / minimal client", driverBest / baselineBest, "<=", 1.5);

    // Wave input: the driver over the fake transport against the codec alone with the same calls.
    const QList<QByteArray> reports = dialReports();
    DialSink sink;
    auto* fake = new WaveFakeTransport;
    TangentWaveHIDDriver wave{std::unique_ptr<WaveTransport>(fake)};
    wave.setDelegate(&sink);
    const QString panel = QStringLiteral("bench");
    const double codec = korvaneBenchFastest(20, [&] {
        WaveCodec::InputState state;
        for (const QByteArray& r : reports) {
            const std::optional<std::vector<WaveCodec::Event>> events = state.decode(r);
            for (const WaveCodec::Event& e : *events)
                sink.waveDialChanged(e.number, e.x);
        }
    });
    const double driver = korvaneBenchFastest(20, [&] {
        for (const QByteArray& r : reports)
            fake->feed(panel, r);
    });
    ok &= korvaneBenchGoal("1,000 Wave reports, fake transport to delegate / codec alone", driver / codec, "<=", 1.3);

    // Line writes while each device write takes 5 ms: the longest stall of the main thread.
    fake->attach(panel);
    fake->setWriteDelayMs(5);
    double longest = 0;
    for (int i = 0; i < 300; ++i) {
        const auto start = std::chrono::steady_clock::now();
        wave.setStringValue(QStringLiteral("value %1").arg(i), 1 + i % 3, 1 + i % 5, 0, i % 2 == 0);
        longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    ok &= korvaneBenchGoal("longest stall of 300 line writes / the device's 1.5 s of writes", longest / (300 * 0.005),
                           "<=", 0.05);
    fake->setWriteDelayMs(0);
    wave.setDelegate(nullptr);
    return ok ? 0 : 1;
}
