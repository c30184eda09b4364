/*
 * Ties properties of Qt objects to key paths of model objects, with one record per target and
 * binding name in a shared table. A model change runs refresh() and showValue(), which turn the
 * model's value into what the target shows; a user's edit runs writeBack(), which takes the
 * opposite way through the transformer. Two flags in the record keep the directions from
 * triggering each other. The handlers carry the target and the binding name and look the record up
 * when they run, so after unbind() they find nothing to do.
 */
#include "platform/ui/KPBinding.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPKeyValueObserving.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPValue.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHash>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPointer>
#include <QSpinBox>
#include <QWidget>
#include <memory>

QVariant kpBindingMarker(KPBindingMarker marker)
{
    return QVariant::fromValue(marker);
}

// Compares the exact meta type and asks for no conversion, so a plain integer in the model is not
// taken for a marker.
std::optional<KPBindingMarker> kpBindingMarkerOf(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<KPBindingMarker>())
        return std::nullopt;
    return value.value<KPBindingMarker>();
}

namespace {
const QString kBindingValue = QStringLiteral("value");
const QString kBindingHidden = QStringLiteral("hidden");

// Held by shared_ptr so that refresh() and writeBack() can keep their own reference: a setter or
// widget signal they set off may unbind this very binding while they still have a flag to clear.
struct KPBindingRecord
{
    KPBindingInfo info;
    std::shared_ptr<KPObject> holder; // keeps a shared observed object alive
    KPKeyValueObservation observation;
    QMetaObject::Connection edits;
    bool updatingWidget = false;
    bool writingModel = false;
};

using KPBindingRecords = QHash<QString, std::shared_ptr<KPBindingRecord>>;

// Main thread only, as the widgets are.
QHash<const QObject*, KPBindingRecords>& bindingTable()
{
    static QHash<const QObject*, KPBindingRecords> table;
    return table;
}

// Gives the Qt property behind a binding name, or an empty name when the target cannot serve it,
// which bind() takes as a refusal. "value" is the class's user property, such as text for a line
// edit or checked for a button. "hidden" maps to visible, its opposite, as QWidget has no hidden
// property. Other names must be declared properties, since indexOfProperty() does not see dynamic
// ones.
QByteArray propertyForBinding(const QObject* target, const QString& binding)
{
    if (binding == kBindingValue) {
        const QMetaProperty user = target->metaObject()->userProperty();
        return user.isValid() ? QByteArray(user.name()) : QByteArray();
    }
    if (binding == kBindingHidden)
        return qobject_cast<const QWidget*>(target) ? QByteArray("visible") : QByteArray();
    const QByteArray name = binding.toLatin1();
    return target->metaObject()->indexOfProperty(name.constData()) >= 0 ? name : QByteArray();
}

QVariant placeholderFor(const KPBindingOptions& options, const QVariant& modelValue)
{
    if (const auto marker = kpBindingMarkerOf(modelValue)) {
        switch (*marker) {
        case KPBindingMarker::NoSelection:
            return options.noSelectionPlaceholder;
        case KPBindingMarker::MultipleValues:
            return options.multipleValuesPlaceholder;
        case KPBindingMarker::NotApplicable:
            return options.notApplicablePlaceholder;
        }
    }
    return options.nullPlaceholder;
}

// Looks at the model's value before any transformation, so a line edit shows its placeholder for
// null even when the transformer would have made text of it.
bool isPlaceholderCase(const QVariant& modelValue)
{
    return kpIsNullOrMissing(modelValue) || kpBindingMarkerOf(modelValue).has_value();
}

void showValue(QObject* target, const QString& binding, const KPBindingRecord& record)
{
    const QByteArray property = propertyForBinding(target, binding);
    if (property.isEmpty() || !record.info.observedObject)
        return;
    const QVariant modelValue = record.info.observedObject->valueForKeyPath(record.info.observedKeyPath);
    auto* lineEdit = qobject_cast<QLineEdit*>(target);
    if (lineEdit && binding == kBindingValue && isPlaceholderCase(modelValue)) {
        // A line edit shows the placeholder as its placeholder text, leaving the text empty.
        lineEdit->setText(QString());
        lineEdit->setPlaceholderText(placeholderFor(record.info.options, modelValue).toString());
        return;
    }
    // Puts the null placeholder back after a marker, or a field that last stood for multiple
    // values would show that text again once the user empties it.
    if (lineEdit && binding == kBindingValue)
        lineEdit->setPlaceholderText(record.info.options.nullPlaceholder.toString());
    QVariant shown = KPBinding::displayValue(record.info, modelValue);
    if (binding == kBindingHidden) {
        if (auto* widget = qobject_cast<QWidget*>(target))
            widget->setHidden(shown.toBool());
        return;
    }
    // Nothing to show and no placeholder given: the property gets the default value of its own
    // type, for example 0 for a slider or false for a button.
    if (!shown.isValid()) {
        const QMetaProperty meta =
            target->metaObject()->property(target->metaObject()->indexOfProperty(property.constData()));
        shown = QVariant(meta.metaType());
    }
    target->setProperty(property.constData(), shown);
}

void writeBack(QObject* target, const QString& binding)
{
    auto& table = bindingTable();
    const auto records = table.constFind(target);
    if (records == table.constEnd())
        return;
    const std::shared_ptr<KPBindingRecord> record = records->value(binding);
    // A signal caused by refresh() itself ends here, so what the widget made of the value does not
    // reach the model.
    if (!record || record->updatingWidget || !record->info.observedObject)
        return;
    QVariant value = target->property(propertyForBinding(target, binding).constData());
    if (binding == kBindingHidden)
        value = !value.toBool();
    // Where the transformer cannot be reversed, the widget's value goes to the model as it is.
    if (const KPValueTransformerRef transformer = KPBinding::transformerOfOptions(record->info.options)) {
        if (transformer->allowsReverseTransformation())
            value = transformer->reverseTransformedValue(value);
    }
    // The model's change notification must not set the widget back while the user edits it
    // (a formatting transformer would rewrite the text under the cursor).
    record->writingModel = true;
    record->info.observedObject->setValueForKeyPath(value, record->info.observedKeyPath);
    record->writingModel = false;
}

void refresh(QObject* target, const QString& binding)
{
    auto& table = bindingTable();
    const auto records = table.constFind(target);
    if (records == table.constEnd())
        return;
    const std::shared_ptr<KPBindingRecord> record = records->value(binding);
    if (!record || record->writingModel)
        return;
    // Setting a spin box or button emits the same signals as a user's edit. If the model holds 150
    // and a spin box stops at 99, the box shows 99 and emits valueChanged(99); with this flag set
    // writeBack() returns and the model keeps 150.
    record->updatingWidget = true;
    showValue(target, binding, *record);
    record->updatingWidget = false;
}
QMetaObject::Connection connectEdits(QObject* target, const QString& binding)
{
    // The other bindings run from model to widget only.
    if (binding != kBindingValue)
        return {};
    QPointer<QObject> guard(target);
    auto write = [guard, binding] {
        if (guard)
            writeBack(guard, binding);
    };
    if (auto* lineEdit = qobject_cast<QLineEdit*>(target)) {
        // Once editing ends the field shows the model's value again, transformed.
        QObject::connect(lineEdit, &QLineEdit::editingFinished, lineEdit, [guard, binding] {
            if (guard)
                refresh(guard, binding);
        });
        // textEdited() is emitted for the user's typing but not for setText(), so showing a value
        // starts no write.
        return QObject::connect(lineEdit, &QLineEdit::textEdited, lineEdit, write);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(target))
        return QObject::connect(button, &QAbstractButton::toggled, button, write);
    if (auto* spin = qobject_cast<QSpinBox*>(target))
        return QObject::connect(spin, &QSpinBox::valueChanged, spin, write);
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(target))
        return QObject::connect(spin, &QDoubleSpinBox::valueChanged, spin, write);
    if (auto* slider = qobject_cast<QAbstractSlider*>(target))
        return QObject::connect(slider, &QAbstractSlider::valueChanged, slider, write);
    if (auto* combo = qobject_cast<QComboBox*>(target))
        return QObject::connect(combo, &QComboBox::currentTextChanged, combo, write);
    return {};
}

} // namespace

// A transformer given directly wins over one given by name; null means that values pass unchanged.
KPValueTransformerRef KPBinding::transformerOfOptions(const KPBindingOptions& options)
{
    if (options.valueTransformer)
        return options.valueTransformer;
    if (!options.valueTransformerName.isEmpty())
        return KPValueTransformer::valueTransformerForName(options.valueTransformerName);
    return nullptr;
}

// Markers bypass the transformer and go straight to their placeholder. Null does reach it, so a
// transformer that turns null into true yields true; the null placeholder applies only when the
// result is still null or missing.
QVariant KPBinding::displayValue(const KPBindingInfo& info, const QVariant& modelValue)
{
    if (kpBindingMarkerOf(modelValue))
        return placeholderFor(info.options, modelValue);
    QVariant value = modelValue;
    if (const KPValueTransformerRef transformer = transformerOfOptions(info.options))
        value = transformer->transformedValue(value);
    if (kpIsNullOrMissing(value))
        return info.options.nullPlaceholder;
    return value;
}

bool KPBinding::bind(QObject* target, const QString& binding, KPObject* observed, const QString& keyPath,
                     const KPBindingOptions& options)
{
    // Checked before unbind(), so a refused call leaves an existing binding of that name in place.
    if (!target || !observed || propertyForBinding(target, binding).isEmpty())
        return false;
    unbind(target, binding);
    auto record = std::make_shared<KPBindingRecord>();
    record->info = {observed, keyPath, options};
    // Empty when no shared_ptr owns the object; the caller must then keep it alive for as long as
    // it is bound.
    record->holder = observed->weak_from_this().lock();
    QPointer<QObject> guard(target);
    record->observation = kpObserve(observed, keyPath, 0, [guard, binding](const QString&, KPObject*, const KPKeyValueChange&) {
        if (KPMainThread::isMainThread()) {
            if (guard)
                refresh(guard, binding);
            return;
        }
        // The target may be destroyed before the main thread gets to this call, hence the second
        // look at the guard inside it.
        KPMainThread::perform([guard, binding] {
            if (guard)
                refresh(guard, binding);
        });
    });
    record->edits = connectEdits(target, binding);
    auto& table = bindingTable();
    // The table is keyed by address, so the entry has to go with the target, or a new object at
    // the same address would inherit its bindings. The pointer serves as a key here and is not
    // dereferenced.
    if (!table.contains(target))
        QObject::connect(target, &QObject::destroyed, [target] { bindingTable().remove(target); });
    table[target].insert(binding, record);
    // Comes after the insertion because refresh() finds the record through the table; it shows the
    // initial value without waiting for a change.
    refresh(target, binding);
    return true;
}

void KPBinding::unbind(QObject* target, const QString& binding)
{
    auto& table = bindingTable();
    auto records = table.find(target);
    if (records == table.end())
        return;
    // The target's entry stays in the table even when this was its last binding, so a later bind()
    // does not connect to destroyed() a second time.
    if (const std::shared_ptr<KPBindingRecord> record = records->take(binding))
        QObject::disconnect(record->edits);
}

// Returns a copy of what bind() was given, or nothing when the target or the name is not bound.
std::optional<KPBindingInfo> KPBinding::infoForBinding(const QObject* target, const QString& binding)
{
    const auto& table = bindingTable();
    const auto records = table.constFind(target);
    if (records == table.constEnd())
        return std::nullopt;
    const std::shared_ptr<KPBindingRecord> record = records->value(binding);
    if (!record)
        return std::nullopt;
    return record->info;
}

QStringList KPBinding::exposedBindings(const QObject* target)
{
    if (!target)
        return {};
    QStringList names;
    if (target->metaObject()->userProperty().isValid())
        names << kBindingValue;
    if (qobject_cast<const QWidget*>(target))
        names << QStringLiteral("enabled") << kBindingHidden << QStringLiteral("toolTip");
    const auto& table = bindingTable();
    const auto records = table.constFind(target);
    if (records != table.constEnd()) {
        QStringList others;
        for (auto it = records->constBegin(); it != records->constEnd(); ++it) {
            if (!names.contains(it.key()))
                others << it.key();
        }
        // QHash has no fixed order, so the extra names are sorted to keep the list stable. A line
        // edit with maxLength bound gives value, enabled, hidden, toolTip, maxLength.
        others.sort();
        names << others;
    }
    return names;
}
