/*
 * Turns one comparison or compound predicate into a row of controls and back. matchForPredicate()
 * says whether the row can show a predicate, setPredicate() loads it into the controls, and
 * predicateWithSubpredicates() reads them again. The controls are made on first use and found by
 * position: left expression, operator, value, or for a compound just its type and a label. Pop-up
 * indexes match the positions in the template's lists, so the two must stay in the same order.
 */
#include "platform/ui/KPPredicateEditorRowTemplate.h"

#include "platform/core/KPValue.h"
#include "platform/store/KPManagedObjectModel.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>

namespace {

bool kpIsNumberType(KPAttributeType type)
{
    switch (type) {
    case KPAttributeType::Integer16:
    case KPAttributeType::Integer32:
    case KPAttributeType::Integer64:
    case KPAttributeType::Decimal:
    case KPAttributeType::Double:
    case KPAttributeType::Float:
        return true;
    default:
        return false;
    }
}

// A subset of the number types; for these rightValue() tries a whole number first.
bool kpIsIntegerType(KPAttributeType type)
{
    return type == KPAttributeType::Integer16 || type == KPAttributeType::Integer32 || type == KPAttributeType::Integer64;
}

// Numbers; a boolean is no value of a number row.
bool kpIsNumberValue(const QVariant& value)
{
    return kpIsNumber(value) && value.typeId() != QMetaType::Bool;
}

QString kpCompoundTitle(KPCompoundPredicateType type)
{
    switch (type) {
    case KPCompoundPredicateType::And:
        return QStringLiteral("All");
    case KPCompoundPredicateType::Or:
        return QStringLiteral("Any");
    case KPCompoundPredicateType::Not:
        return QStringLiteral("None");
    }
    return QString();
}

// Gives the position as the int a combo box takes, or -1 when the value isn't listed.
template <typename T> int kpIndexOf(const QList<T>& list, const T& value)
{
    return int(list.indexOf(value));
}

// Compares by isEqual() rather than by pointer, so an expression from another predicate still
// finds its entry. A null expression matches nothing.
int kpIndexOfExpression(const QList<KPExpressionRef>& list, const KPExpressionRef& expression)
{
    if (!expression)
        return -1;
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i) && list.at(i)->isEqual(*expression))
            return int(i);
    return -1;
}

} // namespace

// A row with a freely entered right side; the attribute type picks the value control, the values
// accepted and the way the text is parsed.
KPPredicateEditorRowTemplate::KPPredicateEditorRowTemplate(const QList<KPExpressionRef>& leftExpressions,
                                                           KPAttributeType attributeType,
                                                           KPComparisonPredicateModifier modifier,
                                                           const QList<KPPredicateOperatorType>& operators, unsigned options)
    : mLeftExpressions(leftExpressions), mAttributeType(attributeType), mModifier(modifier), mOperators(operators),
      mOptions(options)
{
}

// A row whose right side is chosen from a fixed list. The attribute type stays undefined because
// the listed expressions decide what matches.
KPPredicateEditorRowTemplate::KPPredicateEditorRowTemplate(const QList<KPExpressionRef>& leftExpressions,
                                                           const QList<KPExpressionRef>& rightExpressions,
                                                           KPComparisonPredicateModifier modifier,
                                                           const QList<KPPredicateOperatorType>& operators, unsigned options)
    : mLeftExpressions(leftExpressions), mRightExpressions(rightExpressions), mAttributeType(KPAttributeType::Undefined),
      mModifier(modifier), mOperators(operators), mOptions(options)
{
}

KPPredicateEditorRowTemplate::KPPredicateEditorRowTemplate(const QList<KPCompoundPredicateType>& compoundTypes)
    : mAttributeType(KPAttributeType::Undefined), mCompoundTypes(compoundTypes)
{
}

// The views and the change handler are left out on purpose: a widget can sit in one row only, so
// the copy makes its own controls, at their defaults, and needs its own handler.
KPPredicateEditorRowTemplate::KPPredicateEditorRowTemplate(const KPPredicateEditorRowTemplate& other)
    : KPObject(other), mLeftExpressions(other.mLeftExpressions), mRightExpressions(other.mRightExpressions),
      mAttributeType(other.mAttributeType), mModifier(other.mModifier), mOperators(other.mOperators),
      mOptions(other.mOptions), mCompoundTypes(other.mCompoundTypes), mLeftTitles(other.mLeftTitles),
      mRightTitles(other.mRightTitles)
{
}

// A view with a parent is deleted by that parent, and one already gone reads as null here.
KPPredicateEditorRowTemplate::~KPPredicateEditorRowTemplate()
{
    // Views the editor never took are the template's own.
    for (const QPointer<QWidget>& view : std::as_const(mViews))
        if (view && !view->parent())
            delete view.data();
}

std::shared_ptr<KPPredicateEditorRowTemplate> KPPredicateEditorRowTemplate::copy() const
{
    return std::shared_ptr<KPPredicateEditorRowTemplate>(new KPPredicateEditorRowTemplate(*this));
}

// Dates change the wording of the four ordering operators; the other titles are shared. An
// unlisted operator gives an empty title.
QString KPPredicateEditorRowTemplate::titleForOperator(KPPredicateOperatorType type, KPAttributeType attributeType)
{
    const bool date = attributeType == KPAttributeType::Date;
    switch (type) {
    case KPPredicateOperatorType::LessThan:
        return date ? QStringLiteral("is before") : QStringLiteral("is less than");
    case KPPredicateOperatorType::LessThanOrEqualTo:
        return date ? QStringLiteral("is on or before") : QStringLiteral("is less than or equal to");
    case KPPredicateOperatorType::GreaterThan:
        return date ? QStringLiteral("is after") : QStringLiteral("is greater than");
    case KPPredicateOperatorType::GreaterThanOrEqualTo:
        return date ? QStringLiteral("is on or after") : QStringLiteral("is greater than or equal to");
    case KPPredicateOperatorType::EqualTo:
        return QStringLiteral("is");
    case KPPredicateOperatorType::NotEqualTo:
        return QStringLiteral("is not");
    case KPPredicateOperatorType::Matches:
        return QStringLiteral("matches");
    case KPPredicateOperatorType::Like:
        return QStringLiteral("is like");
    case KPPredicateOperatorType::BeginsWith:
        return QStringLiteral("begins with");
    case KPPredicateOperatorType::EndsWith:
        return QStringLiteral("ends with");
    case KPPredicateOperatorType::In:
        return QStringLiteral("is in");
    case KPPredicateOperatorType::Contains:
        return QStringLiteral("contains");
    case KPPredicateOperatorType::Between:
        return QStringLiteral("is between");
    }
    return QString();
}

// Does nothing until a handler is set; in the editor the handler sends its action.
void KPPredicateEditorRowTemplate::noteChange() const
{
    if (mChangeHandler)
        mChangeHandler();
}

// Creates the controls without a parent, leaving the editor's row layout to adopt them. The combo
// boxes report through activated and the text field through textEdited, which Qt emits for user
// input and not for changes from code.
void KPPredicateEditorRowTemplate::makeViews()
{
    const auto notify = [this] { noteChange(); };
    if (isCompound()) {
        auto* type = new QComboBox;
        type->setObjectName(QStringLiteral("compoundTypePopUpButton"));
        for (const KPCompoundPredicateType compound : std::as_const(mCompoundTypes))
            type->addItem(kpCompoundTitle(compound));
        QObject::connect(type, &QComboBox::activated, type, notify);
        auto* label = new QLabel(QStringLiteral("of the following are true"));
        mViews = {type, label};
        return;
    }
    auto* left = new QComboBox;
    left->setObjectName(QStringLiteral("leftExpressionPopUpButton"));
    // Titles may be fewer than expressions: with three expressions and two titles, the third entry
    // shows its key path.
    for (qsizetype i = 0; i < mLeftExpressions.size(); ++i)
        left->addItem(i < mLeftTitles.size() ? mLeftTitles.at(i) : mLeftExpressions.at(i)->keyPath());
    QObject::connect(left, &QComboBox::activated, left, notify);
    auto* operators = new QComboBox;
    operators->setObjectName(QStringLiteral("operatorPopUpButton"));
    for (const KPPredicateOperatorType type : std::as_const(mOperators))
        operators->addItem(titleForOperator(type, mAttributeType));
    QObject::connect(operators, &QComboBox::activated, operators, notify);
    QWidget* value = nullptr;
    // A fixed list takes precedence over the attribute type; without one, dates get a picker and
    // other types a text field.
    if (!mRightExpressions.isEmpty()) {
        auto* constants = new QComboBox;
        for (qsizetype i = 0; i < mRightExpressions.size(); ++i)
            constants->addItem(i < mRightTitles.size() ? mRightTitles.at(i)
                                                       : mRightExpressions.at(i)->constantValue().toString());
        QObject::connect(constants, &QComboBox::activated, constants, notify);
        value = constants;
    } else if (mAttributeType == KPAttributeType::Date) {
        auto* picker = new QDateTimeEdit(QDateTime::currentDateTime());
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Unlike the signals used for the other controls, dateTimeChanged is also emitted when
        // code sets the value, which is why setRightValue() blocks it.
        QObject::connect(picker, &QDateTimeEdit::dateTimeChanged, picker, notify);
        value = picker;
    } else {
        auto* field = new QLineEdit;
        field->setMinimumWidth(80);
        QObject::connect(field, &QLineEdit::textEdited, field, notify);
        value = field;
    }
    value->setObjectName(QStringLiteral("rightExpressionView"));
    // This order is a contract: the other methods fetch the left expression at 0, the operator at
    // 1 and the value at 2.
    mViews = {left, operators, value};
}

QList<QWidget*> KPPredicateEditorRowTemplate::templateViews()
{
    return baseTemplateViews();
}

// Builds the controls on the first call, even from const methods, hence the const_cast. A control
// that was deleted stays in the list as null, so the others keep their positions, and callers have
// to allow for null.
QList<QWidget*> KPPredicateEditorRowTemplate::baseTemplateViews() const
{
    if (mViews.isEmpty())
        const_cast<KPPredicateEditorRowTemplate*>(this)->makeViews();
    QList<QWidget*> views;
    for (const QPointer<QWidget>& view : std::as_const(mViews))
        views.append(view.data());
    return views;
}

// Types are compared strictly, so the text "5" doesn't fit a number row. A boolean row accepts
// numbers too, while a number row refuses booleans. Other attribute types accept nothing here and
// need a fixed list of right expressions.
bool KPPredicateEditorRowTemplate::rightValueMatchesType(const QVariant& value) const
{
    if (mAttributeType == KPAttributeType::String)
        return value.typeId() == QMetaType::QString;
    if (mAttributeType == KPAttributeType::Date)
        return value.typeId() == QMetaType::QDateTime;
    if (kpIsNumberType(mAttributeType))
        return kpIsNumberValue(value);
    if (mAttributeType == KPAttributeType::Boolean)
        return value.typeId() == QMetaType::Bool || kpIsNumberValue(value);
    return false;
}

// The score is 1 or 0, without degrees, so between several fitting templates the editor's list
// order decides.
double KPPredicateEditorRowTemplate::matchForPredicate(const KPPredicateRef& predicate) const
{
    if (!predicate)
        return 0;
    if (isCompound()) {
        const KPCompoundPredicate* compound = predicate->asCompound();
        return compound && mCompoundTypes.contains(compound->compoundPredicateType()) ? 1.0 : 0.0;
    }
    const KPComparisonPredicate* comparison = predicate->asComparison();
    // Modifier and options have no control in the row, so they must equal the template's exactly;
    // otherwise reading the row back would change the predicate.
    if (!comparison || kpIndexOfExpression(mLeftExpressions, comparison->leftExpression()) < 0 ||
        !mOperators.contains(comparison->predicateOperatorType()) ||
        comparison->comparisonPredicateModifier() != mModifier || comparison->options() != mOptions)
        return 0;
    const KPExpressionRef& right = comparison->rightExpression();
    if (!mRightExpressions.isEmpty())
        return kpIndexOfExpression(mRightExpressions, right) >= 0 ? 1.0 : 0.0;
    // With a free value, just a constant of the right type can be shown; a key path on the right
    // side, for example, scores 0.
    return right && right->expressionType() == KPExpressionType::ConstantValue && rightValueMatchesType(right->constantValue())
               ? 1.0
               : 0.0;
}

// Reads the value from the picker or text field; fixed lists are handled by the caller. Number
// text that can't be parsed gives an invalid variant.
QVariant KPPredicateEditorRowTemplate::rightValue() const
{
    const QList<QWidget*> views = baseTemplateViews();
    QWidget* view = views.value(2);
    if (auto* picker = qobject_cast<QDateTimeEdit*>(view))
        return picker->dateTime();
    auto* field = qobject_cast<QLineEdit*>(view);
    if (!field)
        return QVariant();
    const QString text = field->text().trimmed();
    if (kpIsIntegerType(mAttributeType)) {
        bool ok = false;
        // Whole numbers are parsed as such first because a double can't hold every 64-bit integer:
        // 9007199254740993 would be rounded. "42" gives the integer 42, while "4.5" falls through
        // to the double 4.5.
        const qlonglong integer = text.toLongLong(&ok);
        if (ok)
            return integer;
        const double real = text.toDouble(&ok);
        return ok ? QVariant(real) : QVariant();
    }
    if (kpIsNumberType(mAttributeType)) {
        bool ok = false;
        const double real = text.toDouble(&ok);
        return ok ? QVariant(real) : QVariant();
    }
    // Text is returned as typed, with its outer spaces; the trimmed copy serves the number types.
    return field->text();
}

void KPPredicateEditorRowTemplate::setRightValue(const QVariant& value)
{
    const QList<QWidget*> views = baseTemplateViews();
    QWidget* view = views.value(2);
    if (auto* picker = qobject_cast<QDateTimeEdit*>(view)) {
        // Without the blocker, loading a date would look like an edit by the user and call the
        // change handler.
        const QSignalBlocker blocker(picker);
        picker->setDateTime(value.toDateTime());
    } else if (auto* field = qobject_cast<QLineEdit*>(view)) {
        field->setText(kpIsNumber(value) ? kpNumberText(value) : value.toString());
    }
}

// Sets each control separately, and an entry that isn't in its list leaves that control as it was.
// For a compound just the type is loaded, since the editor makes separate rows for the members.
void KPPredicateEditorRowTemplate::setPredicate(const KPPredicateRef& predicate)
{
    if (!predicate)
        return;
    const QList<QWidget*> views = baseTemplateViews();
    if (isCompound()) {
        const KPCompoundPredicate* compound = predicate->asCompound();
        auto* type = qobject_cast<QComboBox*>(views.value(0));
        if (compound && type) {
            const int index = kpIndexOf(mCompoundTypes, compound->compoundPredicateType());
            if (index >= 0)
                type->setCurrentIndex(index);
        }
        return;
    }
    const KPComparisonPredicate* comparison = predicate->asComparison();
    if (!comparison)
        return;
    if (auto* left = qobject_cast<QComboBox*>(views.value(0))) {
        const int index = kpIndexOfExpression(mLeftExpressions, comparison->leftExpression());
        if (index >= 0)
            left->setCurrentIndex(index);
    }
    if (auto* operators = qobject_cast<QComboBox*>(views.value(1))) {
        const int index = kpIndexOf(mOperators, comparison->predicateOperatorType());
        if (index >= 0)
            operators->setCurrentIndex(index);
    }
    const KPExpressionRef& right = comparison->rightExpression();
    // Without a right expression the value control keeps its present content.
    if (!right)
        return;
    if (!mRightExpressions.isEmpty()) {
        const int index = kpIndexOfExpression(mRightExpressions, right);
        if (auto* constants = qobject_cast<QComboBox*>(views.value(2)); constants && index >= 0)
            constants->setCurrentIndex(index);
    } else if (right->expressionType() == KPExpressionType::ConstantValue) {
        setRightValue(right->constantValue());
    }
}

// The subpredicates matter for a compound row; a comparison row ignores them and builds its
// predicate from its own controls.
KPPredicateRef KPPredicateEditorRowTemplate::predicateWithSubpredicates(const QList<KPPredicateRef>& subpredicates) const
{
    const QList<QWidget*> views = baseTemplateViews();
    if (isCompound()) {
        auto* type = qobject_cast<QComboBox*>(views.value(0));
        const KPCompoundPredicateType compound = mCompoundTypes.value(type ? type->currentIndex() : 0);
        // With one member a the result is NOT a, with a and b it is NOT (a OR b), and with none it
        // negates an empty OR. The editor unfolds the OR form again when it loads the predicate.
        if (compound != KPCompoundPredicateType::Not)
            return KPCompoundPredicate::create(compound, subpredicates);
        // "None of the following": not any of them.
        return KPCompoundPredicate::notPredicateWithSubpredicate(
            subpredicates.size() == 1 ? subpredicates.first()
                                      : KPCompoundPredicate::orPredicateWithSubpredicates(subpredicates));
    }
    auto* left = qobject_cast<QComboBox*>(views.value(0));
    auto* operators = qobject_cast<QComboBox*>(views.value(1));
    // A template without left expressions or operators has nothing to compare; the editor leaves
    // the null result out of the surrounding compound.
    if (mLeftExpressions.isEmpty() || mOperators.isEmpty())
        return nullptr;
    // A combo box without a selection reports -1, which is raised to 0 and so picks the first
    // entry.
    const KPExpressionRef leftExpression = mLeftExpressions.value(left ? std::max(0, left->currentIndex()) : 0);
    const KPPredicateOperatorType type = mOperators.value(operators ? std::max(0, operators->currentIndex()) : 0);
    KPExpressionRef rightExpression;
    if (!mRightExpressions.isEmpty()) {
        auto* constants = qobject_cast<QComboBox*>(views.value(2));
        rightExpression = mRightExpressions.value(constants ? std::max(0, constants->currentIndex()) : 0);
    } else {
        // An unparsable number still goes in as a constant holding an invalid variant, rather than
        // ending the method with null.
        rightExpression = KPExpression::expressionForConstantValue(rightValue());
    }
    // Modifier and options come from the template, which matched them exactly when the predicate
    // was loaded, so they survive the round trip.
    return KPComparisonPredicate::create(leftExpression, rightExpression, mModifier, type, mOptions);
}
