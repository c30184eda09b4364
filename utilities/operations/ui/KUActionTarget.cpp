/*
 * Keeps a target's validity and turns each change that may affect its actions into one
 * notification. The target observes itself under "valid", so its own changes and those of watched
 * outside objects meet in observeValueForKeyPath, which posts the selectors. The dictionary of
 * watched objects serves both to add and to remove the observations, so it must not change between
 * the two.
 */
#include "utilities/operations/ui/KUActionTarget.h"

#include "extensions/appkit/KUWindowFieldEditor.h"
#include "extensions/foundation/KUObservingSimple.h"
#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPNotificationCenter.h"

#include <QApplication>
#include <QWidget>

KP_REGISTER_CLASS(KUActionTarget, KPResponder);

namespace {
const QString kInvokeControlValidationObservers = QStringLiteral("invokeControlValidationObservers");
}

KUActionTarget::KUActionTarget()
{
    KUSimpleObserving::addObserver(this, this, kValid);
}

KUActionTarget::~KUActionTarget()
{
    KUSimpleObserving::removeObserver(this, this, kValid);
    // Takes this target off the outside objects, which may live longer than it does.
    setInvokeControlValidationObservers(std::nullopt);
}

void KUActionTarget::setValid(bool valid)
{
    if (valid == mValid)
        return;
    // Announced by hand around the write, so that observers can be told both before and after it.
    willChangeValueForKey(kValid);
    mValid = valid;
    didChangeValueForKey(kValid);
}

bool KUActionTarget::automaticallyNotifiesObserversForKey(const QString& key) const
{
    // Both keys are announced by their setters; automatic notification on top would report a
    // change twice.
    if (key == kValid || key == kInvokeControlValidationObservers)
        return false;
    return KPResponder::automaticallyNotifiesObserversForKey(key);
}

QVariant KUActionTarget::valueForKey(const QString& key) const
{
    if (key == kValid)
        return mValid;
    if (key == QLatin1String("selectors"))
        return mSelectors;
    return KPResponder::valueForKey(key);
}

void KUActionTarget::setInvokeControlValidationObservers(std::optional<ControlValidationObservers> observers)
{
    // Has to come before the assignment, as the removal walks the old dictionary and needs its
    // objects.
    if (mObservers)
        removeControlValidationKVO();
    willChangeValueForKey(kInvokeControlValidationObservers);
    mObservers = std::move(observers);
    didChangeValueForKey(kInvokeControlValidationObservers);
    establishControlValidation();
}

void KUActionTarget::establishControlValidation()
{
    if (!mObservers)
        return;
    for (auto it = mObservers->constBegin(); it != mObservers->constEnd(); ++it) {
        if (it.value())
            KUSimpleObserving::addObserver(it.value().get(), this, it.key());
    }
}

void KUActionTarget::removeControlValidationKVO()
{
    if (!mObservers)
        return;
    for (auto it = mObservers->constBegin(); it != mObservers->constEnd(); ++it) {
        // Skips the same null entries as establishControlValidation, so removals match additions.
        if (it.value())
            KUSimpleObserving::removeObserver(it.value().get(), this, it.key());
    }
}

bool KUActionTarget::isListeningForKeyPath(const QString& keyPath, const KPObject* object) const
{
    if (!mObservers)
        return false;
    const auto found = mObservers->constFind(keyPath);
    // Key path and object must both match: the same key path changing on another object does not
    // count.
    return found != mObservers->constEnd() && found.value().get() == object;
}

void KUActionTarget::setSelectors(const QStringList& selectors)
{
    mSelectors = selectors;
    noteActionsChanged();
}

QStringList KUActionTarget::knownActions() const
{
    // Own selectors come first and inherited ones follow without duplicates: "a", "b" plus "b",
    // "c" gives "a", "b", "c". They are listed even while the target is invalid.
    QStringList actions = mSelectors;
    for (const QString& action : KPResponder::knownActions()) {
        if (!actions.contains(action))
            actions << action;
    }
    return actions;
}

bool KUActionTarget::respondsToAction(const QString& action) const
{
    // For its own selectors validity alone decides; an invalid target does not fall back to the
    // base class.
    if (mSelectors.contains(action))
        return mValid;
    return KPResponder::respondsToAction(action);
}

std::optional<bool> KUActionTarget::validateMenuItem(const KPValidatedItem&)
{
    QWidget* window = KPApplication::shared().keyWindow();
    QWidget* editor = KUWindowFieldEditor::currentFieldEditor(window);
    // With no key window or no field editor the answer is true; it is false only if the editor has
    // the window's focus.
    return !(editor && window && editor == window->focusWidget());
}

void KUActionTarget::observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange&)
{
    if ((object == this && keyPath == kValid) || isListeningForKeyPath(keyPath, object)) {
        KPNotificationCenter::defaultCenter().post(KUActionTargetStateCouldHaveBeenChangedNotification, &mSelectors);
        return;
    }
    // A change that matches neither the own key nor a watched pair posts nothing and is logged as
    // an error.
    const QVariantMap metaData{
        {QStringLiteral("class"), className()},
        {QStringLiteral("prettyFunctionOutput"),
         QStringLiteral("-[KUActionTarget observeValueForKeyPath:ofObject:change:context:]")},
        {QStringLiteral("pointer"), kpFormat(QStringLiteral("%p"), static_cast<const void*>(this))},
    };
    KULogger::logMessage(kpFormat(QStringLiteral("No observer found for keyPath %@ of object %@"), keyPath,
                                  object ? object->description() : QStringLiteral("(null)")),
                         0, QStringLiteral("error"), QStringLiteral("KorvaneUtilities"), metaData);
}
