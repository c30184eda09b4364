// A stand-in for the metadata service in the clip tests: fixed replies per action, every request
// counted as one line "<action> <filePath>" in $XDG_RUNTIME_DIR/counting-service.log. While the
// file $XDG_RUNTIME_DIR/counting-service.crash exists it ends before answering (before answering
// one action while counting-service.crash-<action> exists); for a path whose name holds "empty"
// it answers empty dictionaries.
#include "platform/ipc/KPXPCConnection.h"

#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <cstdlib>
#include <mutex>

namespace {

// Keeps the log lines of overlapping requests apart, since a test counts requests by lines.
std::mutex gCountingServiceLogMutex;

// Counts the request first and only then decides whether to crash or answer, so a request that got
// no reply is in the log too. An action without a branch below gets an empty dictionary.
KPXPCObject countingServiceReply(const QString& action, const QString& path)
{
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    {
        // The block ends before the crash check on purpose: leaving it closes the file and so
        // writes the line out, which std::_Exit would not do, as it runs no destructors.
        std::lock_guard<std::mutex> lock(gCountingServiceLogMutex);
        QFile log(folder + QStringLiteral("/counting-service.log"));
        if (log.open(QIODevice::Append))
            log.write((action + QLatin1Char(' ') + path + QLatin1Char('\n')).toUtf8());
    }
    if (QFileInfo::exists(folder + QStringLiteral("/counting-service.crash")) ||
        QFileInfo::exists(folder + QStringLiteral("/counting-service.crash-") + action))
        std::_Exit(3);
    KPXPCObject reply = KPXPCObject::dictionary();
    // The search covers the whole path, so a folder named "empty" counts as well as a file name.
    if (path.contains(QLatin1String("empty")))
        return reply;
    if (action == QLatin1String("technicalMetadata")) {
        // The codec name differs from the one under auxiliaryMetadata, so a test can tell which
        // reply a value came from.
        reply.setValue("QTCodecName", KPXPCObject::string("Technical codec"));
        reply.setValue("QTCodec4Char", KPXPCObject::string("apch"));
        reply.setValue("QTWidth", KPXPCObject::int64(1920));
        reply.setValue("QTHeight", KPXPCObject::int64(1080));
        // 50 frames at 25 per second make a clip of two seconds.
        reply.setValue("QTDurationFrames", KPXPCObject::int64(50));
        reply.setValue("QTMediaFPS", KPXPCObject::real(25.0));
        reply.setValue("QTSourceTimecodeStart", KPXPCObject::string("01:00:00.00"));
        reply.setValue("QTSourceTimecodeDropFlag", KPXPCObject::string("nondrop"));
        reply.setValue("QTSourceTimecodeFramerate", KPXPCObject::real(25.0));
        reply.setValue("QTSourceReel", KPXPCObject::string("A001"));
        reply.setValue("QTCreateDate", KPXPCObject::date(1700000000));
    } else if (action == QLatin1String("auxiliaryMetadata")) {
        reply.setValue("QTCodecName", KPXPCObject::string("Auxiliary codec"));
        reply.setValue("com.apple.quicktime.album", KPXPCObject::string("Dailies"));
    } else if (action == QLatin1String("cineformInfoDictionary")) {
        reply.setValue("REEL", KPXPCObject::string("CF001"));
    } else if (action == QLatin1String("redInfoDictionary")) {
        reply.setValue("QTReferencedMovieFilePath", KPXPCObject::string("/cards/A001_C001.R3D"));
    }
    return reply;
}

} // namespace

int main()
{
    // A client that goes away before its reply is written must not end the service through the
    // signal; the write fails with an error instead.
    signal(SIGPIPE, SIG_IGN);
    KPXPCListener listener(QStringLiteral("com.korvane.KVMetaDataService"), [](const KPXPCObject& message) {
        return countingServiceReply(message.valueForKey(QStringLiteral("action")).stringValue(),
                                    message.valueForKey(QStringLiteral("filePath")).stringValue());
    });
    if (!listener.listen())
        return 0;
    listener.setIdleTimeout(10000);
    listener.run();
    return 0;
}
