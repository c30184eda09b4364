#pragma once

#include "model/KXModelForward.h"
#include "utilities/values/KUEnum.h"

#include <QDateTime>
#include <QList>
#include <functional>

class KDManagedObjectContext;
class KPPredicate;
using KPPredicateRef = std::shared_ptr<const KPPredicate>;

// The relative dates of smart-folder rules.
class KXSimpleDatePickerValue : public KUEnum
{
    KP_OBJECT(KXSimpleDatePickerValue)
public:
    static std::vector<KUEnumElementRef> classElements();
    std::vector<KUEnumElementRef> elements() const override { return classElements(); }
    KUEnumElementRef defaultElement() const override { return today(); }
    static const KUEnumElementRef& today();
    static const KUEnumElementRef& yesterday();
    static const KUEnumElementRef& oneWeekAgo();
    static const KUEnumElementRef& specificDate();
};

const KUEnumElementRef& KXSimpleDatePickerValueToday();
const KUEnumElementRef& KXSimpleDatePickerValueYesterday();
const KUEnumElementRef& KXSimpleDatePickerValueOneWeekAgo();
const KUEnumElementRef& KXSimpleDatePickerValueSpecificDate();

// KXSmartFolderInfo(KXVideoVersions): a smart folder's versions are the versions of its project
// that its rule selects, the rule's relative dates turned into the ranges of the day of the
// evaluation.
namespace KXSmartFolderVideoVersions {
// Installs the evaluation as the smart folders' versions provider.
void install();
// All versions of the folder's project filtered by the rule; none without a project.
QList<KXVersionRef> versions(const KXSmartFolderInfo& info);
// The versions the rule keeps: all without a rule; all, with one log line, when the rule does
// not parse or its evaluation fails.
QList<KXVersionRef> filterVersions(const KXSmartFolderInfo& info, const QList<KXVersionRef>& versions);
// The rule with its relative dates replaced: "on that day" (MATCHES) becomes at or after the
// day's first instant and before the next day's, "after" (BEGINSWITH) greater than the day's
// start, "before" (ENDSWITH) less than it. Days start at QDate::startOfDay() in the local time
// zone, so days of 23 or 25 hours keep every instant of their own.
KPPredicateRef replaceSimpleDatePicker(const KPPredicateRef& predicate);
// Smart folders cache their versions until a change below them, so at every local midnight
// the smart folders of the context whose rule names a relative date drop their cached versions
// (and announce "versions"). Main thread; the timer goes through the current clock and is
// scheduled again after each midnight. A second call replaces the first.
void scheduleMidnightRefresh(std::function<KDManagedObjectContext*()> context);
void stopMidnightRefresh();
// The present moment of the evaluation (the system clock by default; tests set their own).
void setCurrentDateProvider(std::function<QDateTime()> provider);
QDateTime currentDate();
} // namespace KXSmartFolderVideoVersions
