#include "shared/library/KXSmartFolderRules.h"

#include "logging/KULogger.h"
#include "model/KXFolder.h"
#include "model/KXSmartFolderInfo.h"
#include "model/KXVersion.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/store/predicates/KPPredicate.h"
#include "shared/library/KXSharedLog.h"

#include <mutex>

KP_REGISTER_CLASS(KXSimpleDatePickerValue, KUEnum);

namespace {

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
    if (value.metaType() != QMetaType::fromType<QString>())
        return -1;
    const QString identifier = value.toString();
    if (identifier == KXSimpleDatePickerValueToday()->identifier())
        return 0;
    if (identifier == KXSimpleDatePickerValueYesterday()->identifier())
        return 1;
    if (identifier == KXSimpleDatePickerValueOneWeekAgo()->identifier())
        return 7;
    return -1;
}

void kxLogRuleFailure(const QString& rule)
{
    KU_LOG_FUNCTION(0, "error", KXSharedLogModule,
                    QStringLiteral("Could not find videoVersions for smart folder filterPredicate %1").arg(rule));
}

} // namespace

std::vector<KUEnumElementRef> KXSimpleDatePickerValue::classElements()
{
    std::vector<KUEnumElementRef> elements = KUEnum().elements();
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
    if (rule.isNull())
        return versions;
    const KPPredicateRef parsed = KPPredicate::predicateWithFormat(rule);
    if (!parsed) {
        kxLogRuleFailure(rule);
        return versions;
    }
    const KPPredicateRef predicate = replaceSimpleDatePicker(parsed);
    QList<KXVersionRef> kept;
    try {
        for (const KXVersionRef& version : versions) {
            KPError error;
            const bool holds = predicate->evaluateWithObject(kpObjectValue(version), {}, &error);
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

KPPredicateRef KXSmartFolderVideoVersions::replaceSimpleDatePicker(const KPPredicateRef& predicate)
{
    if (!predicate)
        return predicate;
    if (const KPCompoundPredicate* compound = predicate->asCompound()) {
        QList<KPPredicateRef> parts;
        for (const KPPredicateRef& part : compound->subpredicates())
            parts.append(replaceSimpleDatePicker(part));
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
    const int daysBack = kxDaysBack(right->constantValue());
    if (daysBack < 0)
        return predicate;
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
