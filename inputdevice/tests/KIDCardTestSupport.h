#pragma once

#include "inputdevice/KIDPlaceholderImportFileScanner.h"

#include <QStringList>
#include <QTemporaryDir>
#include <memory>

class XBClipPlaceholder;
class XBFilePlaceholder;

// Writes a file of that many bytes (and its folders); false on failure.
bool kidWriteFile(const QString& path, qint64 size, const QByteArray& head = QByteArray());
// A movie made by ffmpeg from its test source; false when ffmpeg is missing or fails.
bool kidMakeMovie(const QString& path, const QString& extraArguments = QString());
bool kidHaveFFmpeg();
// ffprobe's frame count and rate of the first video stream ({-1, 0} without ffprobe).
std::pair<qint64, double> kidProbeWithFFprobe(const QString& path);

// Records what a scanner reports, on the main thread.
class KIDRecordingDelegate : public KIDPlaceholderImportFileScannerDelegate
{
public:
    void fileScannerWillScanFolderAtPath(KIDPlaceholderImportFileScanner*, const QString& path) override;
    void fileScannerDidFindClipPlaceholder(KIDPlaceholderImportFileScanner*,
                                           const std::shared_ptr<XBClipPlaceholder>& p) override;
    void fileScannerDidFindResidualPlaceholder(KIDPlaceholderImportFileScanner*,
                                               const std::shared_ptr<XBFilePlaceholder>& p) override;
    void fileScannerDidFindSidecarPlaceholder(KIDPlaceholderImportFileScanner*,
                                              const std::shared_ptr<XBFilePlaceholder>& p) override;
    void fileScannerDidUpdateClipPlaceholder(KIDPlaceholderImportFileScanner*,
                                             const std::shared_ptr<XBClipPlaceholder>& p) override;
    void fileScannerDidFinish(KIDPlaceholderImportFileScanner*) override;
    void fileScannerDidAbort(KIDPlaceholderImportFileScanner*) override;

    // Placeholders of one device.
    QList<std::shared_ptr<XBClipPlaceholder>> clipsOf(const QString& identifier) const;
    QList<std::shared_ptr<XBFilePlaceholder>> residualsOf(const QString& identifier) const;
    QList<std::shared_ptr<XBFilePlaceholder>> sidecarsOf(const QString& identifier) const;

    QStringList folders;
    QList<std::shared_ptr<XBClipPlaceholder>> clips;
    QList<std::shared_ptr<XBClipPlaceholder>> updatedClips;
    QList<std::shared_ptr<XBFilePlaceholder>> residuals;
    QList<std::shared_ptr<XBFilePlaceholder>> sidecars;
    int finished = 0;
    int aborted = 0;
    int reportsOffMainThread = 0;
};

// Scans the folder with the devices' layouts (all devices and the generic one when none are
// named) and runs the main event loop until the scan ends (at most 60 s).
void kidScan(KIDPlaceholderImportFileScanner& scanner, KIDRecordingDelegate& delegate, const QString& folder,
             const QStringList& identifiers = {});
// Runs the main event loop until the condition holds or the time is up.
bool kidSpinUntil(const std::function<bool()>& condition, int milliseconds = 60000);
