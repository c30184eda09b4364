/*
 * Filters the list of finished jobs and marks them as read after a delay. Each filter choice,
 * typed or clicked, becomes a predicate stored under its own key; updateFilterPredicate joins them
 * with AND and sets the result on the shared history array controller to which the tree is bound.
 * Text search goes through a registered key that serves folded names from a cache shared by the
 * whole process, which context change notifications keep current. Two main-loop timers serve the
 * date threshold and the read marking, and both are stopped on destruction.
 */
#include "app/activity/KXWorkHistoryViewController.h"

#include "app/activity/KXWorkSelectionController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextLookups.h"
#include "model/KXActivityJob.h"
#include "model/KXActivityTask.h"
#include "platform/core/KPKeyExtensions.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPTimer.h"
#include "platform/core/KPValue.h"
#include "platform/store/KPManagedObjectContext.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/ui/KPArrayController.h"

#include <QLocale>
#include <QTimeZone>

namespace {

const QString kxSearchKey = QStringLiteral("searchString");
const QString kxStatusKey = QStringLiteral("jobStatus");
const QString kxDateKey = QStringLiteral("jobDate");
const QString kxTypeKey = QStringLiteral("jobType");
const QString kxReadKey = QStringLiteral("read");
const QString kxCurrentSelectionKey = QStringLiteral("currentSelection");
const QString kxSortOrderingKey = QStringLiteral("NSTableView Sort Ordering WorkHistoryOutlineView");

// One function for all instances; while it is empty, currentDate() reads the system clock.
std::function<QDateTime()>& kxCurrentDateFunction()
{
    static std::function<QDateTime()> function;
    return function;
}

constexpr unsigned kxSearchFolding = KPCaseInsensitivePredicateOption | KPDiacriticInsensitivePredicateOption;

// The search compares against each job's name and its tasks' names folded once and kept until
// the job or one of its tasks changes, so that a keystroke folds only the typed text. The names
// are joined by line breaks, which a search field's text never holds, so a match never spans
// two names.
QHash<const KPObject*, QString>& kxFoldedSearchTexts()
{
    static QHash<const KPObject*, QString> texts;
    return texts;
}

// Returns the cached text or builds and stores it: the job's name, then one line per task, so a
// job with two tasks gives three lines. The cache key is the job's address, so an entry has to be
// dropped before another object can take that address.
QString kxFoldedSearchText(const KXActivityJob& job)
{
    QHash<const KPObject*, QString>& texts = kxFoldedSearchTexts();
    auto cached = texts.constFind(&job);
    if (cached != texts.constEnd())
        return *cached;
    QString text = kpFoldedString(job.name(), kxSearchFolding);
    for (const KXActivityTaskRef& task : job.children()) {
        text += QLatin1Char('\n');
        text += kpFoldedString(task->name(), kxSearchFolding);
    }
    return *texts.insert(&job, text);
}

// The constant exists for its initializer, which registers the key before the predicate in
// updateJobsSearchPredicate can ask for "foldedSearchText". The cast in the getter relies on the
// key being registered for KXActivityJob alone.
[[maybe_unused]] const bool gKXFoldedSearchTextKey = [] {
    KPKeyExtensions::registerKey(
        QStringLiteral("KXActivityJob"), QStringLiteral("foldedSearchText"),
        [](const KPObject& object) { return QVariant(kxFoldedSearchText(static_cast<const KXActivityJob&>(object))); });
    return true;
}();

// Drops the folded texts of jobs that changed, were deleted or whose tasks did.
void kxForgetFoldedSearchTexts(const KPNotification& note)
{
    QHash<const KPObject*, QString>& texts = kxFoldedSearchTexts();
    // The hash has no lock, so a notification from another thread leaves it alone.
    if (texts.isEmpty() || !KPMainThread::isMainThread())
        return;
    // Inserted objects count too: a new task adds a line to the text of a job that may already be
    // cached.
    for (const QString& key : {KPUpdatedObjectsKey, KPDeletedObjectsKey, KPRefreshedObjectsKey, KPInsertedObjectsKey})
        for (const QVariant& value : note.userInfo.value(key).toList()) {
            const KPObjectRef object = kpObjectFromValue(value);
            if (const auto* task = dynamic_cast<const KXActivityTask*>(object.get())) {
                if (const KXActivityJobRef job = task->job())
                    texts.remove(job.get());
            } else {
                // Objects of other kinds may land here as well; removing an address that is not in
                // the hash does nothing.
                texts.remove(object.get());
            }
        }
}

} // namespace

KXWorkHistoryViewController::KXWorkHistoryViewController()
    // The main context's changes only: background contexts post on their own threads, and their
    // saves reach the main context's objects through its merge, which posts here.
    : mContextObservation(KPManagedObjectContextObjectsDidChangeNotification,
                          KXWorkSelectionController::sharedController().mainContext(), kxForgetFoldedSearchTexts)
{
    // A new list may stand over another library whose objects reuse the addresses of old ones.
    kxFoldedSearchTexts().clear();
    setUpList();
    mPreventMarkAsReadTimer = false;
    checkSelectedFolderOnStartUp();
    // The default order applies only when no order is stored. The key ends with the autosave name
    // set below, so the two strings have to change together.
    if (!KPUserDefaults::standardUserDefaults().objectForKey(kxSortOrderingKey).isValid())
        setSortDescriptors({KPSortDescriptor(QStringLiteral("finishDate"), false)});
    hideColumns({QStringLiteral("remainingTime"), QStringLiteral("scheduledDate")});
    setAutosaveName(QStringLiteral("WorkHistoryOutlineView"));
    restoreFilters();
}

void KXWorkHistoryViewController::bindTreeController()
{
    // This is the same array controller that updateFilterPredicate sets its predicate on, which is
    // how the filters reach the tree.
    bindTreeToArrayController(KXWorkSelectionController::sharedController().workHistoryArrayController(),
                              KXWorkSelectionController::HistoryPart);
}

void KXWorkHistoryViewController::selectedStateChanged(KXScopeBar&, bool selected, const QString& identifier, int group)
{
    // Deselections are ignored, since the newly selected item of the group replaces the old filter
    // by itself.
    if (selected)
        scopeBarSelectionDidChange(group, identifier);
}

KXWorkHistoryViewController::~KXWorkHistoryViewController()
{
    *mAlive = false;
    stopTimer(mDatePredicateUpdateTimer);
    stopTimer(mMarkAsReadTimer);
}

void KXWorkHistoryViewController::setCurrentDateFunction(std::function<QDateTime()> now)
{
    kxCurrentDateFunction() = std::move(now);
}

QDateTime KXWorkHistoryViewController::currentDate()
{
    return kxCurrentDateFunction() ? kxCurrentDateFunction()() : QDateTime::currentDateTime();
}

void KXWorkHistoryViewController::stopTimer(std::shared_ptr<KPTimer>& timer)
{
    if (timer)
        timer->invalidate();
    // Dropping the pointer as well makes a second stop harmless and lets the has...Timer methods
    // report false.
    timer.reset();
}

void KXWorkHistoryViewController::viewWillBecomeActive(const QVariant& sender)
{
    KXAbstractWorkViewController::viewWillBecomeActive(sender);
    // The flag holds back one activation only: it is cleared below, so the next time the view
    // becomes active the timer starts.
    if (!mPreventMarkAsReadTimer) {
        // A repeated activation starts the five seconds afresh instead of leaving two timers
        // running.
        stopTimer(mMarkAsReadTimer);
        const std::weak_ptr<bool> alive = mAlive;
        mMarkAsReadTimer = KPTimer::scheduledTimerOnMainLoop(5.0, [this, alive](KPTimer&) {
            if (!alive.expired())
                markAllJobsAsRead();
        });
    }
    mPreventMarkAsReadTimer = false;
}

void KXWorkHistoryViewController::viewWillBecomeInactive(const QVariant& sender)
{
    KXAbstractWorkViewController::viewWillBecomeInactive(sender);
    // Leaving the view before the five seconds are over keeps the jobs unread.
    stopTimer(mMarkAsReadTimer);
}

bool KXWorkHistoryViewController::hasMarkAsReadTimer() const
{
    return mMarkAsReadTimer && mMarkAsReadTimer->isValid();
}

bool KXWorkHistoryViewController::hasDatePredicateTimer() const
{
    return mDatePredicateUpdateTimer && mDatePredicateUpdateTimer->isValid();
}

void KXWorkHistoryViewController::setPredicate(const QString& key, std::shared_ptr<const KPPredicate> predicate)
{
    // A null predicate removes the key's filter. With one entry per key, a new choice replaces the
    // previous one of its kind and leaves the other kinds in force.
    if (predicate)
        mPredicates.insert(key, std::move(predicate));
    else
        mPredicates.remove(key);
    updateFilterPredicate();
}

// The job's name or a task's name containing the text, ignoring case and diacritics: the
// folded text against the folded names. The text is an argument of the format, so quotes and
// parentheses in it match literally.
void KXWorkHistoryViewController::updateJobsSearchPredicate(const QString& text)
{
    setPredicate(kxSearchKey, text.isEmpty()
                                  ? nullptr
                                  : KPPredicate::predicateWithFormat(QStringLiteral("foldedSearchText contains %@"),
                                                                     {kpFoldedString(text, kxSearchFolding)}));
}

void KXWorkHistoryViewController::updateJobsStatusPredicate(const QString& identifier)
{
    // An identifier that matches none of the three branches leaves the current state filter
    // unchanged.
    if (identifier == QLatin1String("All"))
        setPredicate(kxStatusKey, nullptr);
    else if (identifier == QLatin1String("Failed"))
        setPredicate(kxStatusKey, KPPredicate::predicateWithFormat(QStringLiteral("isFailed == YES")));
    else if (identifier == QLatin1String("Succeeded"))
        setPredicate(kxStatusKey, KPPredicate::predicateWithFormat(QStringLiteral("isFailed == NO")));
}

QDateTime KXWorkHistoryViewController::dateThreshold(const QString& identifier, const QDateTime& now)
{
    const QDate today = now.date();
    // This span is not cut at midnight: at 01:00 it starts at 23:00 on the day before.
    if (identifier == QLatin1String("Last 2 Hours"))
        return now.addSecs(-7200);
    if (identifier == QLatin1String("Today"))
        return QDateTime(today, QTime(0, 0), now.timeZone());
    if (identifier == QLatin1String("This Week")) {
        const int first = int(QLocale().firstDayOfWeek());
        // Days since the locale's first day of the week, with Monday as 1 and Sunday as 7. On a
        // Wednesday (3) a Monday start gives (3 - 1 + 7) % 7 = 2 and a Sunday start (3 - 7 + 7) %
        // 7 = 3. Adding 7 keeps the remainder from going negative.
        const int back = (today.dayOfWeek() - first + 7) % 7;
        return QDateTime(today.addDays(-back), QTime(0, 0), now.timeZone());
    }
    if (identifier == QLatin1String("This Month"))
        return QDateTime(QDate(today.year(), today.month(), 1), QTime(0, 0), now.timeZone());
    return {};
}

void KXWorkHistoryViewController::updateJobsDatePredicate(const QString& identifier)
{
    const QDateTime threshold = dateThreshold(identifier, currentDate());
    // Stopped before the threshold is tested, so that "Anytime" also ends the updates of the
    // previous choice.
    stopTimer(mDatePredicateUpdateTimer);
    if (!threshold.isValid()) {
        setPredicate(kxDateKey, nullptr);
        return;
    }
    setPredicate(kxDateKey, KPPredicate::predicateWithFormat(QStringLiteral("finishDate >= %@"), {threshold}));
    const std::weak_ptr<bool> alive = mAlive;
    // Each firing calls this method again with the identifier kept in the timer's user info, and
    // that call schedules the next timer. "Last 2 Hours" chosen at 10:00 starts at 08:00 and a
    // minute later at 08:01; "Today" moves on after midnight. The user defaults are not written on
    // this path.
    mDatePredicateUpdateTimer = KPTimer::scheduledTimerOnMainLoop(
        60.0,
        [this, alive](KPTimer& timer) {
            if (!alive.expired())
                updateJobsDatePredicate(timer.userInfo().toMap().value(kxCurrentSelectionKey).toString());
        },
        QVariantMap{{kxCurrentSelectionKey, identifier}});
}

void KXWorkHistoryViewController::updateJobsTypePredicate(const QString& identifier)
{
    static const QMap<QString, QString> classes = {{QStringLiteral("Copy"), QStringLiteral("KXCopyTask")},
                                                   {QStringLiteral("Archive"), QStringLiteral("KXArchiveTask")},
                                                   {QStringLiteral("Restore"), QStringLiteral("KXRestoreTask")}};
    const QString className = classes.value(identifier);
    // ANY lets a job through when at least one of its tasks has the class, so a job with mixed
    // tasks can match several types. An identifier missing from the map gives an empty class name
    // and removes the filter.
    setPredicate(kxTypeKey, className.isEmpty() ? nullptr
                                                : KPPredicate::predicateWithFormat(
                                                      QStringLiteral("ANY children.className == %@"), {className}));
}

void KXWorkHistoryViewController::updateReadPredicate(const QString& identifier)
{
    // Every identifier other than "Unread" removes the filter, "All" included.
    setPredicate(kxReadKey, identifier == QLatin1String("Unread")
                                ? KPPredicate::predicateWithFormat(QStringLiteral("readFlag == NO"))
                                : nullptr);
}

void KXWorkHistoryViewController::updateFilterPredicate()
{
    KXWorkSelectionController& selection = KXWorkSelectionController::sharedController();
    const QList<std::shared_ptr<const KPPredicate>> entries = mPredicates.values();
    // With no entries the array controller gets a null predicate rather than an empty compound
    // one.
    selection.workHistoryArrayController().setFilterPredicate(
        entries.isEmpty() ? nullptr : KPCompoundPredicate::andPredicateWithSubpredicates(entries));
    selection.persistReadFlags();
}

QStringList KXWorkHistoryViewController::scopeBarLabels()
{
    return {QStringLiteral("Show: "), QStringLiteral(" State:"), QStringLiteral(" Date:")};
}

QList<QStringList> KXWorkHistoryViewController::scopeBarItems()
{
    // These strings are at once the item identifiers, the values stored in the user defaults and
    // the texts the update methods compare with, so a renamed item must be changed there too. A
    // group's position here has to agree with scopeBarLabels, scopeBarDefaultKeys and the switch
    // in scopeBarSelectionDidChange.
    return {{QStringLiteral("All"), QStringLiteral("Unread")},
            {QStringLiteral("All"), QStringLiteral("Succeeded"), QStringLiteral("Failed")},
            {QStringLiteral("Anytime"), QStringLiteral("Last 2 Hours"), QStringLiteral("Today"), QStringLiteral("This Week"),
             QStringLiteral("This Month")}};
}

QStringList KXWorkHistoryViewController::scopeBarDefaultKeys()
{
    return {KXWorkHistoryReadFilterKey, KXWorkHistoryStateFilterKey, KXWorkHistoryDateFilterKey};
}

void KXWorkHistoryViewController::scopeBarSelectionDidChange(int group, const QString& identifier)
{
    switch (group) {
    case 0:
        updateReadPredicate(identifier);
        break;
    case 1:
        updateJobsStatusPredicate(identifier);
        break;
    case 2:
        updateJobsDatePredicate(identifier);
        break;
    default:
        // Returning here keeps an unknown group from indexing the list of default keys below.
        return;
    }
    KPUserDefaults::standardUserDefaults().setString(identifier, scopeBarDefaultKeys()[group]);
}

QMap<int, QString> KXWorkHistoryViewController::storedScopeBarSelection()
{
    QMap<int, QString> selection;
    const KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const QList<QStringList> items = scopeBarItems();
    for (int group = 0; group < 3; ++group) {
        const QVariant stored = defaults.objectForKey(scopeBarDefaultKeys()[group]);
        // A value of another type, or one that no longer names an item of its group, is skipped.
        if (stored.typeId() == QMetaType::QString && items[group].contains(stored.toString()))
            selection.insert(group, stored.toString());
    }
    return selection;
}

void KXWorkHistoryViewController::restoreFilters()
{
    const QMap<int, QString> stored = storedScopeBarSelection();
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it) {
        // A bar is used only if it already has the group: group 2 needs at least three groups.
        // Otherwise the choice is applied directly, which also writes the same value back to the
        // defaults.
        if (KXScopeBar* bar = scopeBar(); bar && bar->numberOfGroups() > it.key())
            bar->setSelected(true, it.value(), it.key());
        else
            scopeBarSelectionDidChange(it.key(), it.value());
    }
}

void KXWorkHistoryViewController::checkSelectedFolderOnStartUp()
{
    const QString uid = KPUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("selectedFolderUID"));
    KDManagedObjectContext* context = KXWorkSelectionController::sharedController().mainContext();
    // Without a context, a stored UID or a matching folder the result is null, and the flag below
    // becomes false.
    const KXFolderRef folder = context && !uid.isEmpty() ? XMManagedObjectContext::folderWithUID(context, uid) : nullptr;
    mPreventMarkAsReadTimer = folder && folder->isJobsFolder();
}

void KXWorkHistoryViewController::markAllJobsAsRead()
{
    // Jobs can also be marked by a click on the work information background; a pending timer would
    // then only repeat the work.
    stopTimer(mMarkAsReadTimer);
    KXWorkSelectionController::sharedController().markAllJobsAsRead();
}

QStringList KXWorkHistoryViewController::hideableColumnIdentifiers() const
{
    return {QStringLiteral("jobType"),      QStringLiteral("destination"), QStringLiteral("startDate"),
            QStringLiteral("finishDate"),   QStringLiteral("duration"),    QStringLiteral("fileSize"),
            QStringLiteral("clipDuration"), QStringLiteral("progress")};
}
