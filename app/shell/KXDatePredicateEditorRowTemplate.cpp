/*
 * Turns a stored date comparison into the widgets of an editor row, and those widgets back into a
 * comparison. setPredicate() only keeps the predicate; templateViews() sets the pop-ups and the
 * picker from it, and predicateWithSubpredicates() combines what the base reads from its views
 * with the chosen day. Relative days travel as identifier strings under substitute operators,
 * which kxRowOperator() and kxRelativeDayCode() translate in the two directions. The base's
 * widgets are known only after templateViews() has run, so update() does nothing before that.
 */
#include "app/shell/KXDatePredicateEditorRowTemplate.h"

#include "app/shell/KXAppLog.h"
#include "logging/KULogger.h"
#include "shared/library/KXSmartFolderRules.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QTimer>

namespace {

// The operators of the row for the substitute codes of relative days.
KPPredicateOperatorType kxRowOperator(KPPredicateOperatorType type)
{
    // Undoes kxRelativeDayCode(): a rule stored as EndsWith selects LessThan in the row. Operators
    // other than the three substitutes pass unchanged.
    switch (type) {
    case KPPredicateOperatorType::Matches:
        return KPPredicateOperatorType::EqualTo;
    case KPPredicateOperatorType::EndsWith:
        return KPPredicateOperatorType::LessThan;
    case KPPredicateOperatorType::BeginsWith:
        return KPPredicateOperatorType::GreaterThan;
    default:
        return type;
    }
}

// The substitute code a relative day is stored with: is, before, and after for every other row
// operator.
KPPredicateOperatorType kxRelativeDayCode(KPPredicateOperatorType type)
{
    if (type == KPPredicateOperatorType::EqualTo)
        return KPPredicateOperatorType::Matches;
    if (type == KPPredicateOperatorType::LessThan)
        return KPPredicateOperatorType::EndsWith;
    // An operator outside the row's three ends here too, and kxRowOperator() brings it back as
    // GreaterThan.
    return KPPredicateOperatorType::BeginsWith;
}

bool kxIsRelativeDayCode(KPPredicateOperatorType type)
{
    return type == KPPredicateOperatorType::Matches || type == KPPredicateOperatorType::BeginsWith ||
           type == KPPredicateOperatorType::EndsWith;
}

} // namespace

KXDatePredicateEditorRowTemplate::KXDatePredicateEditorRowTemplate(const QList<KPExpressionRef>& leftExpressions,
                                                                   KPAttributeType attributeType,
                                                                   KPComparisonPredicateModifier modifier,
                                                                   const QList<KPPredicateOperatorType>& operators,
                                                                   unsigned options)
    : KPPredicateEditorRowTemplate(leftExpressions, attributeType, modifier, operators, options)
{
    sharedInit();
}

KXDatePredicateEditorRowTemplate::KXDatePredicateEditorRowTemplate(const KXDatePredicateEditorRowTemplate& other)
    : KPPredicateEditorRowTemplate(other), mComparisonPredicate(other.mComparisonPredicate)
{
    // The copy shares the stored predicate but gets a pop-up of its own, as a widget can sit in
    // one row only. mIsDatePickerDelegate starts out false again, so the copy's first
    // templateViews() sets its picker's date.
    sharedInit();
}

KXDatePredicateEditorRowTemplate::~KXDatePredicateEditorRowTemplate()
{
    // A pop-up that was never placed in a row has no parent to delete it. Once placed, it belongs
    // to its parent, and the QPointer is null if that parent has already gone.
    if (mSimpleDatePickerPopUpButton && !mSimpleDatePickerPopUpButton->parent())
        delete mSimpleDatePickerPopUpButton.data();
}

std::shared_ptr<KPPredicateEditorRowTemplate> KXDatePredicateEditorRowTemplate::copy() const
{
    // Plain new, because the copy constructor is protected and std::make_shared could not reach
    // it.
    return std::shared_ptr<KPPredicateEditorRowTemplate>(new KXDatePredicateEditorRowTemplate(*this));
}

void KXDatePredicateEditorRowTemplate::sharedInit()
{
    auto* popUp = new QComboBox;
    popUp->setObjectName(QStringLiteral("simpleDatePickerPopUpButton"));
    for (const KUEnumElementRef& element : KXSimpleDatePickerValue::classElements())
        popUp->addItem(element->name(), element->identifier());
    popUp->setCurrentIndex(0);
    // activated is emitted for the user's choices only, not for setCurrentText() in
    // templateViews(), so filling the row does not report a change.
    QObject::connect(popUp, &QComboBox::activated, popUp, [this] {
        update();
        noteChange();
    });
    mSimpleDatePickerPopUpButton = popUp;
}

void KXDatePredicateEditorRowTemplate::update()
{
    if (!mDatePicker || !mSimpleDatePickerPopUpButton)
        return;
    const bool specific = mSimpleDatePickerPopUpButton->currentText() == KXSimpleDatePickerValueSpecificDate()->name();
    // A picker not yet placed in its row is only hidden: shown, it would open as a window.
    if (specific && !mDatePicker->parentWidget()) {
        // Drops Qt's mark of an explicit hide. With the mark left from an earlier
        // setVisible(false), the picker would stay hidden after being placed in a row that is then
        // shown.
        mDatePicker->setAttribute(Qt::WA_WState_ExplicitShowHide, false);
        return;
    }
    mDatePicker->setVisible(specific);
}

QList<QWidget*> KXDatePredicateEditorRowTemplate::templateViews()
{
    QList<QWidget*> views = KPPredicateEditorRowTemplate::templateViews();
    // The base's views are expected in the order key path, operator, date editor. A missing view
    // or one of another class gives null, and the steps for it below are skipped.
    mKeyPathPopUpButton = qobject_cast<QComboBox*>(views.value(0));
    mMatchingTypePopUpButton = qobject_cast<QComboBox*>(views.value(1));
    const KPComparisonPredicate* stored = mComparisonPredicate.get();
    if (stored && mKeyPathPopUpButton) {
        // The pop-up's entries are taken to follow the order of leftExpressions(), so the index of
        // the matching expression is also the entry to select. Without a match the selection stays
        // as it is.
        qsizetype index = -1;
        for (qsizetype i = 0; i < leftExpressions().size() && index < 0; ++i)
            if (stored->leftExpression() && leftExpressions().at(i)->isEqual(*stored->leftExpression()))
                index = i;
        if (index >= 0 && index < mKeyPathPopUpButton->count())
            mKeyPathPopUpButton->setCurrentIndex(int(index));
    }
    if (stored && mMatchingTypePopUpButton) {
        // The stored operator is translated first: a relative day kept as Matches has to be looked
        // up as EqualTo. An operator the row does not offer leaves the pop-up alone.
        const qsizetype index = operators().indexOf(kxRowOperator(stored->predicateOperatorType()));
        if (index >= 0 && index < mMatchingTypePopUpButton->count())
            mMatchingTypePopUpButton->setCurrentIndex(int(index));
    }
    mDatePicker = qobject_cast<QDateTimeEdit*>(views.value(2));
    if (mDatePicker) {
        // Keeps the changes made here from being signalled as edits by the user.
        const QSignalBlocker blocker(mDatePicker);
        mDatePicker->clearMinimumDateTime();
        mDatePicker->clearMaximumDateTime();
        mDatePicker->setTimeSpec(Qt::LocalTime);
        mDatePicker->setCalendarPopup(true);
        // The present moment is only a starting value; a stored date found below replaces it.
        if (!mIsDatePickerDelegate)
            mDatePicker->setDateTime(QDateTime::currentDateTime());
    }
    const KPExpressionRef right = stored ? stored->rightExpression() : nullptr;
    QVariant constant;
    // An aggregate is the form in which predicateWithSubpredicates() stores "is" with a specific
    // day. Its first bound, the start of the day, stands for that day in the picker. It is wrapped
    // in a list of one so that the type test below can tell it from a single date.
    if (right && right->expressionType() == KPExpressionType::ConstantValue)
        constant = right->constantValue();
    else if (right && right->expressionType() == KPExpressionType::Aggregate && right->isConstant())
        constant =
            right->arguments().isEmpty() ? QVariant() : QVariant(QVariantList{right->arguments().first()->constantValue()});
    const auto selectSpecificDate = [this](const QDateTime& date) {
        // After the first preparation only the pop-up is switched, and the date in the picker
        // stays.
        if (mDatePicker && !mIsDatePickerDelegate) {
            const QSignalBlocker blocker(mDatePicker);
            mDatePicker->setDateTime(date.toLocalTime());
        }
        if (mSimpleDatePickerPopUpButton)
            mSimpleDatePickerPopUpButton->setCurrentText(KXSimpleDatePickerValueSpecificDate()->name());
    };
    // The constant's type tells the kind of rule: a date is one moment, a list the range of a day,
    // a string the identifier of a relative day. With no stored constant nothing is selected and
    // nothing is logged.
    if (constant.typeId() == QMetaType::QDateTime) {
        selectSpecificDate(constant.toDateTime());
    } else if (constant.typeId() == QMetaType::QVariantList) {
        selectSpecificDate(constant.toList().value(0).toDateTime());
    } else if (constant.typeId() == QMetaType::QString) {
        for (const KUEnumElementRef& element : KXSimpleDatePickerValue::classElements())
            if (element->identifier() == constant.toString() && mSimpleDatePickerPopUpButton)
                mSimpleDatePickerPopUpButton->setCurrentText(element->name());
    } else if (constant.isValid()) {
        KU_LOG(0, "error", KXAppLogModule, QStringLiteral("Unknown constantValue type in date predicate editor template"));
    }
    // Set only after the stored value has been applied, because selectSpecificDate() tests this
    // flag.
    mIsDatePickerDelegate = true;
    // The row then reads key path, operator, day pop-up, date picker.
    views.insert(2, mSimpleDatePickerPopUpButton.data());
    update();
    // Once the row has placed the views, the picker's visibility is set again.
    QTimer::singleShot(0, mSimpleDatePickerPopUpButton.data(), [this] { update(); });
    return views;
}

double KXDatePredicateEditorRowTemplate::matchForPredicate(const KPPredicateRef& predicate) const
{
    // The base's score stands whenever it is above 0. Otherwise the row claims a predicate only if
    // it has a substitute operator, a left side this row offers and a string constant that is the
    // identifier of a known day.
    const double score = KPPredicateEditorRowTemplate::matchForPredicate(predicate);
    if (score > 0)
        return score;
    const KPComparisonPredicate* comparison = predicate ? predicate->asComparison() : nullptr;
    if (!comparison || !kxIsRelativeDayCode(comparison->predicateOperatorType()) || !comparison->leftExpression())
        return 0;
    bool known = false;
    for (const KPExpressionRef& left : leftExpressions())
        known = known || left->isEqual(*comparison->leftExpression());
    const KPExpressionRef& right = comparison->rightExpression();
    if (!known || !right || right->expressionType() != KPExpressionType::ConstantValue ||
        right->constantValue().typeId() != QMetaType::QString)
        return 0;
    for (const KUEnumElementRef& element : KXSimpleDatePickerValue::classElements())
        if (element->identifier() == right->constantValue().toString())
            return 1;
    return 0;
}

void KXDatePredicateEditorRowTemplate::setPredicate(const KPPredicateRef& predicate)
{
    // Null or a predicate that is no comparison leaves the one kept before in place.
    if (predicate && predicate->asComparison())
        mComparisonPredicate = std::static_pointer_cast<const KPComparisonPredicate>(predicate);
}

KPPredicateRef KXDatePredicateEditorRowTemplate::predicateWithSubpredicates(const QList<KPPredicateRef>& subpredicates) const
{
    // The base knows nothing of the day pop-up, so the right side it builds does not reflect a
    // relative day; the steps below put that in.
    const KPPredicateRef base = KPPredicateEditorRowTemplate::predicateWithSubpredicates(subpredicates);
    const KPComparisonPredicate* comparison = base ? base->asComparison() : nullptr;
    if (!comparison)
        return base;
    const QString chosen = mSimpleDatePickerPopUpButton ? mSimpleDatePickerPopUpButton->currentText() : QString();
    const KPPredicateOperatorType type = comparison->predicateOperatorType();
    // With LessThan in the row and Yesterday chosen, the result is EndsWith with Yesterday's
    // identifier. The identifier is stored in place of a date, so the rule keeps moving with the
    // calendar.
    if (chosen != KXSimpleDatePickerValueSpecificDate()->name()) {
        KPExpressionRef right = comparison->rightExpression();
        for (const KUEnumElementRef& element :
             {KXSimpleDatePickerValueToday(), KXSimpleDatePickerValueYesterday(), KXSimpleDatePickerValueOneWeekAgo()})
            if (chosen == element->name()) {
                right = KPExpression::expressionForConstantValue(element->identifier());
                break;
            }
        return KPComparisonPredicate::create(comparison->leftExpression(), right, comparison->comparisonPredicateModifier(),
                                             kxRelativeDayCode(type), comparison->options());
    }
    // Before and after need no range; the base's comparison already holds the one moment.
    if (type != KPPredicateOperatorType::EqualTo)
        return base;
    // The whole local day, from its first instant to its own 23:59:59 (not a fixed length after
    // the start: days when the clocks change are 23 or 25 hours long).
    const QDate day = comparison->rightExpression()->constantValue().toDateTime().toLocalTime().date();
    // startOfDay() in place of a fixed 00:00, as some time zones skip midnight when their clocks
    // change.
    const QDateTime start = day.startOfDay();
    const QDateTime end(day, QTime(23, 59, 59), Qt::LocalTime);
    // Between includes both bounds. A picker at 14:30 therefore gives the range from 00:00:00 to
    // 23:59:59 of the same day, and the time of day is lost.
    return KPComparisonPredicate::create(
        comparison->leftExpression(),
        KPExpression::expressionForAggregate(
            {KPExpression::expressionForConstantValue(start), KPExpression::expressionForConstantValue(end)}),
        comparison->comparisonPredicateModifier(), KPPredicateOperatorType::Between, comparison->options());
}

// Null until templateViews() has run, and again once the widget has been deleted. The same holds
// for matchingTypePopUpButton() and datePicker().
QComboBox* KXDatePredicateEditorRowTemplate::keyPathPopUpButton() const
{
    return mKeyPathPopUpButton;
}

QComboBox* KXDatePredicateEditorRowTemplate::matchingTypePopUpButton() const
{
    return mMatchingTypePopUpButton;
}

// Unlike the other three, this widget is made by the constructor and can be used before
// templateViews().
QComboBox* KXDatePredicateEditorRowTemplate::simpleDatePickerPopUpButton() const
{
    return mSimpleDatePickerPopUpButton;
}

QDateTimeEdit* KXDatePredicateEditorRowTemplate::datePicker() const
{
    return mDatePicker;
}
