/*
 * Evaluates smart-folder rules over the versions of a project and keeps the results right as days
 * pass. A rule carries a relative date as the identifier of a date picker element;
 * filterVersions() parses the rule, replaceSimpleDatePicker() swaps such identifiers for real
 * instants, and the versions are then tested one by one. Evaluation and timer read the same clock,
 * a process-wide function behind a mutex. Because folders cache their versions,
 * scheduleMidnightRefresh() starts a chain of one-shot timers, each scheduling the next, until
 * stopMidnightRefresh() ends it.
 */
#include "shared/library/KXSmartFolderRules.h"

#include "logging/KULogger.h"
#include "model/KXFolder.h"
#include "model/KXSmartFolderInfo.h"
#include "model/KXVersion.h"
#include "datastore/KDFetchUtility.h"
#include "datastore/KDManagedObjectContext.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPTimer.h"
#include "platform/store/predicates/KPPredicate.h"
#include "shared/library/KXSharedLog.h"

#include <mutex>

KP_REGISTER_CLASS(KXSimpleDatePickerValue, KUEnum);

namespace {

// The index is not checked and must be 0 to 3, in the order of the array. The elements are built
// once, on first use, so the returned references stay valid while the process runs.
const KUEnumElementRef& kxDatePickerElement(int which)
{
    static const KUEnumElementRef elements[] = {
        KUEnumElement::sourceWithIdentifier(QStringLiteral("com.korvane.simpleDatePicker.value.today"),
                                            QStringLiteral("Today"), QVariant()),
        KUEnumElement::sourceWithIdentifier(QStringLiteral("com.korvane.simpleDatePicker.value.yesterday"),
                                            QStringLiteral("Yesterday"), QVariant()),
        KUEnumElement::sourceWithIdentifier(QStringLiteral("com.korvane.simpleDatePicker.value.oneWeekAgo"),
                                            QStringLiteral("One week ago"), QVariant()),
        KUEnumElement::sourceWithIdentifier(QStringLiteral("com.korvane.simpleDatePicker.value.specificDate"),
                                            QStringLiteral("Specific date"), QVariant()),
    };
    return elements[which];
}

std::mutex& kxCurrentDateLock()
{
    static std::mutex lock;
    return lock;
}

std::function<QDateTime()>& kxCurrentDateProvider()
{
    static std::function<QDateTime()> provider;
    return provider;
}

// The day a relative-date identifier names, counted back from today; -1 for another value.
int kxDaysBack(const QVariant& value)
{
    // toString() would turn numbers and dates into text too, so the type is tested first.
    if (value.metaType() != QMetaType::fromType<QString>())
        return -1;
    const QString identifier = value.toString();
    if (identifier == KXSimpleDatePickerValueToday()->identifier())
        return 0;
    if (identifier == KXSimpleDatePickerValueYesterday()->identifier())
        return 1;
    if (identifier == KXSimpleDatePickerValueOneWeekAgo()->identifier())
        return 7;
    // The specific-date identifier ends here as well: it names no day of its own, so a comparison
    // holding it stays as written.
    return -1;
}

// Serves both failures of filterVersions(): a parse failure passes the rule as stored, an
// evaluation failure the predicate with its relative dates already replaced.
void kxLogRuleFailure(const QString& rule)
{
    KU_LOG_FUNCTION(0, "error", KXSharedLogModule,
                    QStringLiteral("Could not find videoVersions for smart folder filterPredicate %1").arg(rule));
}

} // namespace

std::vector<KUEnumElementRef> KXSimpleDatePickerValue::classElements()
{
    std::vector<KUEnumElementRef> elements = KUEnum().elements();
    // The bound is the length of the array in kxDatePickerElement(); an element added there must
    // be counted here too.
    for (int i = 0; i < 4; ++i)
        elements.push_back(kxDatePickerElement(i));
    return elements;
}

const KUEnumElementRef& KXSimpleDatePickerValue::today()
{
    return kxDatePickerElement(0);
}

const KUEnumElementRef& KXSimpleDatePickerValue::yesterday()
{
    return kxDatePickerElement(1);
}

const KUEnumElementRef& KXSimpleDatePickerValue::oneWeekAgo()
{
    return kxDatePickerElement(2);
}

const KUEnumElementRef& KXSimpleDatePickerValue::specificDate()
{
    return kxDatePickerElement(3);
}

const KUEnumElementRef& KXSimpleDatePickerValueToday()
{
    return kxDatePickerElement(0);
}

const KUEnumElementRef& KXSimpleDatePickerValueYesterday()
{
    return kxDatePickerElement(1);
}

const KUEnumElementRef& KXSimpleDatePickerValueOneWeekAgo()
{
    return kxDatePickerElement(2);
}

const KUEnumElementRef& KXSimpleDatePickerValueSpecificDate()
{
    return kxDatePickerElement(3);
}

void KXSmartFolderVideoVersions::install()
{
    KXSmartFolderInfo::setVersionsProvider([](const KXSmartFolderInfo& info) { return versions(info); });
}

void KXSmartFolderVideoVersions::setCurrentDateProvider(std::function<QDateTime()> provider)
{
    std::lock_guard lock(kxCurrentDateLock());
    kxCurrentDateProvider() = std::move(provider);
}

QDateTime KXSmartFolderVideoVersions::currentDate()
{
    std::function<QDateTime()> provider;
    {
        // The function is copied under the lock and called outside it, so a provider that is slow
        // or sets another provider cannot block or deadlock other callers.
        std::lock_guard lock(kxCurrentDateLock());
        provider = kxCurrentDateProvider();
    }
    return provider ? provider() : QDateTime::currentDateTime();
}

QList<KXVersionRef> KXSmartFolderVideoVersions::versions(const KXSmartFolderInfo& info)
{
    const KXFolderRef folder = info.folder();
    const KXFolderRef project = folder ? folder->projectFolder() : nullptr;
    if (!project)
        return {};
    return filterVersions(info, project->versions());
}

QList<KXVersionRef> KXSmartFolderVideoVersions::filterVersions(const KXSmartFolderInfo& info,
                                                               const QList<KXVersionRef>& versions)
{
    const QString rule = info.predicateString();
    // Only a null string means "no rule"; an empty one that is not null still goes to the parser.
    if (rule.isNull())
        return versions;
    const KPPredicateRef parsed = KPPredicate::predicateWithFormat(rule);
    if (!parsed) {
        kxLogRuleFailure(rule);
        return versions;
    }
    // Replaced once before the loop, so one pass compares its versions with the same bounds even
    // when midnight falls in the middle of it.
    const KPPredicateRef predicate = replaceSimpleDatePicker(parsed);
    QList<KXVersionRef> kept;
    try {
        for (const KXVersionRef& version : versions) {
            KPError error;
            const bool holds = predicate->evaluateWithObject(kpObjectValue(version), {}, &error);
            // A reported error is thrown so that it ends in the same handler as an exception from
            // the evaluation; there the partial result is dropped and the whole input returned.
            if (error)
                throw std::runtime_error(error.description().toStdString());
            if (holds)
                kept.append(version);
        }
    } catch (const std::exception&) {
        kxLogRuleFailure(predicate->predicateFormat());
        return versions;
    }
    return kept;
}

// Works down the rule recursively. Compound nodes are rebuilt from their replaced parts, other
// nodes without a relative date come back as the same shared object, and the predicate passed in
// stays as it was.
KPPredicateRef KXSmartFolderVideoVersions::replaceSimpleDatePicker(const KPPredicateRef& predicate)
{
    if (!predicate)
        return predicate;
    if (const KPCompoundPredicate* compound = predicate->asCompound()) {
        QList<KPPredicateRef> parts;
        for (const KPPredicateRef& part : compound->subpredicates())
            parts.append(replaceSimpleDatePicker(part));
        // The compound type is kept, so a NOT around a day test negates the whole range that
        // replaces it.
        return KPCompoundPredicate::create(compound->compoundPredicateType(), parts);
    }
    const KPComparisonPredicate* comparison = predicate->asComparison();
    if (!comparison)
        return predicate;
    const KPPredicateOperatorType type = comparison->predicateOperatorType();
    if (type != KPPredicateOperatorType::Matches && type != KPPredicateOperatorType::BeginsWith &&
        type != KPPredicateOperatorType::EndsWith)
        return predicate;
    const KPExpressionRef& right = comparison->rightExpression();
    if (!right || right->expressionType() != KPExpressionType::ConstantValue)
        return predicate;
    // Ordinary text tests with these three operators get this far too; only a constant equal to
    // one of the identifiers marks a date.
    const int daysBack = kxDaysBack(right->constantValue());
    if (daysBack < 0)
        return predicate;
    // Evaluated on a Wednesday, "yesterday" gives Tuesday 00:00 as start. MATCHES then holds from
    // Tuesday 00:00 up to but not including Wednesday 00:00, BEGINSWITH for anything later than
    // Tuesday 00:00, and ENDSWITH for anything earlier.
    const QDate day = currentDate().toLocalTime().date().addDays(-daysBack);
    const QDateTime start = day.startOfDay();
    const KPExpressionRef startValue = KPExpression::expressionForConstantValue(start);
    if (type == KPPredicateOperatorType::BeginsWith)
        return comparison->withRightExpression(startValue, KPPredicateOperatorType::GreaterThan);
    if (type == KPPredicateOperatorType::EndsWith)
        return comparison->withRightExpression(startValue, KPPredicateOperatorType::LessThan);
    // The whole day: from its first instant up to the next day's, whatever its length.
    const KPExpressionRef nextStart = KPExpression::expressionForConstantValue(day.addDays(1).startOfDay());
    return KPCompoundPredicate::andPredicateWithSubpredicates(
        {comparison->withRightExpression(startValue, KPPredicateOperatorType::GreaterThanOrEqualTo),
         comparison->withRightExpression(nextStart, KPPredicateOperatorType::LessThan)});
}

namespace {

// The midnight timer holds its own next timer, so the chain lives as long as it runs.
struct KXMidnightRefresh
{
    // Asked again at each firing, so no context is held between midnights; an empty function or a
    // null result skips that refresh but not the next timer.
    std::function<KDManagedObjectContext*()> context;
    std::shared_ptr<KPTimer> handle;
};

void kxRefreshRelativeDateFolders(KDManagedObjectContext* context)
{
    if (!context)
        return;
    const std::optional<QList<KPManagedObjectRef>> infos =
        KDFetchUtility::allObjectsForEntity(QStringLiteral("SmartFolderInfo"), context);
    for (const KPManagedObjectRef& object : infos.value_or(QList<KPManagedObjectRef>())) {
        const auto info = std::dynamic_pointer_cast<KXSmartFolderInfo>(object);
        if (!info)
            continue;
        const QString rule = info->predicateString();
        bool relative = false;
        // The identifiers are looked for in the rule's text without parsing it. The specific date
        // is left out because its meaning does not change with the day.
        for (const KUEnumElementRef& element :
             {KXSimpleDatePickerValueToday(), KXSimpleDatePickerValueYesterday(), KXSimpleDatePickerValueOneWeekAgo()})
            relative = relative || rule.contains(element->identifier());
        if (const KXFolderRef folder = info->folder(); relative && folder)
            folder->invalidateCachedVersions();
    }
}

void kxScheduleNextMidnight(const std::shared_ptr<KXMidnightRefresh>& refresh)
{
    const QDateTime now = KXSmartFolderVideoVersions::currentDate();
    // Taken from the calendar rather than by adding 24 hours, so it stays right when the clocks
    // change.
    const QDateTime midnight = now.toLocalTime().date().addDays(1).startOfDay();
    // At 23:59:30 this gives 30 seconds. A timer that fires slightly early computes the same
    // midnight again and schedules a short second firing, which refreshes after the day has
    // changed.
    const double seconds = std::max<double>(0.001, now.msecsTo(midnight) / 1000.0);
    // The struct owns the timer and the timer its callback, so a shared pointer captured here
    // would form a cycle and keep the chain alive after it was stopped.
    std::weak_ptr<KXMidnightRefresh> weak = refresh;
    refresh->handle = KPTimer::scheduledTimerOnMainLoop(seconds, [weak](KPTimer&) {
        const std::shared_ptr<KXMidnightRefresh> alive = weak.lock();
        if (!alive)
            return;
        kxRefreshRelativeDateFolders(alive->context ? alive->context() : nullptr);
        kxScheduleNextMidnight(alive);
    });
}

} // namespace

namespace {
std::shared_ptr<KXMidnightRefresh>& kxMidnightRefresh()
{
    static std::shared_ptr<KXMidnightRefresh> current;
    return current;
}
} // namespace

void KXSmartFolderVideoVersions::scheduleMidnightRefresh(std::function<KDManagedObjectContext*()> context)
{
    stopMidnightRefresh();
    std::shared_ptr<KXMidnightRefresh>& current = kxMidnightRefresh();
    current = std::make_shared<KXMidnightRefresh>();
    current->context = std::move(context);
    kxScheduleNextMidnight(current);
}

void KXSmartFolderVideoVersions::stopMidnightRefresh()
{
    std::shared_ptr<KXMidnightRefresh>& current = kxMidnightRefresh();
    // Invalidating cancels the pending firing; with the struct released as well, a callback that
    // still ran would find its weak pointer expired and return.
    if (current && current->handle)
        current->handle->invalidate();
    current.reset();
}
