// The look-LUT creator against baselines measured in the same run:
// - ten looks through the loopback LUT service (tests/acceptance/lut_service_mock.py; the pause
//   after each download recorded, not slept), against a hand-written QNetworkAccessManager loop
//   that makes the same forty requests against the same mock one after another;
// - one look made on this computer, against KXFilter2LUTController::lutDataForSize(33) alone on
//   the same filter and parameters;
// - the longest stall of the main thread's event loop while ten looks are made on a worker.
// Every file and setting lives in a private temporary home.
#include "app/exchange/formats/lutcreator/KLCLUTCreator.h"
#include "app/exchange/formats/lutcreator/KLCLUTMaker.h"
#include "bench/KorvaneBenchGoal.h"
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "grading/model/KXFilter2LUTController.h"
#include "grading/model/formats/look/KXAlexaLookXMLFile.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/image/KPFilter.h"
#include "utilities/colour/KUTriple.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr int kLooks = 10;
// Must not occur inside a look file. The header names it as it stands, while the body puts two
// hyphens before it and two more after the closing one.
const QByteArray kBoundary = "___supercalifragilisticexpialidocious_boundary___";

// Writes Look_0.xml to Look_9.xml with the same values in each. Main sets these values again on
// the proxy for the bake baseline, so the two must be changed together. Answers an empty string
// when the file can't be written.
QString writeLook(const QString& folder, int index)
{
    KXAlexaLookXMLFile look;
    look.init();
    look.setSaturation(0.8f);
    look.setPrinterLights(KURGBTriple::tripleWithRed(0.0f, 0.0f, 0.0f));
    look.setSlope(KURGBTriple::tripleWithRed(1.1f, 1.0f, 0.9f));
    look.setOffset(KURGBTriple::tripleWithRed(0.01f, 0.0f, -0.01f));
    look.setPower(KURGBTriple::tripleWithRed(1.0f, 1.1f, 1.0f));
    const QString path = QDir(folder).filePath(QStringLiteral("Look_%1.xml").arg(index));
    return look.writeToFile(path, true) ? path : QString();
}

// Runs the call on a worker while the main thread turns its event loop; the longest gap between
// the loop's ticks goes into stall.
template <typename Call> double onWorker(const Call& call, double* stall = nullptr)
{
    // Written by the worker and read by the main thread's timer handler, hence atomic.
    std::atomic<bool> done{false};
    QElapsedTimer clock;
    clock.start();
    // The clock is running before the worker starts, so the wait for the first tick counts as a
    // gap too.
    qint64 last = clock.nsecsElapsed(), longest = 0;
    std::thread worker([&] {
        call();
        done = true;
    });
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QEventLoop loop;
    // A blocked main thread delays the tick, which shows as a longer gap: ticks at 1, 2 and 9 ms
    // give a longest gap of 7 ms. Even an idle loop shows about 1 ms. The handler also ends the
    // loop, so completion is noticed at the next tick after the call returns.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        if (done)
            loop.quit();
    });
    tick.start(1);
    loop.exec();
    // Joining before the return makes results the call stored in the caller's plain variables,
    // such as written, readable without a lock.
    worker.join();
    // Covers starting the thread, the call and the wait for the tick that noticed its end, so a
    // short call looks slightly longer than it is.
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (stall)
        *stall = double(longest) / 1e9;
    return seconds;
}

// Makes an asynchronous request behave as a blocking one by turning a local event loop until the
// reply finishes. Network errors are not reported separately; the caller gets whatever body
// arrived, possibly none.
QByteArray fetch(QNetworkAccessManager& network, QNetworkRequest request, const QByteArray& method,
                 const QByteArray& body = QByteArray())
{
    QNetworkReply* reply = network.sendCustomRequest(request, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray answer = reply->readAll();
    delete reply;
    return answer;
}

// The same forty requests, one after another, with nothing around them.
bool handLoop(int port, const QStringList& looks, const QString& out)
{
    // One manager serves the whole loop, so its connections can be reused from one request to the
    // next.
    QNetworkAccessManager network;
    const QString base = QStringLiteral("http://127.0.0.1:%1/fileadmin/adapps/luts/release/").arg(port);
    for (const QString& path : looks) {
        // First of four requests for each look: this page, the upload, the LUT request and the
        // download, which makes forty for ten looks. The page's content is not used.
        fetch(network, QNetworkRequest(QUrl(base)), "GET");
        QFile look(path);
        if (!look.open(QIODevice::ReadOnly))
            return false;
        // One form part holding the look file. The blank line ends the part's headers, and the
        // boundary with hyphens on both sides ends the body.
        const QByteArray body = "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"look\"; filename=\"" +
                                QFileInfo(path).fileName().toUtf8() + "\"\r\nContent-Type: application/xml\r\n\r\n" +
                                look.readAll() + "\r\n--" + kBoundary + "--\r\n";
        QNetworkRequest upload{QUrl(base + QStringLiteral("index.php"))};
        upload.setRawHeader("Content-Type", "multipart/form-data; boundary=" + kBoundary);
        fetch(network, upload, "POST", body);
        QNetworkRequest lut{QUrl(base + QStringLiteral("?&_=1310562680221&preset=lookupload&model=alexa&camera=SUP3.x&"
                                                       "src=logc&inrange=extended&dst=video&outrange=extended&"
                                                       "colorspace=rec709&video=photometric&3d=3d&dim=&bits=&"
                                                       "format=iridas&look=LCC"))};
        // The answer is a JSON object whose file member is appended to the base address for the
        // download. Only its last path component names the saved copy.
        const QString file = QJsonDocument::fromJson(fetch(network, lut, "GET")).object().value("file").toString();
        const QByteArray archive = fetch(network, QNetworkRequest(QUrl(base + file)), "GET");
        QFile saved(QDir(out).filePath(QFileInfo(file).fileName()));
        // An empty download or an incomplete write fails the loop, and main then stops instead of
        // using the time.
        if (archive.isEmpty() || !saved.open(QIODevice::WriteOnly) || saved.write(archive) != archive.size())
            return false;
    }
    return true;
}

// Starts the mock and answers the port it listens on, or -1 when it does not start or its first
// line has another form.
int startMock(QProcess& mock, const QString& folder)
{
    mock.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(KORVANE_LUT_SERVICE_MOCK), QStringLiteral("--log"), QDir(folder).filePath("mock.jsonl"),
                QStringLiteral("--lifetime"), QStringLiteral("300")});
    // Allows ten seconds for the process to start and twenty more for its first output, which
    // carries the port.
    if (!mock.waitForStarted(10000) || !mock.waitForReadyRead(20000))
        return -1;
    const QByteArray line = mock.readLine();
    // A line of PORT 40123 gives 40123: five characters are dropped and the line end trimmed. Text
    // that is no number gives 0, which main also refuses.
    return line.startsWith("PORT ") ? line.mid(5).trimmed().toInt() : -1;
}

} // namespace

// Exits with 0 when the goals hold, 1 when one is missed or the last write failed, and 2 when a
// measurement could not be made.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    // Each variable gets its own folder in the temporary home. This comes before the application
    // object and the user defaults are created, so that they find the private paths and not the
    // user's own.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QString path = QDir(home.path()).filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        setenv(name, QFile::encodeName(path).constData(), 1);
    }
    QCoreApplication application(argc, argv);
    const QString looksFolder = QDir(home.path()).filePath("looks");
    QDir().mkpath(looksFolder);
    QStringList looks, destinations;
    for (int i = 0; i < kLooks; ++i) {
        looks.append(writeLook(looksFolder, i));
        destinations.append(QDir(looksFolder).filePath(QStringLiteral("out_%1.zip").arg(i)));
    }
    // Collects the goals with &=, so a missed one does not keep the later ones from being measured
    // and printed.
    bool holds = true;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();

    QProcess mock;
    const int port = startMock(mock, home.path());
    if (port <= 0) {
        std::printf("the LUT service mock did not start\n");
        return 2;
    }
    // Points the creator at the mock. The mock reports its port only once it runs, so it has to be
    // started first.
    defaults.setString(QStringLiteral("127.0.0.1:%1").arg(port), KLCLUTServiceHostKey);
    const auto service = std::make_shared<KLCLUTCreator>();
    // An empty sleeper, because real pauses would be charged to the creator while the hand-written
    // loop has none.
    service->setSleeper([](std::chrono::microseconds) {});
    bool written = false;
    // Warm both roads once (the mock's first answers, the network stack).
    onWorker([&] { written = service->writeLUTsForLooks(looks.mid(0, 1), QStringLiteral("iridas"), destinations.mid(0, 1)); });
    const QString handOut = QDir(home.path()).filePath("hand");
    QDir().mkpath(handOut);
    handLoop(port, looks.mid(0, 1), handOut);
    double creatorBest = 1e9, handBest = 1e9;
    // The two sides take turns within each run, so a slow spell of the machine is less likely to
    // fall on one side alone. The best of three runs counts for each.
    for (int run = 0; run < 3; ++run) {
        creatorBest =
            std::min(creatorBest,
                     onWorker([&] { written = service->writeLUTsForLooks(looks, QStringLiteral("iridas"), destinations); }));
        QElapsedTimer clock;
        clock.start();
        // A failure on either side stops the program, as the time of a partial run would distort
        // the ratio.
        if (!handLoop(port, looks, handOut) || !written)
            return 2;
        handBest = std::min(handBest, double(clock.nsecsElapsed()) / 1e9);
    }
    std::printf("ten looks through the service %.3f s, the hand-written loop %.3f s\n", creatorBest, handBest);
    // If the hand-written loop takes 0.20 s, the creator may take up to 0.30 s.
    holds &= korvaneBenchGoal("ten looks through the loopback service / the same forty requests by hand",
                              creatorBest / handBest, "<=", 1.5, "x");
    // The mock is ended before the local measurements, so it takes no processor time from them.
    mock.terminate();
    mock.waitForFinished(5000);

    // The host setting is removed before the second creator is made, since that one is to work on
    // this computer and not through the mock.
    defaults.removeObjectForKey(KLCLUTServiceHostKey);
    const auto local = std::make_shared<KLCLUTCreator>();
    if (!local->isAvailable()) {
        std::printf("the ALEXA look filter is not installed: %s\n", qPrintable(local->unavailableReason()));
        return 2;
    }
    // The baseline: the bake alone on the same filter and parameters.
    const auto proxy = std::make_shared<KIDAlexaLookGradeProxy>();
    // These are the values writeLook stores, so the baseline bakes the same look that the creator
    // reads from its file.
    proxy->setSlope(KURGBTriple::tripleWithRed(1.1f, 1.0f, 0.9f));
    proxy->setOffset(KURGBTriple::tripleWithRed(0.01f, 0.0f, -0.01f));
    proxy->setPower(KURGBTriple::tripleWithRed(1.0f, 1.1f, 1.0f));
    proxy->setPrinterLights(KURGBTriple::tripleWithRed(0.0f, 0.0f, 0.0f));
    proxy->setSaturation(0.8f);
    const auto filter = proxy->filter();
    const QVariantMap parameters = proxy->filterParameters();
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it)
        filter->setValueForKey(it.value(), it.key());
    KXFilter2LUTController controller;
    controller.setFilter(filter);
    // One untimed bake first, so that costs of first use stay out of the baseline.
    controller.lutDataForSize(KLCLocalLUTMaker::kLatticeSize);
    const double bake = korvaneBenchFastest(5, [&] { controller.lutDataForSize(KLCLocalLUTMaker::kLatticeSize); });
    double one = 1e9;
    // Timed through onWorker, so one also contains the thread start and up to a tick of waiting,
    // which the bake alone does not.
    for (int run = 0; run < 5; ++run)
        one = std::min(
            one, onWorker([&] { written = local->writeLUTForLook(looks[0], QStringLiteral("iridas"), destinations[0]); }));
    if (!written)
        return 2;
    // Splits the work into stages for the printed line only; no goal depends on them. Each stage
    // uses the result of the one before: the text goes into the archive, and the archive is what
    // gets saved.
    QByteArray cube, archive;
    const double text = korvaneBenchFastest(3, [&] { cube = KLCLocalLUTMaker::cubeTextForLook(looks[0], nullptr); });
    const double zip = korvaneBenchFastest(3, [&] { archive = KLCLocalLUTMaker::zipWithEntry("Look.cube", cube, nullptr); });
    const double save = korvaneBenchFastest(3, [&] { klcWriteArchive(destinations[1], archive, nullptr); });
    std::printf("one look on this computer %.4f s, the bake alone %.4f s (of the look: read, bake and .cube text %.4f s, "
                "archive %.4f s, saved %.4f s)\n",
                one, bake, text, zip, save);
    // A bake of 0.100 s allows 0.130 s for the whole look, leaving 0.030 s for reading, text,
    // archive and saving.
    holds &= korvaneBenchGoal("one look made on this computer / the bake alone", one / bake, "<=", 1.3, "x");

    // Stall and total come from the same run, so their ratio is the share of that run in which the
    // event loop was held up longest. A run of 2 s allows a stall of 0.1 s.
    double stall = 0.0;
    const double ten =
        onWorker([&] { written = local->writeLUTsForLooks(looks, QStringLiteral("iridas"), destinations); }, &stall);
    std::printf("ten looks on this computer %.3f s, the main thread's longest stall %.4f s\n", ten, stall);
    holds &= korvaneBenchGoal("longest main-thread stall / the run of ten looks", stall / ten, "<=", 0.05, "x");
    return holds && written ? 0 : 1;
}
