#pragma once

#include "platform/core/KPObject.h"
#include "platform/ui/KPValueTransformer.h"

#include <QMetaType>
#include <QStringList>
#include <QVariant>
#include <optional>

class QObject;

// The markers a controller answers in place of a value: no selection, several selected objects
// with different values, a key that the selected object does not have.
enum class KPBindingMarker { NoSelection = 1, MultipleValues = 2, NotApplicable = 3 };
Q_DECLARE_METATYPE(KPBindingMarker)
QVariant kpBindingMarker(KPBindingMarker marker);
std::optional<KPBindingMarker> kpBindingMarkerOf(const QVariant& value);

struct KPBindingOptions
{
    // The transformer, else the one registered under the name.
    KPValueTransformerRef valueTransformer;
    QString valueTransformerName;
    // Shown for a missing or null value and for the markers; invalid means none (the widget is
    // then cleared).
    QVariant nullPlaceholder;
    QVariant noSelectionPlaceholder;
    QVariant multipleValuesPlaceholder;
    QVariant notApplicablePlaceholder;
};

// What a binding connects: the observed object, the key path and the options.
struct KPBindingInfo
{
    KPObject* observedObject = nullptr;
    QString observedKeyPath;
    KPBindingOptions options;
};

// Bindings of a widget's property to an object's key path through the observation engine:
// model changes set the property (transformed, or a placeholder), and the user's edits of the
// standard controls (line edits, buttons, spin boxes, sliders, combo boxes) write the property's
// value back, reverse-transformed. "value" is the widget's user property ("text" of a line edit,
// "checked" of a button), "hidden" the inverse of visibility, any other name the Qt property of
// that name. The observed object must outlive the binding unless it is owned by shared
// pointers, which the binding then holds.
namespace KPBinding {
// False when the target has no property for the binding name. A second bind replaces the first.
bool bind(QObject* target, const QString& binding, KPObject* observed, const QString& keyPath,
          const KPBindingOptions& options = {});
void unbind(QObject* target, const QString& binding);
std::optional<KPBindingInfo> infoForBinding(const QObject* target, const QString& binding);
// The bindings the target offers, in a fixed order: "value" (for a widget with a user
// property), "enabled", "hidden", "toolTip", then other bound names in name order.
QStringList exposedBindings(const QObject* target);

// The transformer of the options: the object, else the named one; null for none.
KPValueTransformerRef transformerOfOptions(const KPBindingOptions& options);
// The value the binding shows for a model value: transformed, or the placeholder.
QVariant displayValue(const KPBindingInfo& info, const QVariant& modelValue);
} // namespace KPBinding
