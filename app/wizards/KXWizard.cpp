/*
 * Builds the filter that limits a wizard's clips to certain input devices. The identifiers come
 * from a virtual method, so a subclass that overrides it changes the filter without touching the
 * predicate code.
 */
#include "app/wizards/KXWizard.h"

#include "inputdevice/KIDInputDeviceManager.h"
#include "platform/store/predicates/KPExpression.h"
#include "platform/store/predicates/KPPredicate.h"

KXWizard::KXWizard() = default;
KXWizard::~KXWizard() = default;

std::shared_ptr<const KPPredicate> KXWizard::videoVersionFilterPredicate() const
{
    // Comparison objects, never format text: an identifier is a value, whatever it holds.
    QList<KPPredicateRef> comparisons;
    const KPExpressionRef keyPath =
        KPExpression::expressionForKeyPath(QStringLiteral("version.videoClip.importPluginIdentifier"));
    // Two identifiers "a" and "b" give two comparisons on the same key path, joined by OR below;
    // case and accents are ignored.
    for (const QString& identifier : suitableInputDeviceIdentifiers())
        comparisons.append(KPComparisonPredicate::create(
            keyPath, KPExpression::expressionForConstantValue(identifier), KPComparisonPredicateModifier::Direct,
            KPPredicateOperatorType::Like, KPCaseInsensitivePredicateOption | KPDiacriticInsensitivePredicateOption));
    if (comparisons.isEmpty())
        return KPPredicate::predicateWithValue(false);
    if (comparisons.size() == 1)
        return comparisons.first();
    return KPCompoundPredicate::orPredicateWithSubpredicates(comparisons);
}

QStringList KXWizard::suitableInputDeviceIdentifiers() const
{
    // Without a manager the list is empty, which makes the filter above reject every row.
    const std::shared_ptr<KIDInputDeviceManager> manager = KIDInputDeviceManager::sharedManager();
    return manager ? manager->allInputDeviceIdentifiers() : QStringList();
}
