/*
 * Talks to the Compressor command line: it reads the cluster listing, prepares names and arguments
 * for a job, and runs a program while collecting its output. The functions share no state and can
 * be used separately. run() reports its outcome in a RunResult instead of raising, so callers look
 * at launched and timedOut before they rely on the status.
 */
#include "app/exchange/formats/KXCompressorCommandLine.h"

#include "platform/ipc/KPTask.h"

#include <QElapsedTimer>
#include <QSet>
#include <csignal>
#include <poll.h>

namespace KXCompressorCommandLine {

QList<QVariantMap> clustersFromListing(const QByteArray& output)
{
    // Each marker starts with the quote that closes the preceding attribute, so the pieces come
    // out without quotes. The line `<cluster name="A" address="x" kind="k">` splits at the address
    // marker, then yields "A" from the left half and "x" from the right. A marker that is absent
    // or repeated doesn't give two pieces, and the line is skipped.
    static const QString addressMarker = QStringLiteral("\" address=\"");
    static const QString nameMarker = QStringLiteral("<cluster name=\"");
    static const QString kindMarker = QStringLiteral("\" kind=\"");
    QList<QVariantMap> clusters;
    QSet<QString> addresses;
    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList halves = line.split(addressMarker);
        if (halves.size() != 2)
            continue;
        const QStringList names = halves.at(0).split(nameMarker);
        if (names.size() != 2)
            continue;
        const QStringList addressAndKind = halves.at(1).split(kindMarker);
        if (addressAndKind.size() != 2)
            continue;
        const QString address = addressAndKind.at(0);
        if (addresses.contains(address))
            continue;
        addresses.insert(address);
        clusters.append({{QStringLiteral("clusterName"), names.at(1)}, {QStringLiteral("clusterAddress"), address}});
    }
    return clusters;
}

QString priorityForIndex(qint64 index)
{
    switch (index) {
    case 1:
        return QStringLiteral("medium");
    case 2:
        return QStringLiteral("low");
    default:
        return QStringLiteral("high");
    }
}

namespace {
QString kxSafeComponent(QString name)
{
    for (QChar& c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char(':') || c == QChar(0))
            c = QLatin1Char('_');
    return name;
}
} // namespace

QString outputFileName(const QString& clipName, const QString& presetName, const QString& extension)
{
    // The three-argument arg() substitutes in a single pass, so a "%1" inside a clip name stays as
    // it is; chained calls would replace it. Clip "A/1", preset "Proxy" and extension "mov" give
    // "A_1_Proxy.mov".
    QString name =
        QStringLiteral("%1_%2.%3").arg(kxSafeComponent(clipName), kxSafeComponent(presetName), kxSafeComponent(extension));
    // A name of dots alone would name the folder or its parent.
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        name.fill(QLatin1Char('_'));
    return name;
}

QStringList jobArguments(const QString& source, const QString& presetPath, const QString& outputPath,
                         const QString& batchName, const QString& clusterAddress, const QString& priority)
{
    return {QStringLiteral("-jobpath"),         source,
            QStringLiteral("-settingpath"),     presetPath,
            QStringLiteral("-destinationpath"), outputPath,
            QStringLiteral("-batchname"),       batchName,
            QStringLiteral("-clusterid"),       clusterAddress,
            QStringLiteral("-priority"),        priority,
            QStringLiteral("-timeout"),         QStringLiteral("1")};
}

QString RunResult::lastOutputLine() const
{
    // Splitting the bytes before decoding is sound because a line feed byte never occurs inside a
    // multi-byte UTF-8 character. Output with no text at all gives a null string.
    const QList<QByteArray> lines = output.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QString line = QString::fromUtf8(*it).trimmed();
        if (!line.isEmpty())
            return line;
    }
    return QString();
}

RunResult run(const QString& program, const QStringList& arguments, double timeoutSeconds)
{
    RunResult result;
    KPTask task(program, arguments);
    // With both streams joined there is one descriptor to poll, and the child can't stall on a
    // full error pipe that nobody reads.
    task.setMergesStandardError(true);
    KPError error;
    if (!task.launch(&error)) {
        result.launchError = error.localizedDescription();
        return result;
    }
    result.launched = true;
    QElapsedTimer clock;
    clock.start();
    const qint64 limitMs = timeoutSeconds < 0 ? -1 : qint64(timeoutSeconds * 1000.0);
    // Read until the output ends (or the time is up), then reap.
    while (task.outputDescriptor() >= 0) {
        // Computed anew on each pass, so the limit covers the whole run and not each wait. A limit
        // of 0 times out on the first pass.
        int waitMs = -1;
        if (limitMs >= 0) {
            waitMs = int(limitMs - clock.elapsed());
            if (waitMs <= 0) {
                result.timedOut = true;
                break;
            }
        }
        // The result of poll isn't looked at: after data, a hang-up, an interruption or an expired
        // wait, the loop reads what is there and its head decides whether to go on.
        pollfd descriptor{task.outputDescriptor(), POLLIN, 0};
        ::poll(&descriptor, 1, waitMs);
        while (task.readAvailable(&result.output) > 0) {
        }
    }
    // A child can close its output and keep running, so the exit gets what is left of the time:
    // with a limit of 5000 ms and output ending at 3000, it has 2000.
    if (!result.timedOut && limitMs >= 0) {
        const int rest = int(qMax<qint64>(0, limitMs - clock.elapsed()));
        if (!task.waitUntilExit(rest))
            result.timedOut = true;
    }
    if (result.timedOut) {
        // SIGKILL can't be caught, so the wait without a limit that follows comes to an end. That
        // wait also reaps the child, which would otherwise stay behind as a zombie.
        task.sendSignal(SIGKILL);
        result.status = task.waitUntilExit();
        return result;
    }
    result.status = task.waitUntilExit();
    return result;
}

} // namespace KXCompressorCommandLine
