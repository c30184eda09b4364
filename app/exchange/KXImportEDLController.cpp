/*
 * Matches the events of an EDL with the library's clips and makes a bin with versions for the
 * events that found exactly one clip. openEDLPanelForPath loads the file into mRows and starts a
 * pass; startPass reads and matches on a worker thread, applyResults brings the outcome back to
 * the main thread, and createBin turns the rows into versions. mGeneration ties these together:
 * each pass takes a new number, and results that carry an older one are dropped. A change of the
 * matching settings starts another pass while an EDL is loaded. The rows and widgets stay on the
 * main thread; workers get copies.
 */
#include "app/exchange/KXImportEDLController.h"

#include "app/browser/KXFolderCreationNotification.h"
#include "datastore/KDManagedObjectContext.h"
#include "jobs/common/KXJobsModelAccess.h"
#include "logging/KULogger.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXTimecodeRange.h"
#include "model/KXUserInfo.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPLayouts.h"
#include "platform/ui/KPPresenter.h"
#include "platform/ui/KPUserDefaultsController.h"
#include "shared/library/KXSelectionController.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QUuid>
#include <QVBoxLayout>

KP_REGISTER_CLASS(KXImportEDLController, KXNIBController);

namespace {
// The result box's colours: green when every event has one clip, orange when some have none or
// several, red when no event has exactly one, and the pale one while there is no result.
const QColor kxGreen = QColor::fromRgbF(0.579f, 0.961f, 0.465f, 1.0f);
const QColor kxOrange = QColor::fromRgbF(0.961f, 0.688f, 0.263f, 1.0f);
const QColor kxRed = QColor::fromRgbF(0.96f, 0.412f, 0.363f, 1.0f);
const QColor kxCleared = QColor::fromRgbF(0.934f, 0.961f, 0.961f, 1.0f);

// The position in this list is what gets stored under "edlFpsIndex", so the order must not change:
// the eleven titles have the indexes 0 to 10, and "29.97" is 3.
const char* const kxPanelFpsTitles[] = {"23.976", "24", "25",          "29.97",      "30",        "50",
                                        "59.94",  "60", "23.976 drop", "29.97 drop", "59.94 drop"};

// Builds the window in code and passes its widgets to the controller through setOutlets. An owner
// of another class gets null. The panel has no parent widget; the controller deletes it in its
// destructor.
QWidget* kxBuildEDLImportPanel(KPResponder& owner)
{
    auto* controller = dynamic_cast<KXImportEDLController*>(&owner);
    if (!controller)
        return nullptr;
    auto* panel = new QWidget(nullptr, Qt::Window);
    panel->setObjectName(QStringLiteral("EDLImportPanel"));
    panel->setWindowTitle(QStringLiteral("EDL Across the Library"));
    panel->resize(900, 560);
    auto* layout = new QVBoxLayout(panel);
    auto* title = new QLabel(panel);
    title->setObjectName(QStringLiteral("oEDLTitle"));
    auto* subTitle = new QLabel(panel);
    subTitle->setObjectName(QStringLiteral("oEDLSubTitle"));
    auto* fps = new QLabel(panel);
    fps->setObjectName(QStringLiteral("oOriginalFps"));
    layout->addWidget(title);
    layout->addWidget(subTitle);
    layout->addWidget(fps);
    auto* options = new QHBoxLayout;
    options->addWidget(kpUserDefaultsCheckBox(QStringLiteral("Timecode"), QStringLiteral("matchTimecode"), panel));
    options->addWidget(kpUserDefaultsCheckBox(QStringLiteral("Clip name"), QStringLiteral("matchClipname"), panel));
    options->addWidget(kpUserDefaultsCheckBox(QStringLiteral("Reel name"), QStringLiteral("matchReelname"), panel));
    options->addWidget(
        kpUserDefaultsCheckBox(QStringLiteral("Out point inclusive"), QStringLiteral("outPointInclusive"), panel));
    options->addWidget(kpUserDefaultsCheckBox(QStringLiteral("Strip extension"), QStringLiteral("stripFileExtension"), panel));
    options->addWidget(kpUserDefaultsCheckBox(QStringLiteral("Add handles"), QStringLiteral("addHandles"), panel));
    auto* handles = new QSpinBox(panel);
    handles->setObjectName(QStringLiteral("handlesFrames"));
    handles->setAccessibleName(QStringLiteral("Handle frames"));
    handles->setRange(0, 100000);
    // Set before the signal is connected, so showing the stored number does not write it back, not
    // even when the range of 0 to 100000 has clipped it.
    handles->setValue(int(KPUserDefaults::standardUserDefaults().integerForKey(QStringLiteral("handlesFrames"))));
    // The value goes to the user defaults, not to the controller, which hears of it through the
    // observer added in initialize.
    QObject::connect(handles, &QSpinBox::valueChanged, handles, [](int value) {
        KPUserDefaults::standardUserDefaults().setInteger(value, QStringLiteral("handlesFrames"));
    });
    options->addWidget(handles);
    auto* rates = new QComboBox(panel);
    rates->setObjectName(QStringLiteral("edlFpsIndex"));
    rates->setAccessibleName(QStringLiteral("EDL frame rate"));
    for (const char* rate : kxPanelFpsTitles)
        rates->addItem(QString::fromLatin1(rate));
    const qint64 index = KPUserDefaults::standardUserDefaults().integerForKey(QStringLiteral("edlFpsIndex"));
    // An index outside 0 to 10 shows the first title. The stored value is left as it is, since the
    // signal is connected only afterwards.
    rates->setCurrentIndex(index >= 0 && index <= 10 ? int(index) : 0);
    QObject::connect(rates, &QComboBox::currentIndexChanged, rates, [](int value) {
        KPUserDefaults::standardUserDefaults().setInteger(value, QStringLiteral("edlFpsIndex"));
    });
    options->addWidget(rates);
    options->addStretch(1);
    layout->addLayout(options);
    // The eight columns must agree in number and order with the cells that reloadTable writes.
    auto* table = new QTableWidget(0, 8, panel);
    table->setObjectName(QStringLiteral("oEDLTable"));
    table->setHorizontalHeaderLabels({QStringLiteral(""), QStringLiteral("Event"), QStringLiteral("Reel"),
                                      QStringLiteral("Clip Name"), QStringLiteral("In"), QStringLiteral("Out"),
                                      QStringLiteral("Library Clip"), QStringLiteral("Handles")});
    table->horizontalHeader()->setStretchLastSection(true);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(table, 1);
    auto* status = new QLabel(panel);
    status->setObjectName(QStringLiteral("oImportStatusText"));
    layout->addWidget(status);
    auto* box = new QWidget(panel);
    box->setObjectName(QStringLiteral("oResultBox"));
    // A plain child widget does not paint its palette's window colour by itself; without this the
    // result colours would not be seen.
    box->setAutoFillBackground(true);
    auto* boxLayout = new QHBoxLayout(box);
    auto* result = new QLabel(box);
    result->setObjectName(QStringLiteral("oResultText"));
    boxLayout->addWidget(result, 1);
    layout->addWidget(box);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), panel);
    auto* create = new QPushButton(QStringLiteral("Create Bin"), panel);
    create->setObjectName(QStringLiteral("oCreateButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(create);
    layout->addLayout(buttons);
    // The raw pointer holds because the controller deletes the panel in its destructor, and the
    // connections go with the panel.
    QObject::connect(cancel, &QPushButton::clicked, panel, [controller] { controller->cancelEDLImport(); });
    QObject::connect(create, &QPushButton::clicked, panel, [controller] { controller->createBin(); });
    controller->setOutlets(panel, table, title, subTitle, fps, status, result, box, create);
    return panel;
}

const KPLayoutRegistration kKXEDLImportPanelLayout("EDLImportPanel", kxBuildEDLImportPanel);

// "?" stands for a frame that is not known: no pass has filled it in yet, or the event's timecode
// gave none.
QString kxFramesText(const std::optional<qint64>& frames)
{
    return frames ? QString::number(*frames) : QStringLiteral("?");
}
} // namespace

KXImportEDLController::KXImportEDLController(std::shared_ptr<KXSelectionController> selection)
    : mSelection(std::move(selection))
{
    // Before the layout is built: its controls show the stored settings.
    KXEDLPanelSettings::initUserDefaults();
}

KXImportEDLController::~KXImportEDLController()
{
    // The workers use this controller's members, so they are joined before any member goes.
    // Raising the generation first makes a running pass stale and lets those still waiting skip
    // the library read, which shortens the join.
    ++mGeneration;
    *mAlive = false;
    for (std::thread& worker : mWorkers)
        if (worker.joinable())
            worker.join();
    if (mDefaultsObserver)
        KPNotificationCenter::defaultCenter().removeObserver(mDefaultsObserver);
    // mPanel turns null by itself if the window was destroyed earlier, and deleting null does
    // nothing.
    delete mPanel.data();
}

KXSelectionController& KXImportEDLController::selection() const
{
    return mSelection ? *mSelection : *KXSelectionController::sharedController();
}

void KXImportEDLController::setOutlets(QWidget* panel, QTableWidget* table, QLabel* title, QLabel* subTitle, QLabel* fps,
                                       QLabel* status, QLabel* result, QWidget* resultBox, QPushButton* create)
{
    mPanel = panel;
    mTable = table;
    mTitle = title;
    mSubTitle = subTitle;
    mFps = fps;
    mStatus = status;
    mResult = result;
    mResultBox = resultBox;
    mCreate = create;
}

// Reads the settings before observing, so that the first change is compared with the real state.
// The weak pointer makes a notification that arrives after the controller's end do nothing.
void KXImportEDLController::initialize()
{
    mSettings = KXEDLPanelSettings::fromUserDefaults();
    std::weak_ptr<bool> alive = mAlive;
    mDefaultsObserver = KPNotificationCenter::defaultCenter().addObserver(
        KPUserDefaultsDidChangeNotification, &KPUserDefaults::standardUserDefaults(),
        [this, alive](const KPNotification&) {
            if (alive.lock())
                defaultsDidChange();
        },
        this);
}

void KXImportEDLController::defaultsDidChange()
{
    const KXEDLPanelSettings now = KXEDLPanelSettings::fromUserDefaults();
    const bool rematch = !now.sameMatching(mSettings);
    // Replaced even when no new pass is needed, because createBin takes the handles from here.
    mSettings = now;
    // Handles change only what the bin will get.
    if (rematch && mLoaded)
        startPass();
}

// The EDL's own rate counts when it states one, else the rate chosen in the panel. An index that
// stands for no rate is logged, and the EDL's values, or a default rate without an EDL, are used.
KXEDLRate KXImportEDLController::rate() const
{
    if (mEDL && !mEdlNeedsCustomFps)
        return {mEDL->fps(), mEDL->drop()};
    if (const std::optional<KXEDLRate> chosen = kxEDLRateForFpsIndex(mSettings.edlFpsIndex))
        return *chosen;
    KULogger::logMessage(QStringLiteral("unknown fps selection (%1) in edl panel").arg(mSettings.edlFpsIndex), 0,
                         QStringLiteral("error"), QStringLiteral("xandorack"),
                         QVariantMap{{QStringLiteral("class"), className()}}, false);
    return mEDL ? KXEDLRate{mEDL->fps(), mEDL->drop()} : KXEDLRate{};
}

void KXImportEDLController::importEDL(QObject*)
{
    {
        // No other file is chosen while a worker is matching. The workers change mRunning, hence
        // the lock.
        std::lock_guard lock(mPassMutex);
        if (mRunning > 0)
            return;
    }
    // Cleared before the open panel appears, so a settings change during the choice starts no
    // pass.
    mLoaded = false;
    mEdlNeedsCustomFps = false;
    KPOpenPanelOptions options;
    options.title = QStringLiteral("Choose EDL for Import");
    options.prompt = QStringLiteral("Choose");
    options.canChooseFiles = true;
    options.canChooseDirectories = false;
    options.allowsMultipleSelection = false;
    options.directory = KPUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("importEDLFolder"));
    // The open panel may answer after the controller is gone; the weak pointer then yields null
    // and the answer is ignored.
    std::weak_ptr<KPObject> weak = weak_from_this();
    KPPresenter::shared().presentOpenPanel(options, nullptr, [weak](const KPPanelResult& result) {
        const auto self = std::dynamic_pointer_cast<KXImportEDLController>(weak.lock());
        if (!self || result.response != KPModalResponseOK || result.paths.isEmpty())
            return;
        KPUserDefaults::standardUserDefaults().setString(result.paths.first(), QStringLiteral("importEDLFolder"));
        self->openEDLPanelForPath(result.paths.first());
    });
}

// Returns false, after an alert and with the panel closed, when the file cannot be used. On
// success the rows are listed at once, and their matches follow when the pass ends.
bool KXImportEDLController::openEDLPanelForPath(const QString& path)
{
    clearResultText();
    mRows.clear();
    mSettings = KXEDLPanelSettings::fromUserDefaults();
    if (mStatus)
        mStatus->setText(QStringLiteral("Loading EDL…"));
    mEDL = KXEDL::initWithURL(QUrl::fromLocalFile(path));
    // An EDL with a name but no events is accepted and gives an empty table; one with neither is
    // refused.
    if (!mEDL || (mEDL->clips().isEmpty() && mEDL->name().isEmpty())) {
        KPAlert alert;
        alert.style = KPAlertStyle::Critical;
        alert.messageText = QStringLiteral("Can't open EDL");
        alert.informativeText = QStringLiteral(
            "An error occured during parsing the EDL file. The file contains no events or has not the proper format.");
        alert.buttons = {QStringLiteral("OK")};
        KPPresenter::shared().runModalAlert(alert);
        mEDL.reset();
        closePanel();
        return false;
    }
    const QString dropText = mEDL->drop() ? QStringLiteral("drop") : QStringLiteral("non-drop");
    if (mTitle)
        mTitle->setText(QStringLiteral("Matching %1 (%2)").arg(mEDL->name(), mEDL->filename()));
    // Must be set before startPass, since rate() reads it. Written as a negation so that a rate
    // that is not a number also counts as unknown: 25 gives false, 0 gives true.
    mEdlNeedsCustomFps = !(mEDL->fps() > 1);
    if (mSubTitle)
        mSubTitle->setText(mEdlNeedsCustomFps ? QStringLiteral("EDL has %1 events of unknown fps").arg(mEDL->clips().size())
                                              : QStringLiteral("EDL has %1 events of %2 fps (%3)")
                                                    .arg(mEDL->clips().size())
                                                    .arg(double(mEDL->fps()), 0, 'f', 3)
                                                    .arg(dropText));
    if (mFps && !mEdlNeedsCustomFps)
        mFps->setText(QStringLiteral("%1 fps (%2)").arg(double(mEDL->fps()), 0, 'f', 3).arg(dropText));
    mNewBinName = mEDL->name();
    // One row for each listed block, in that order. Later results find their row by this position
    // alone.
    for (const QVariantMap& block : KXEDLPanelMatching::listedBlocks(mEDL->clips()))
        mRows.append(Row{block});
    reloadTable();
    if (mPanel) {
        mPanel->show();
        mPanel->raise();
        mPanel->activateWindow();
    }
    // From here on a change of the matching settings starts a pass by itself.
    mLoaded = true;
    startPass();
    return true;
}

// Copies all that the matching needs on the main thread and hands it to a new worker. It may be
// called while earlier passes still run or wait: those become stale, and the new one takes its
// turn after them.
void KXImportEDLController::startPass()
{
    // Makes earlier passes stale: when pass 5 starts while 4 is matching, the results of 4 are no
    // longer applied.
    const quint64 generation = ++mGeneration;
    ++mPassesStarted;
    // Off until applyResults finds a unique match, so no bin is made from matches under older
    // settings.
    if (mCreate)
        mCreate->setEnabled(false);
    clearResultText();
    QList<QVariantMap> blocks;
    for (const Row& row : std::as_const(mRows))
        blocks.append(row.block);
    const KXEDLPanelSettings settings = mSettings;
    const KXEDLRate passRate = rate();
    std::weak_ptr<bool> alive = mAlive;
    // Counted before the thread exists, so waitForPasses cannot see zero between the start of a
    // pass and its first step.
    ++mOutstanding;
    // Finished workers are joined as new ones start.
    for (auto it = mWorkers.begin(); it != mWorkers.end();)
        if (it->joinable() && mOutstanding.load() == 1) {
            // A count of 1 is the pass being started, so all older workers have passed their last
            // step and the join returns almost at once. Otherwise they stay in the list, and the
            // main thread does not wait for them.
            it->join();
            it = mWorkers.erase(it);
        } else {
            ++it;
        }
    // Capturing this is allowed because the destructor joins the workers; everything else the
    // worker reads from the panel is a copy.
    mWorkers.emplace_back([this, generation, blocks, settings, passRate, alive] {
        {
            // One pass works at a time. The check and the increment happen under one lock, so two
            // waiting workers cannot both find the count at zero.
            std::unique_lock lock(mPassMutex);
            mPassEnded.wait(lock, [this] { return mRunning == 0; });
            ++mRunning;
            mMaxRunning = std::max(mMaxRunning.load(), mRunning);
        }
        // Tells whether this is still the newest pass. It is asked after the wait and after the
        // matching, and match gets it too so that it can give up early.
        const auto current = [this, generation] { return mGeneration.load() == generation; };
        if (current()) {
            std::vector<KXEDLClipSnapshot> clips;
            {
                // Registered for the read alone, and deregistered when it ends.
                KXJobsModelAccess::BackgroundContext context(
                    QStringLiteral("KXImportEDLController-%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
                // Without a context the list stays empty, and the events are matched against no
                // clips.
                if (context.context())
                    clips = KXEDLPanelMatching::snapshot(context.context());
            }
            const QList<KXEDLPanelMatch> matches = KXEDLPanelMatching::match(blocks, clips, settings, passRate, current);
            // Results belong to blocks by position, so a list of another length cannot be assigned
            // and is dropped.
            if (current() && matches.size() == blocks.size()) {
                // Only the clips the events found travel to the main thread: copying and freeing
                // the library's whole snapshot there stalled the interface for large libraries.
                QList<QList<KXEDLClipSnapshot>> found;
                found.reserve(matches.size());
                for (const KXEDLPanelMatch& match : matches) {
                    // match.clips holds positions in the local clips vector, which ends with this
                    // block. An event that found positions 3 and 7 therefore gets copies of those
                    // two clips.
                    QList<KXEDLClipSnapshot> own;
                    own.reserve(match.clips.size());
                    for (qsizetype index : match.clips)
                        own.append(clips[size_t(index)]);
                    found.append(std::move(own));
                }
                // The controller may be destroyed, or a newer pass started, before this runs on
                // the main thread. The weak pointer covers the first case, the generation test in
                // applyResults the second.
                KPMainThread::perform([this, alive, generation, matches, found = std::move(found)] {
                    if (alive.lock())
                        applyResults(generation, matches, found);
                });
            }
        }
        {
            // Changed under the mutex the waiting workers use for their test, so none of them can
            // miss the notification that follows.
            std::lock_guard lock(mPassMutex);
            --mRunning;
        }
        mPassEnded.notify_all();
        // The worker's last use of the controller. startPass relies on this when it joins older
        // threads without waiting.
        --mOutstanding;
    });
}

// Keeps the event loop turning instead of blocking, because the results are delivered on the main
// thread. False means that passes were still outstanding when the time ran out.
bool KXImportEDLController::waitForPasses(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (mOutstanding.load() > 0 && timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Results are queued before the outstanding count drops, so they may still be pending when the
    // loop ends; this gives them a turn.
    QCoreApplication::processEvents();
    return mOutstanding.load() == 0;
}

void KXImportEDLController::applyResults(quint64 generation, const QList<KXEDLPanelMatch>& matches,
                                         const QList<QList<KXEDLClipSnapshot>>& found)
{
    // Drops results of an older pass. The lengths are tested as well because one index runs
    // through the rows, the matches and the found clips.
    if (generation != mGeneration.load() || matches.size() != mRows.size() || found.size() != mRows.size())
        return;
    for (qsizetype i = 0; i < mRows.size(); ++i) {
        Row& row = mRows[i];
        row.inPoint = matches[i].inPoint;
        row.outPoint = matches[i].outPoint;
        row.clips = found[i];
        // Kept equal to the number of clips. updateResultText and createBin go by it, and a count
        // of 1 is what lets createBin take the first clip.
        row.numberFoundClips = row.clips.size();
        row.indicator =
            row.clips.size() == 1 ? QStringLiteral("→") : (row.clips.size() > 1 ? QStringLiteral("⇉") : QStringLiteral("?"));
    }
    reloadTable();
    updateResultText();
    if (mStatus)
        mStatus->setText(QString());
    // One event with a single clip is enough: rows that found 0, 1 and 4 clips enable the button,
    // and createBin then warns about the other two.
    bool unique = false;
    for (const Row& row : std::as_const(mRows))
        unique = unique || row.numberFoundClips == 1;
    if (mCreate)
        mCreate->setEnabled(unique);
}

// Rewrites the whole table from mRows, so it must follow each change to them; with no rows it
// empties the table.
void KXImportEDLController::reloadTable()
{
    if (!mTable)
        return;
    mTable->setRowCount(int(mRows.size()));
    for (int i = 0; i < mRows.size(); ++i) {
        const Row& row = mRows[i];
        // An event without a clip is explained only when its timecode gave no in point; otherwise
        // the cell stays blank.
        QString clip;
        if (row.clips.size() == 1)
            clip = row.clips.first().name;
        else if (row.clips.size() > 1)
            clip = QStringLiteral("multiple clips");
        else if (row.numberFoundClips == 0 && !row.inPoint)
            clip = QStringLiteral("unreadable timecode");
        // The spare frames before and after the event: a clip with frames 1000 to 1200 and an
        // event from 1010 to 1150 give "10 / 50". A negative number means that the event reaches
        // beyond the clip.
        QString handles;
        if (row.clips.size() == 1 && row.inPoint && row.outPoint && row.clips.first().startFrame &&
            row.clips.first().endFrameInclusive)
            handles = QStringLiteral("%1 / %2")
                          .arg(*row.inPoint - *row.clips.first().startFrame)
                          .arg(*row.clips.first().endFrameInclusive - *row.outPoint);
        const QStringList cells = {row.indicator,
                                   row.block.value(KXEDL::indexKey).toString(),
                                   row.block.value(KXEDL::niceReelKey).toString(),
                                   row.block.value(KXEDL::nameKey).toString(),
                                   kxFramesText(row.inPoint),
                                   kxFramesText(row.outPoint),
                                   clip,
                                   handles};
        // The table owns the items and deletes the one a cell held before, so nothing has to be
        // freed here.
        for (int column = 0; column < cells.size(); ++column)
            mTable->setItem(i, column, new QTableWidgetItem(cells[column]));
    }
}

// With five rows, three with one clip, one with none and one with several, the text is "Matching 3
// of 5 clips, 1 have no match, 1 have multiple match." on orange.
void KXImportEDLController::updateResultText()
{
    qint64 one = 0, none = 0, several = 0;
    for (const Row& row : std::as_const(mRows)) {
        if (row.numberFoundClips == 0)
            ++none;
        else if (row.numberFoundClips == 1)
            ++one;
        else if (row.numberFoundClips > 1)
            ++several;
    }
    QString text = QStringLiteral("Matching %1 of %2 clips").arg(one).arg(mRows.size());
    QColor color = kxGreen;
    if (none > 0) {
        text += QStringLiteral(", %1 have no match").arg(none);
        color = kxOrange;
    }
    if (several > 0) {
        text += QStringLiteral(", %1 have multiple match").arg(several);
        color = kxOrange;
    }
    // Tested last so that red wins over orange. An EDL without events also ends here.
    if (one == 0)
        color = kxRed;
    mResultText = text + QLatin1Char('.');
    mResultColor = color;
    if (mResult)
        mResult->setText(mResultText);
    if (mResultBox) {
        QPalette palette = mResultBox->palette();
        palette.setColor(QPalette::Window, color);
        mResultBox->setPalette(palette);
    }
}

// Called when a file is opened and when a pass starts, so the old verdict does not stand beside
// matches being looked for anew.
void KXImportEDLController::clearResultText()
{
    mResultText.clear();
    mResultColor = kxCleared;
    if (mResult)
        mResult->setText(QString());
    if (mResultBox) {
        QPalette palette = mResultBox->palette();
        palette.setColor(QPalette::Window, kxCleared);
        mResultBox->setPalette(palette);
    }
}

// Counts what is not a clean match, asks the operator when there is anything to tell, then inserts
// the bin and its versions in two named transactions under one lock of the context.
void KXImportEDLController::createBin(QObject*)
{
    KDManagedObjectContext* context = selection().mainContext();
    const KXFolderRef current = selection().currentFolder();
    if (!context || !mEDL)
        return;
    qint64 none = 0, several = 0, shortHandled = 0;
    for (const Row& row : std::as_const(mRows)) {
        if (row.numberFoundClips == 0)
            ++none;
        else if (row.numberFoundClips > 1)
            ++several;
        else if (row.numberFoundClips == 1 && mSettings.addHandles && row.inPoint && row.outPoint) {
            const KXEDLClipSnapshot& clip = row.clips.first();
            // Either side being short counts the event, and counts it once. With 25 handle frames,
            // an event at 1010 in a clip that starts at 1000 has only 10 before it and is counted.
            if (*row.inPoint - clip.startFrame.value_or(0) < mSettings.handlesFrames ||
                clip.endFrameInclusive.value_or(0) - *row.outPoint < mSettings.handlesFrames)
                ++shortHandled;
        }
    }
    QString warning;
    if (none > 0 || several > 0)
        warning += QStringLiteral("• Couldn't find unique match for every EDL entry\n   (%1 without match, %2 with multiple "
                                  "match).\n")
                       .arg(none)
                       .arg(several);
    if (shortHandled > 0)
        warning += QStringLiteral("• Will add less than %1 frames handels\n   to %2 matche(s).\n")
                       .arg(mSettings.handlesFrames)
                       .arg(shortHandled);
    if (!warning.isEmpty()) {
        KPAlert alert;
        alert.style = KPAlertStyle::Informational;
        alert.messageText = QStringLiteral("EDL could not be perfectly matched!");
        alert.informativeText = warning;
        alert.buttons = {QStringLiteral("OK"), QStringLiteral("Cancel")};
        // Any answer but OK leaves the library untouched and the panel open with its matches.
        if (KPPresenter::shared().runModalAlert(alert, mPanel) != KPAlertFirstButtonReturn)
            return;
    }
    // Held over both transactions and released before the notification, so that its observers do
    // not run under this lock.
    context->lock();
    KXFolderRef bin;
    {
        const auto transaction = context->beginTransactionWithName(QStringLiteral("Create EDL Bin"));
        // The bin becomes a sibling of the current folder. Without a current folder, or with one
        // that has no parent, no bin is made and no versions follow.
        if (current && current->parent())
            bin = XMManagedObjectContext::insertNewMediaBinWithParent(context, current->parent(), mNewBinName);
        context->endTransaction(transaction);
    }
    if (bin) {
        const auto transaction = context->beginTransactionWithName(QStringLiteral("Create EDL Versions"));
        for (const Row& row : std::as_const(mRows)) {
            // Events without a single match, or without readable in and out points, are left out
            // of the bin.
            if (row.numberFoundClips != 1 || !row.inPoint || !row.outPoint)
                continue;
            // The row holds only a snapshot, so the clip is fetched anew by its ID. One that can
            // no longer be found, or has no timecode range, is skipped.
            const auto clip =
                std::dynamic_pointer_cast<KXVideoClip>(context->existingObjectWithPermanentID(row.clips.first().objectID));
            const KXTimecodeRangeRef range = clip ? clip->timecodeRange() : nullptr;
            if (!clip || !range)
                continue;
            const auto version = std::dynamic_pointer_cast<KXVideoVersion>(
                XMManagedObjectContext::insertNewVersionWithResourceOwner(context, clip, bin->mediaBinInfo()));
            if (!version)
                continue;
            version->setCaption(row.block.value(KXEDL::nameKey).toString());
            const KXEDLVersionCut cut = KXEDLPanelMatching::cut(*row.inPoint, *row.outPoint, range->startFrame().value_or(0),
                                                                clip->duration().value_or(0), mSettings);
            version->setInPoint(cut.inPoint);
            version->setOutPointInclusive(cut.outPointInclusive);
            // The comment lives in the clip's user info: a clip without one gets one.
            if (!clip->userInfo())
                if (auto info = std::dynamic_pointer_cast<KXUserInfo>(
                        context->insertNewObjectForEntityForName(QStringLiteral("UserInfo"))))
                    clip->setUserInfo(info);
            // The note goes to the clip, not to the version. A clip used by two events comes
            // through here twice, the second time with the comment the first one left.
            clip->setComment(KXEDLPanelMatching::appendedComment(
                clip->comment(), KXEDLPanelMatching::commentText(mEDL->name(), cut, mSettings)));
        }
        context->endTransaction(transaction);
    }
    context->unlock();
    // Posted only for a bin that was made; the local reference keeps it alive while the observers
    // receive the raw pointer.
    if (bin)
        KPNotificationCenter::defaultCenter().post(KXFolderCreationDidFinishNotification, bin.get(),
                                                   {{KXFolderCreationNamedKey, true}});
    closePanel();
}

// Raising the generation makes a pass that is still running stale, so its results do not reach the
// closed panel.
void KXImportEDLController::cancelEDLImport(QObject*)
{
    ++mGeneration;
    closePanel();
}

// Hides the window without deleting it, so it can be shown again for the next EDL. With mLoaded
// cleared, settings changes start no pass in the meantime.
void KXImportEDLController::closePanel()
{
    mRows.clear();
    mLoaded = false;
    reloadTable();
    if (mPanel)
        mPanel->hide();
}
