/*
 * Test helpers make sample files and small movies, run a folder scan and record what the scanner
 * reports. kidScan connects a scanner to a KIDRecordingDelegate, starts it and pumps the Qt event
 * loop until the delegate counts a finish or an abort. The callbacks append placeholders to lists
 * that tests read afterwards, directly or filtered by device identifier. The movie helpers run
 * ffmpeg and ffprobe as child processes, so tests can call kidHaveFFmpeg first to learn whether
 * both are on the path.
 */
#include "inputdevice/tests/KIDCardTestSupport.h"

#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDInputDeviceManager.h"
#include "mediafiles/XBPlaceholder.h"
#include "platform/core/KPMainThread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

// Writes exactly size bytes: head first, then filler. With size 10 and a 4-byte head, 6 filler
// bytes follow; a head longer than size is cut. An existing file is replaced, and the whole
// content is built in memory first.
bool kidWriteFile(const QString& path, qint64 size, const QByteArray& head)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes = head.left(size);
    bytes.append(QByteArray(size - bytes.size(), '\x5a'));
    return file.write(bytes) == size;
}

bool kidHaveFFmpeg()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty();
}

bool kidMakeMovie(const QString& path, const QString& extraArguments)
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).path());
    // The generated source gives 25 frames per second for 0.4 seconds, so 10 frames by default.
    // The -y flag overwrites an existing file instead of prompting, which would stall the process.
    QStringList arguments = {QStringLiteral("-v"),
                             QStringLiteral("error"),
                             QStringLiteral("-y"),
                             QStringLiteral("-f"),
                             QStringLiteral("lavfi"),
                             QStringLiteral("-i"),
                             QStringLiteral("testsrc2=size=64x48:rate=25:duration=0.4")};
    // These come after the input and before the path, so ffmpeg applies them to the output.
    // Splitting at each space means no single argument can contain one, and quotes have no effect.
    if (!extraArguments.isEmpty())
        arguments += extraArguments.split(QLatin1Char(' '));
    arguments.append(path);
    QProcess process;
    process.start(ffmpeg, arguments);
    // A failed start or a run over 60 seconds makes the wait return false, so the exit code is
    // read only after a completed run.
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

// Returns the frame count and frame rate of the first video stream. The count comes from decoding
// the stream, not from the container header. A frame count of -1 means no count was obtained.
std::pair<qint64, double> kidProbeWithFFprobe(const QString& path)
{
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    if (ffprobe.isEmpty())
        return {-1, 0};
    QProcess process;
    process.start(ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                            QStringLiteral("v:0"), QStringLiteral("-count_frames"), QStringLiteral("-show_entries"),
                            QStringLiteral("stream=nb_read_frames,avg_frame_rate"), QStringLiteral("-of"),
                            QStringLiteral("default=noprint_wrappers=1"), path});
    if (!process.waitForFinished(60000))
        return {-1, 0};
    qint64 frames = -1;
    double rate = 0;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        // Both prefixes are 15 characters long, hence mid(15) in each branch.
        if (line.startsWith(QLatin1String("nb_read_frames=")))
            frames = line.mid(15).toLongLong();
        if (line.startsWith(QLatin1String("avg_frame_rate="))) {
            const QStringList parts = line.mid(15).split(QLatin1Char('/'));
            // The rate arrives as a fraction: 30000/1001 gives about 29.97. A zero denominator, as
            // in 0/0, leaves the rate at 0.
            if (parts.size() == 2 && parts[1].toDouble() != 0)
                rate = parts[0].toDouble() / parts[1].toDouble();
        }
    }
    return {frames, rate};
}

// Counts callbacks arriving off the main thread instead of stopping, so the test can check the
// total later. It carries its own semicolon and expands to a bare if, so use it as a separate
// statement.
#define KID_RECORD_THREAD                                                                                                   \
    if (!KPMainThread::isMainThread())                                                                                      \
        ++reportsOffMainThread;

void KIDRecordingDelegate::fileScannerWillScanFolderAtPath(KIDPlaceholderImportFileScanner*, const QString& path)
{
    KID_RECORD_THREAD
    folders.append(path);
}

void KIDRecordingDelegate::fileScannerDidFindClipPlaceholder(KIDPlaceholderImportFileScanner*,
                                                             const std::shared_ptr<XBClipPlaceholder>& p)
{
    KID_RECORD_THREAD
    clips.append(p);
}

void KIDRecordingDelegate::fileScannerDidFindResidualPlaceholder(KIDPlaceholderImportFileScanner*,
                                                                 const std::shared_ptr<XBFilePlaceholder>& p)
{
    KID_RECORD_THREAD
    residuals.append(p);
}

void KIDRecordingDelegate::fileScannerDidFindSidecarPlaceholder(KIDPlaceholderImportFileScanner*,
                                                                const std::shared_ptr<XBFilePlaceholder>& p)
{
    KID_RECORD_THREAD
    sidecars.append(p);
}

void KIDRecordingDelegate::fileScannerDidUpdateClipPlaceholder(KIDPlaceholderImportFileScanner*,
                                                               const std::shared_ptr<XBClipPlaceholder>& p)
{
    KID_RECORD_THREAD
    updatedClips.append(p);
}

void KIDRecordingDelegate::fileScannerDidFinish(KIDPlaceholderImportFileScanner*)
{
    KID_RECORD_THREAD
    ++finished;
}

void KIDRecordingDelegate::fileScannerDidAbort(KIDPlaceholderImportFileScanner*)
{
    KID_RECORD_THREAD
    ++aborted;
}

// Keeps the order of the input, and the result shares the recorded placeholders rather than
// copying them.
template <typename T> static QList<std::shared_ptr<T>> kidOf(const QList<std::shared_ptr<T>>& all, const QString& identifier)
{
    QList<std::shared_ptr<T>> out;
    for (const auto& p : all)
        if (p->belongsToInputDevice(identifier))
            out.append(p);
    return out;
}

QList<std::shared_ptr<XBClipPlaceholder>> KIDRecordingDelegate::clipsOf(const QString& identifier) const
{
    return kidOf(clips, identifier);
}

QList<std::shared_ptr<XBFilePlaceholder>> KIDRecordingDelegate::residualsOf(const QString& identifier) const
{
    return kidOf(residuals, identifier);
}

QList<std::shared_ptr<XBFilePlaceholder>> KIDRecordingDelegate::sidecarsOf(const QString& identifier) const
{
    return kidOf(sidecars, identifier);
}

// The condition is tested before the deadline, so one that already holds returns true without
// processing events, even with a zero timeout. Events must be pumped here because queued calls to
// this thread would otherwise not be delivered while it waits.
bool kidSpinUntil(const std::function<bool()>& condition, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// An empty identifier list selects the manager's devices plus the generic one, which is added
// separately. Named identifiers must be known to the manager, since each result is dereferenced
// directly. Pass a delegate with zero finished and aborted counts, or the wait ends at once.
void kidScan(KIDPlaceholderImportFileScanner& scanner, KIDRecordingDelegate& delegate, const QString& folder,
             const QStringList& identifiers)
{
    const auto manager = KIDInputDeviceManager::sharedManager();
    QList<KIDImportFileScannerItemRef> items;
    if (identifiers.isEmpty()) {
        for (const KIDInputDeviceRef& device : manager->allInputDevices())
            items.append(device->scannerItem());
        items.append(manager->genericInputDevice()->scannerItem());
    } else {
        for (const QString& identifier : identifiers)
            items.append(manager->inputDeviceForIdentifier(identifier)->scannerItem());
    }
    // Delegate, items and root folder are set before the start so that the scan has its inputs and
    // early reports are recorded.
    scanner.setDelegate(&delegate);
    scanner.setInputDeviceFileScannerItems(items);
    scanner.setRootFolder(folder);
    scanner.startScanning();
    // Either outcome ends the wait, as does the timeout, so callers read the two counts to tell
    // which happened.
    kidSpinUntil([&] { return delegate.finished + delegate.aborted > 0; });
}
