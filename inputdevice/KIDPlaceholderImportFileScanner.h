#pragma once

#include "inputdevice/KIDImportFileScannerItem.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class KDModelManager;
class KIDInputDevice;
class KIDPlaceholderImportFileScanner;
class KPPredicate;
class XBClipPlaceholder;
class XBFilePlaceholder;

// Hears a scan, always on the main thread: the folders entered, the placeholders found, then
// exactly one of the two endings.
class KIDPlaceholderImportFileScannerDelegate
{
public:
    virtual ~KIDPlaceholderImportFileScannerDelegate() = default;
    virtual void fileScannerWillScanFolderAtPath(KIDPlaceholderImportFileScanner*, const QString&) {}
    virtual void fileScannerDidFindClipPlaceholder(KIDPlaceholderImportFileScanner*, const std::shared_ptr<XBClipPlaceholder>&)
    {
    }
    virtual void fileScannerDidFindResidualPlaceholder(KIDPlaceholderImportFileScanner*,
                                                       const std::shared_ptr<XBFilePlaceholder>&)
    {
    }
    virtual void fileScannerDidFindSidecarPlaceholder(KIDPlaceholderImportFileScanner*,
                                                      const std::shared_ptr<XBFilePlaceholder>&)
    {
    }
    // A clip reported before whose children changed.
    virtual void fileScannerDidUpdateClipPlaceholder(KIDPlaceholderImportFileScanner*,
                                                     const std::shared_ptr<XBClipPlaceholder>&)
    {
    }
    virtual void fileScannerDidFinish(KIDPlaceholderImportFileScanner*) {}
    virtual void fileScannerDidAbort(KIDPlaceholderImportFileScanner*) {}
};

// Walks a folder once on a worker thread and hands every file to each scanner item (one per
// input device): every device reports the whole folder, each file as its clip, sidecar or
// residual. Reports reach the delegate on the main thread, whose event loop must run. The walk
// stays inside the root folder: links that lead out of it are not followed, a folder reached
// twice (a link loop) is walked once, and an unreadable folder counts as ignored.
class KIDPlaceholderImportFileScanner : public KPObject
{
    KP_OBJECT(KIDPlaceholderImportFileScanner)
public:
    KIDPlaceholderImportFileScanner();
    ~KIDPlaceholderImportFileScanner() override;

    // Evaluated against each file's or folder's absolute path. Ignored entries are left out;
    // files that the single predicate accepts are never grouped into numbered runs, files the
    // sequence predicate accepts are (without one: numbered image files).
    void setIgnorePredicate(const std::shared_ptr<const KPPredicate>& predicate);
    void setSinglePredicate(const std::shared_ptr<const KPPredicate>& predicate);
    void setSequencePredicate(const std::shared_ptr<const KPPredicate>& predicate);
    // The delegate must outlive the scan or clear itself first. The scanner reports only while
    // it is owned by a shared pointer.
    void setDelegate(KIDPlaceholderImportFileScannerDelegate* delegate);
    KIDPlaceholderImportFileScannerDelegate* delegate() const
    {
        std::lock_guard lock(mMutex);
        return mDelegate;
    }
    virtual void setInputDeviceFileScannerItems(const QList<KIDImportFileScannerItemRef>& items);
    QList<KIDImportFileScannerItemRef> inputDeviceFileScannerItems() const;
    virtual void setRootFolder(const QString& folder);
    QString rootFolder() const;
    // The library that duplicates are looked up in; without one, the extension registry's
    // manager of the role "com.korvane.data.modelManager" (none: every probability is 0). Set
    // by tests and by programs that hold their library themselves.
    void setModelManager(KDModelManager* manager);

    // Returns at once; a running scan is stopped first. The scan operations are virtual so that
    // a test can script a scanner's reports.
    virtual void startScanning();
    // Ends a running scan with fileScannerDidAbort; nothing when idle.
    virtual void stopScanning();
    void abortScanning() { stopScanning(); }
    virtual bool scanning() const { return mScanning.load(); }
    // A stop was asked for and its abort report is still to come.
    virtual bool isAborting() const { return mScanning.load() && mStopRequested.load(); }
    // Forgets the placeholders of earlier scans (the sidecar and clip links between folders).
    virtual void clearPlaceholderCaches();
    // The device (never the generic one) with the most clip placeholders of the last scan;
    // ties go to the earlier scanner item. Null when no such device found a clip.
    virtual std::shared_ptr<KIDInputDevice> getMostCommonInputDevice() const;
    QString mostCommonInputDeviceIdentifier() const;
    virtual QStringList ignoredFolders() const;
    virtual QStringList ignoredFiles() const;
    // Why an ignored folder or file of the last scan was left out, by path, where it was not
    // the ignore predicate: "cannot be read: …", "cannot be entered: …", a link leading outside.
    virtual QHash<QString, QString> ignoredReasons() const;
    // Clip placeholders per device identifier of the last scan.
    int clipPlaceholderCountForIdentifier(const QString& identifier) const;

    // The placeholders of earlier scans that later folders may still link to.
    struct State;

private:
    void run(std::shared_ptr<State> state, quint64 generation);
    void joinWorker();

    mutable std::mutex mMutex;
    std::shared_ptr<const KPPredicate> mIgnorePredicate;
    std::shared_ptr<const KPPredicate> mSinglePredicate;
    std::shared_ptr<const KPPredicate> mSequencePredicate;
    KIDPlaceholderImportFileScannerDelegate* mDelegate = nullptr;
    KDModelManager* mModelManager = nullptr;
    QList<KIDImportFileScannerItemRef> mItems;
    QString mRootFolder;
    QStringList mIgnoredFolders;
    QStringList mIgnoredFiles;
    QHash<QString, QString> mIgnoredReasons;
    QList<QPair<QString, int>> mClipCounts;
    std::shared_ptr<State> mState;

    std::thread mWorker;
    std::atomic<bool> mScanning{false};
    std::atomic<bool> mStopRequested{false};
    std::atomic<quint64> mGeneration{0};
};
using KIDPlaceholderImportFileScannerRef = std::shared_ptr<KIDPlaceholderImportFileScanner>;
