/*
 * Sends a control's value back to the model through its binding, and answers which key path a
 * binding observes. Both rest on the record KPBinding keeps for a control and a binding name; a
 * missing record means unbound and is not an error.
 */
#include "extensions/appkit/KUBindingsExtension.h"

#include "platform/core/KPException.h"
#include "platform/core/KPLog.h"
#include "platform/ui/KPBinding.h"

namespace {
const QString kPropagateFunction = QStringLiteral("-[NSObject(KUCustomBindings) propagateValue:forBinding:]");
}

void KUCustomBindings::propagateValue(QObject* control, const QVariant& value, const QString& binding)
{
    // Checked before the lookup, so an empty name raises even on a control without bindings.
    if (binding.isEmpty())
        KPException::raise(KPInternalInconsistencyException,
                           QStringLiteral("Invalid parameter not satisfying: binding != nil"));
    const std::optional<KPBindingInfo> info = KPBinding::infoForBinding(control, binding);
    if (!info)
        return;
    // Starts as the untransformed value, which is what gets written when there is no transformer
    // or it works one way only.
    QVariant written = value;
    if (const KPValueTransformerRef transformer = KPBinding::transformerOfOptions(info->options)) {
        if (transformer->allowsReverseTransformation())
            written = transformer->reverseTransformedValue(value);
        else
            kpLogFormat(QStringLiteral("binding \"%@\" has value transformer, but it doesn't allow reverse "
                                       "transformations in %s"),
                        binding, kPropagateFunction);
    }
    // Reached after the transformer step, so one call can log both a one-way transformer and a
    // missing object. Nothing is written without both object and key path.
    if (!info->observedObject) {
        kpLogFormat(QStringLiteral("NSObservedObjectKey was nil for binding \"%@\" in %s"), binding, kPropagateFunction);
        return;
    }
    if (info->observedKeyPath.isEmpty()) {
        kpLogFormat(QStringLiteral("NSObservedKeyPathKey was nil for binding \"%@\" in %s"), binding, kPropagateFunction);
        return;
    }
    info->observedObject->setValueForKeyPath(written, info->observedKeyPath);
}

bool KUBindingsExtension::hasEstablishedBinding(const QObject* object, const QString& binding, const QString& keyPath)
{
    const std::optional<KPBindingInfo> info = KPBinding::infoForBinding(object, binding);
    // An unbound name gives false even when the key path asked for is empty.
    return info && info->observedKeyPath == keyPath;
}

bool KUBindingsExtension::hasEstablishedAnyBindingWithKeyPath(const QObject* object, const QString& keyPath)
{
    for (const QString& binding : KPBinding::exposedBindings(object)) {
        if (hasEstablishedBinding(object, binding, keyPath))
            return true;
    }
    return false;
}
