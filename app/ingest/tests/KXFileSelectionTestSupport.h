/*
 * Gives the file selection tests a scanner driven by hand, builders for the rows it reports, and a
 * reader of a usage counter. A test fills the scanner's public fields, lets the code under test
 * start it, then calls the report methods, which pass straight on to the delegate. A scan ends
 * through finish() or, after a stop, through deliverAbort(). Between the stop and that report the
 * scanner still counts as running, so a test can look at the state in between.
 */
#pragma once

#include "app/ingest/KXMediaFileSelectionWizardStep.h"
#include "inputdevice/KIDInputDevice.h"
#include "inputdevice/KIDPlaceholderImportFileScanner.h"
#include "logging/KLUsageLogger.h"
#include "mediafiles/XBClip.h"
#include "mediafiles/XBFile.h"
#include "mediafiles/XBPlaceholder.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"

#include <QStringList>
#include <memory>

// A scanner of the tests: it counts starts, stops and cache clears, and reports only when the
// test tells it to, on the calling (main) thread. A stop is delivered as the abort report by
// deliverAbort(), as the real scanner's worker would deliver it later.
class KXScriptedFileScanner : public KIDPlaceholderImportFileScanner
{
public:
    int starts = 0;
    int stops = 0;
    int clears = 0;
    QList<KIDImportFileScannerItemRef> items;
    QString root;
    KIDInputDeviceRef mostCommon;
    QStringList folders;
    QStringList files;
    QHash<QString, QString> reasons;

    void setInputDeviceFileScannerItems(const QList<KIDImportFileScannerItemRef>& newItems) override { items = newItems; }
    void setRootFolder(const QString& folder) override { root = folder; }
    void startScanning() override
    {
        ++starts;
        mRunning = true;
        mStopping = false;
    }
    void stopScanning() override
    {
        // A stop without a running scan is not counted; a second stop before the abort report is.
        if (!mRunning)
            return;
        ++stops;
        // mRunning stays true, so scanning() and isAborting() both hold until the end of the scan
        // is reported.
        mStopping = true;
    }
    bool scanning() const override { return mRunning; }
    bool isAborting() const override { return mRunning && mStopping; }
    void clearPlaceholderCaches() override { ++clears; }
    KIDInputDeviceRef getMostCommonInputDevice() const override { return mostCommon; }
    QStringList ignoredFolders() const override { return folders; }
    QStringList ignoredFiles() const override { return files; }
    QHash<QString, QString> ignoredReasons() const override { return reasons; }

    // The report methods use delegate() unchecked, so a delegate must be set first. They don't
    // look at mRunning either, which lets a test deliver rows after a stop.
    void enterFolder(const QString& path) { delegate()->fileScannerWillScanFolderAtPath(this, path); }
    void reportClip(const std::shared_ptr<XBClipPlaceholder>& row)
    {
        delegate()->fileScannerDidFindClipPlaceholder(this, row);
    }
    void reportUpdate(const std::shared_ptr<XBClipPlaceholder>& row)
    {
        delegate()->fileScannerDidUpdateClipPlaceholder(this, row);
    }
    void reportResidual(const std::shared_ptr<XBFilePlaceholder>& row)
    {
        delegate()->fileScannerDidFindResidualPlaceholder(this, row);
    }
    void reportSidecar(const std::shared_ptr<XBFilePlaceholder>& row)
    {
        delegate()->fileScannerDidFindSidecarPlaceholder(this, row);
    }
    void finish()
    {
        // Cleared before the call, so a delegate that asks scanning() or starts the next scan
        // inside the callback finds an idle scanner. mStopping may stay set: isAborting() also
        // needs mRunning, and startScanning() resets it.
        mRunning = false;
        delegate()->fileScannerDidFinish(this);
    }
    // The abort report of a stop; nothing when none was asked for.
    bool deliverAbort()
    {
        if (!isAborting())
            return false;
        // Both flags fall before the report; clearing them afterwards would wipe out a scan the
        // delegate starts from the callback.
        mRunning = false;
        mStopping = false;
        delegate()->fileScannerDidAbort(this);
        return true;
    }

private:
    bool mRunning = false;
    bool mStopping = false;
};

// Rows as the scanner makes them, found by the device with the identifier.
inline std::shared_ptr<XBClipPlaceholder> kxSelectionClipRow(const QString& device, const QString& path,
                                                             bool withMedia = true, float duplicateProbability = 0)
{
    auto row = std::make_shared<XBClipPlaceholder>();
    if (withMedia)
        row->setRepresentedObject(kpObjectValue(XBFile::fileWithPath<XBClip>(path)));
    row->setPath(path);
    // The part after the last slash: "/card/A/clip.mov" gives "clip.mov".
    row->setRelativePath(path.section(QLatin1Char('/'), -1));
    row->setInputDeviceIdentifier(device);
    row->setDuplicateProbability(duplicateProbability);
    return row;
}

inline std::shared_ptr<XBFilePlaceholder> kxSelectionFileRow(const QString& device, const QString& path,
                                                             bool sidecar = false, float duplicateProbability = 0)
{
    auto row = std::make_shared<XBFilePlaceholder>();
    if (sidecar)
        row->setRepresentedObject(kpObjectValue(XBFile::fileWithPath<XBSidecarFile>(path)));
    else
        row->setRepresentedObject(kpObjectValue(XBFile::fileWithPath<XBFile>(path)));
    row->setPath(path);
    row->setRelativePath(path.section(QLatin1Char('/'), -1));
    row->setInputDeviceIdentifier(device);
    row->setDuplicateProbability(duplicateProbability);
    return row;
}

// How often the usage key was counted.
inline qint64 kxUsageCount(const QString& key)
{
    // Stored keys are matched by their ending, with the dot included: for "start", "x.start"
    // counts but "x.restart" does not. The first match in key order wins, and no match gives 0.
    const QVariantMap info = KPUserDefaults::standardUserDefaults().dictionaryForKey(QStringLiteral("AnonymousUsageInfo"));
    for (auto it = info.cbegin(); it != info.cend(); ++it)
        if (it.key().endsWith(QLatin1Char('.') + key))
            return it.value().toLongLong();
    return 0;
}
