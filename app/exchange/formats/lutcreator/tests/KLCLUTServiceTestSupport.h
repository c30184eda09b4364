/*
 * Gives the LUT tests a service to talk to and a creator they can watch. KLCMockService runs the
 * Python mock as a child process, learns its port from the first line the mock prints and later
 * reads the mock's log file to tell what was asked of it, so start() comes before the other calls.
 * KLCRecordingCreator puts host and timeout into the shared user defaults, makes the creator and
 * replaces its sleeper with a recorder. Its calls run on a second thread while the main thread
 * handles events, because the step texts are expected on the main thread.
 */
#pragma once

// The loopback LUT service (tests/acceptance/lut_service_mock.py) for one test, the look files
// it is sent, and the creator run on a worker while the main thread turns its event loop.

#include "app/exchange/formats/lutcreator/KLCLUTCreator.h"
#include "grading/model/formats/look/KXAlexaLookXMLFile.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KorvaneTestWait.h"
#include "utilities/colour/KUTriple.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

class KLCMockService
{
public:
    ~KLCMockService()
    {
        // Asks the mock to end first and kills it after five seconds without an answer, so a stuck
        // mock can't outlive the test that started it.
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.terminate();
            if (!mProcess.waitForFinished(5000)) {
                mProcess.kill();
                mProcess.waitForFinished(5000);
            }
        }
    }

    static bool available(QString* why)
    {
        if (!QFile::exists(QStringLiteral(KORVANE_LUT_SERVICE_MOCK)) || !QFile::exists(QStringLiteral("/usr/bin/python3"))) {
            *why = QStringLiteral("the LUT service mock or /usr/bin/python3 is missing");
            return false;
        }
        return true;
    }

    // Starts the mock with the scenario; the port once it listens, else -1.
    int start(const QString& folder, const QString& scenario)
    {
        // Both paths are kept in members because requests() and fixtures() use them long after the
        // start. The log lies in the test's folder, so one test doesn't read the requests of
        // another.
        mLog = QDir(folder).filePath(QStringLiteral("mock-log.jsonl"));
        mFixtures = QDir(folder).filePath(QStringLiteral("mock-fixtures"));
        mProcess.setProgram(QStringLiteral("/usr/bin/python3"));
        mProcess.setArguments({QStringLiteral(KORVANE_LUT_SERVICE_MOCK), QStringLiteral("--log"), mLog,
                               QStringLiteral("--scenario"), scenario, QStringLiteral("--fixtures"), mFixtures,
                               QStringLiteral("--lifetime"), QStringLiteral("300")});
        // Standard error goes straight to the test's own error output, while standard output stays
        // readable here, where the port line is expected.
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start();
        if (!mProcess.waitForStarted(10000))
            return -1;
        QByteArray line;
        // One read may bring just part of the line, so the pieces are joined until the newline.
        // The loop also ends when nothing arrives for 20 seconds or the mock exits; the prefix
        // check below then turns the incomplete text into -1.
        while (!line.endsWith('\n') && mProcess.waitForReadyRead(20000))
            line += mProcess.readLine();
        if (!line.startsWith("PORT "))
            return -1;
        // From "PORT 5123\n" mid(5) leaves "5123\n", and trimming the newline gives 5123.
        mPort = line.mid(5).trimmed().toInt();
        return mPort;
    }
    int port() const { return mPort; }
    QString fixtures() const { return mFixtures; }

    // The requests the mock saw, in order.
    QList<QJsonObject> requests() const
    {
        QList<QJsonObject> list;
        QFile file(mLog);
        if (!file.open(QIODevice::ReadOnly))
            return list;
        // The log holds one JSON object per line. Its closing newline leaves an empty last piece
        // after the split, which would otherwise count as one more request.
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                list.append(QJsonDocument::fromJson(line).object());
        return list;
    }
    QStringList steps() const
    {
        QStringList list;
        // A request without a "step" adds an empty string, so the list stays as long as requests()
        // and the positions match.
        for (const QJsonObject& request : requests())
            list.append(request.value(QLatin1String("step")).toString());
        return list;
    }

private:
    QProcess mProcess;
    QString mLog;
    QString mFixtures;
    int mPort = -1;
};

// A look file in the folder: slope (1.1, 1, 0.9), offset (0.01, 0, -0.01), power (1, 1.1, 1),
// saturation 0.8, the printer lights given and the tone map given (none when empty).
inline QString klcWriteLook(const QString& folder, const QString& name, const float (&lights)[3] = {0, 0, 0},
                            const QByteArray& toneMap = QByteArray())
{
    auto look = std::make_shared<KXAlexaLookXMLFile>();
    look->init();
    look->setSaturation(0.8f);
    look->setPrinterLights(KURGBTriple::tripleWithRed(lights[0], lights[1], lights[2]));
    // Data and channel count are set together or not at all, so a look written without a tone map
    // differs from one that carries an identity map.
    if (!toneMap.isEmpty()) {
        look->setToneMapData(toneMap);
        look->setToneMapChannelCount(1);
    }
    look->setSlope(KURGBTriple::tripleWithRed(1.1f, 1.0f, 0.9f));
    look->setOffset(KURGBTriple::tripleWithRed(0.01f, 0.0f, -0.01f));
    look->setPower(KURGBTriple::tripleWithRed(1.0f, 1.1f, 1.0f));
    const QString path = QDir(folder).filePath(name);
    EXPECT_TRUE(look->writeToFile(path, true));
    return path;
}

// Every file under the folder, relative to it.
inline QStringList klcFilesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    // The directory iterator promises no order. Sorting lets tests compare two listings with a
    // plain equality.
    files.sort();
    return files;
}

// A creator for the host (empty: made on this computer) that records its pauses and step texts.
class KLCRecordingCreator
{
public:
    explicit KLCRecordingCreator(const QString& host, int timeoutSeconds = 60)
    {
        // The defaults are written before the creator is made, so they are in place whenever it
        // reads them.
        KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
        defaults.setString(host, KLCLUTServiceHostKey);
        defaults.setInteger(timeoutSeconds, KLCLUTServiceTimeoutKey);
        creator = std::make_shared<KLCLUTCreator>();
        // Notes the pause and returns at once, so retries and polling cost the test no time. The
        // lock is needed because the worker adds pauses while the main thread may call pauses().
        creator->setSleeper([this](std::chrono::microseconds pause) {
            std::lock_guard lock(mMutex);
            mPauses.append(pause);
        });
        // The list of texts has no lock; that holds because the handler runs on the main thread,
        // which the expectation checks.
        creator->setStepTextHandler([this](const QString& text) {
            EXPECT_TRUE(QThread::currentThread() == QCoreApplication::instance()->thread());
            stepTexts.append(text);
        });
    }
    // The defaults are shared by the whole process, so the host is taken out again before another
    // test makes its own creator.
    ~KLCRecordingCreator() { KPUserDefaults::standardUserDefaults().removeObjectForKey(KLCLUTServiceHostKey); }

    // Runs the call on a worker while this (main) thread turns its event loop, then lets the
    // texts the worker queued arrive.
    bool onWorker(const std::function<bool(KLCLUTCreator&)>& call)
    {
        // The result needs no atomic of its own: it is written before the flag is set and read
        // after join().
        std::atomic<bool> done{false};
        bool result = false;
        std::thread worker([&] {
            result = call(*creator);
            done = true;
        });
        EXPECT_TRUE(korvaneSpinUntil([&] { return done.load(); }, 120000));
        worker.join();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return result;
    }
    bool write(const QStringList& looks, const QStringList& destinations, const QString& format = QStringLiteral("iridas"))
    {
        return onWorker([&](KLCLUTCreator& c) { return c.writeLUTsForLooks(looks, format, destinations); });
    }
    QList<std::chrono::microseconds> pauses() const
    {
        std::lock_guard lock(mMutex);
        return mPauses;
    }

    // Its sleeper and step handler point back to this object, so a copy of the pointer must not be
    // run after the recorder is gone.
    std::shared_ptr<KLCLUTCreator> creator;
    QStringList stepTexts;

private:
    mutable std::mutex mMutex;
    QList<std::chrono::microseconds> mPauses;
};
