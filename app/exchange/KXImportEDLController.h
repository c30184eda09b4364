#pragma once

#include "app/exchange/formats/KXEDL.h"
#include "app/exchange/formats/KXEDLPanelMatching.h"
#include "app/shell/KXNIBController.h"
#include "platform/core/KPNotificationCenter.h"

#include <QColor>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class KXSelectionController;
class QLabel;
class QPushButton;
class QTableWidget;
class QWidget;

// The library-wide EDL panel ("EDLImportPanel"): one EDL's video events matched against every
// video clip of the library on a worker thread, and a bin of one version per uniquely matched
// event, widened by handles. A pass reads the clips once into a snapshot in a background context
// of its own and matches there; only the results and the bin go through the main thread. A
// change of a matching setting stops the running pass and starts a new one, which waits for the
// old one's end; one pass runs at a time.
class KXImportEDLController : public KXNIBController
{
    KP_OBJECT(KXImportEDLController)
public:
    // One listed event and its result.
    struct Row
    {
        QVariantMap block;
        std::optional<qint64> inPoint, outPoint;
        qint64 numberFoundClips = -1;
        QList<KXEDLClipSnapshot> clips;
        QString indicator;
    };

    explicit KXImportEDLController(std::shared_ptr<KXSelectionController> selection = nullptr);
    ~KXImportEDLController() override;
    QString nibName() const override { return QStringLiteral("EDLImportPanel"); }
    void initialize() override;

    // Asks for an EDL (while no pass runs) and opens the panel for it.
    void importEDL(QObject* sender = nullptr);
    // Reads the EDL, shows the panel and starts the first pass; false (after the alert) for a
    // file without events and title.
    bool openEDLPanelForPath(const QString& path);
    void createBin(QObject* sender = nullptr);
    void cancelEDLImport(QObject* sender = nullptr);
    // Starts a pass (stopping a running one); the result arrives on the main thread.
    void startPass();
    // The main loop turns until no pass runs (tests).
    bool waitForPasses(int milliseconds = 30000);
    void defaultsDidChange();

    QList<Row> rows() const { return mRows; }
    QString resultText() const { return mResultText; }
    QColor resultColor() const { return mResultColor; }
    bool edlNeedsCustomFps() const { return mEdlNeedsCustomFps; }
    QString theNewBinName() const { return mNewBinName; }
    void setTheNewBinName(const QString& name) { mNewBinName = name; }
    KXEDLRef edl() const { return mEDL; }
    int passesStarted() const { return mPassesStarted; }
    int passesRunningAtOnceMaximum() const { return mMaxRunning.load(); }
    QWidget* panel() const { return mPanel; }

    // Outlets.
    void setOutlets(QWidget* panel, QTableWidget* table, QLabel* title, QLabel* subTitle, QLabel* fps, QLabel* status,
                    QLabel* result, QWidget* resultBox, QPushButton* create);

private:
    KXEDLRate rate() const;
    // The pass's matches with, per row, the clips it found.
    void applyResults(quint64 generation, const QList<KXEDLPanelMatch>& matches, const QList<QList<KXEDLClipSnapshot>>& found);
    void updateResultText();
    void clearResultText();
    void reloadTable();
    void closePanel();
    KXSelectionController& selection() const;

    std::shared_ptr<KXSelectionController> mSelection;
    KXEDLRef mEDL;
    QList<Row> mRows;
    bool mLoaded = false;
    bool mEdlNeedsCustomFps = false;
    QString mNewBinName;
    QString mResultText;
    QColor mResultColor;
    KXEDLPanelSettings mSettings;
    KPNotificationCenter::Token mDefaultsObserver = 0;
    int mPassesStarted = 0;

    // The passes: the generation names the pass that may run; a pass of an older one stops.
    std::atomic<quint64> mGeneration{0};
    std::mutex mPassMutex;
    std::condition_variable mPassEnded;
    int mRunning = 0;
    std::atomic<int> mMaxRunning{0};
    std::atomic<int> mOutstanding{0};
    std::vector<std::thread> mWorkers;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);

    QPointer<QWidget> mPanel;
    QPointer<QTableWidget> mTable;
    QPointer<QLabel> mTitle, mSubTitle, mFps, mStatus, mResult;
    QPointer<QWidget> mResultBox;
    QPointer<QPushButton> mCreate;
};
