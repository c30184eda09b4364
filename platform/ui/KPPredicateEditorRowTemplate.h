#pragma once

#include "platform/store/predicates/KPPredicate.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

class QComboBox;
class QWidget;
enum class KPAttributeType;

// One kind of row of a predicate editor: a comparison row (left expressions as key paths, the
// operators, and a right-hand value typed by an attribute type or chosen among fixed constants,
// with a modifier and options) or a compound row ("All", "Any", "None" of the following). The
// editor copies a template for every row it shows; each copy makes its own views on first use
// and converts between them and one predicate.
class KPPredicateEditorRowTemplate : public KPObject
{
    KP_OBJECT(KPPredicateEditorRowTemplate)

public:
    KPPredicateEditorRowTemplate(const QList<KPExpressionRef>& leftExpressions, KPAttributeType attributeType,
                                 KPComparisonPredicateModifier modifier, const QList<KPPredicateOperatorType>& operators,
                                 unsigned options);
    KPPredicateEditorRowTemplate(const QList<KPExpressionRef>& leftExpressions,
                                 const QList<KPExpressionRef>& rightExpressions, KPComparisonPredicateModifier modifier,
                                 const QList<KPPredicateOperatorType>& operators, unsigned options);
    explicit KPPredicateEditorRowTemplate(const QList<KPCompoundPredicateType>& compoundTypes);
    ~KPPredicateEditorRowTemplate() override;

    // A template for one more row: the configuration without the views.
    virtual std::shared_ptr<KPPredicateEditorRowTemplate> copy() const;

    bool isCompound() const { return !mCompoundTypes.isEmpty(); }
    const QList<KPExpressionRef>& leftExpressions() const { return mLeftExpressions; }
    const QList<KPExpressionRef>& rightExpressions() const { return mRightExpressions; }
    KPAttributeType rightExpressionAttributeType() const { return mAttributeType; }
    KPComparisonPredicateModifier modifier() const { return mModifier; }
    const QList<KPPredicateOperatorType>& operators() const { return mOperators; }
    unsigned options() const { return mOptions; }
    const QList<KPCompoundPredicateType>& compoundTypes() const { return mCompoundTypes; }

    // The titles the pop-ups show, by position (the key path or the constant's text when none).
    void setLeftExpressionTitles(const QStringList& titles) { mLeftTitles = titles; }
    void setRightExpressionTitles(const QStringList& titles) { mRightTitles = titles; }
    static QString titleForOperator(KPPredicateOperatorType type, KPAttributeType attributeType);

    // The row's controls in order (made on the first call, the same widgets after): key path,
    // operator and value; for a compound row the type pop-up and its label.
    virtual QList<QWidget*> templateViews();
    // How well the template shows the predicate: 0 not at all, higher is better.
    virtual double matchForPredicate(const KPPredicateRef& predicate) const;
    // Shows the predicate in the views.
    virtual void setPredicate(const KPPredicateRef& predicate);
    // The predicate of the views; a compound row's is built of the subpredicates.
    virtual KPPredicateRef predicateWithSubpredicates(const QList<KPPredicateRef>& subpredicates) const;

    // The editor's handler of a change the user makes in the views.
    void setChangeHandler(std::function<void()> handler) { mChangeHandler = std::move(handler); }
    void noteChange() const;

protected:
    // The base's own views (without what a subclass adds), made on the first call.
    QList<QWidget*> baseTemplateViews() const;
    // Copies the configuration, not the views.
    KPPredicateEditorRowTemplate(const KPPredicateEditorRowTemplate& other);
    // The constant of the value view, typed by the attribute type (missing for an empty number).
    QVariant rightValue() const;
    void setRightValue(const QVariant& value);
    bool rightValueMatchesType(const QVariant& value) const;

private:
    void makeViews();

    QList<KPExpressionRef> mLeftExpressions;
    QList<KPExpressionRef> mRightExpressions;
    KPAttributeType mAttributeType;
    KPComparisonPredicateModifier mModifier = KPComparisonPredicateModifier::Direct;
    QList<KPPredicateOperatorType> mOperators;
    unsigned mOptions = 0;
    QList<KPCompoundPredicateType> mCompoundTypes;
    QStringList mLeftTitles;
    QStringList mRightTitles;
    QList<QPointer<QWidget>> mViews;
    std::function<void()> mChangeHandler;
};
