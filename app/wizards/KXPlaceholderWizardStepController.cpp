/*
 * Keeps a wizard step's placeholders, passes them to an array controller for arranging, and tracks
 * which are marked so that the step knows whether it may proceed. Changes to the list notify
 * observers and then replace the array controller's content. Changes to a placeholder's "enabled"
 * value arrive through a small observer object, which updates mSelectedPlaceholders and then the
 * button state. Marks count towards proceeding only while their placeholder is among the arranged
 * objects, which are cached as a set until the arrangement changes.
 */
#include "app/wizards/KXPlaceholderWizardStepController.h"

#include "mediafiles/XBPlaceholder.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/ui/KPArrayController.h"

namespace {
const QString kKXPlaceholderEnabledKey = QStringLiteral("enabled");
} // namespace

// Tells its controller of the marked-state changes of the placeholders it observes for it.
class KXPlaceholderMarkedStateObserver : public KPObject
{
public:
    explicit KXPlaceholderMarkedStateObserver(KXPlaceholderWizardStepController* controller) : mController(controller) {}
    // Called from the controller's destructor. The observer is held by shared pointer and has only
    // a bare pointer back, which must be cleared before the controller is gone.
    void forget() { mController = nullptr; }
    void observeValueForKeyPath(const QString&, KPObject* object, const KPKeyValueChange&) override
    {
        if (!mController || !object)
            return;
        // The controller stores owning or weak references, so the bare object is turned back into
        // a shared pointer; objects that are not placeholders are ignored.
        if (auto placeholder = std::dynamic_pointer_cast<XBPlaceholder>(object->shared_from_this()))
            mController->markedStateDidChange(placeholder);
    }

private:
    KXPlaceholderWizardStepController* mController;
};

KXPlaceholderWizardStepController::KXPlaceholderWizardStepController()
    : mMarkedStateObserver(std::make_shared<KXPlaceholderMarkedStateObserver>(this))
{
    // Virtual calls made from here end in this class, so a subclass has to do its own first
    // update, as the outline step does in its constructor.
    setPlaceholderArrayController(std::make_shared<KPArrayController>());
}

KXPlaceholderWizardStepController::~KXPlaceholderWizardStepController()
{
    // The back pointer is cleared first, so that a change arriving during teardown finds no
    // controller. The entries are weak because a placeholder may already be gone, and then there
    // is nothing to unregister.
    static_cast<KXPlaceholderMarkedStateObserver&>(*mMarkedStateObserver).forget();
    for (const std::weak_ptr<XBPlaceholder>& weak : std::as_const(mObservedPlaceholders))
        if (const auto placeholder = weak.lock())
            placeholder->removeObserver(mMarkedStateObserver.get(), kKXPlaceholderEnabledKey);
    mObservedPlaceholders.clear();
    mArrangedObservation.reset();
}

void KXPlaceholderWizardStepController::setPlaceholderArrayController(const std::shared_ptr<KPArrayController>& controller)
{
    // The old observation ends before the controller is replaced, or changes in the old controller
    // would still call arrangedObjectsDidChange().
    mArrangedObservation.reset();
    mPlaceholderArrayController = controller;
    mArrangedSetValid = false;
    if (!controller)
        return;
    // The content is handed over before observation starts, so this first fill is not reported
    // through arrangedObjectsDidChange().
    placeholdersDidChange();
    mArrangedObservation =
        kpObserve(controller.get(), QStringLiteral("arrangedObjects"), 0,
                  [this](const QString&, KPObject*, const KPKeyValueChange&) { arrangedObjectsDidChange(); });
}

void KXPlaceholderWizardStepController::arrangedObjectsDidChange()
{
    // Only marks the cache as stale; isAnyPlaceholderSelected() rebuilds it when next asked.
    // Several changes in a row thus cost one rebuild.
    mArrangedSetValid = false;
}

// Detaching empties the array controller but keeps mPlaceholders. Changes made meanwhile stay in
// the list, and attaching again sends them in one go: 100 insertions while detached cost one
// setContent() call instead of 100.
void KXPlaceholderWizardStepController::setArrayControllerAttached(bool attached)
{
    if (mArrayControllerAttached == attached)
        return;
    mArrayControllerAttached = attached;
    if (attached)
        placeholdersDidChange();
    else if (mPlaceholderArrayController)
        mPlaceholderArrayController->setContent({});
}

// Sends the whole list each time, and does nothing while detached or without an array controller.
void KXPlaceholderWizardStepController::placeholdersDidChange()
{
    if (!mPlaceholderArrayController || !mArrayControllerAttached)
        return;
    QVariantList content;
    content.reserve(mPlaceholders.size());
    for (const std::shared_ptr<XBPlaceholder>& placeholder : mPlaceholders)
        content.append(kpObjectValue(placeholder));
    mPlaceholderArrayController->setContent(content);
}

void KXPlaceholderWizardStepController::updateButtonStates()
{
    // A skippable step that is set to be skipped can proceed with nothing marked; otherwise at
    // least one arranged placeholder must be marked.
    setCanProceedToNextStep(isSkippable() && skip() ? true : isAnyPlaceholderSelected());
}

// True when a marked placeholder is also arranged. If two are marked but neither is arranged, the
// answer is false although mSelectedPlaceholders is not empty.
bool KXPlaceholderWizardStepController::isAnyPlaceholderSelected() const
{
    if (mSelectedPlaceholders.isEmpty() || !mPlaceholderArrayController)
        return false;
    if (!mArrangedSetValid) {
        mArrangedSet.clear();
        const QVariantList arranged = mPlaceholderArrayController->arrangedObjects();
        mArrangedSet.reserve(arranged.size());
        for (const QVariant& value : arranged)
            mArrangedSet.insert(kpObjectFromValue(value).get());
        mArrangedSetValid = true;
    }
    for (auto it = mSelectedPlaceholders.cbegin(); it != mSelectedPlaceholders.cend(); ++it) {
        // The set holds KPObject addresses, so the key is converted to that base type before the
        // lookup.
        if (mArrangedSet.contains(static_cast<const KPObject*>(it.key())))
            return true;
    }
    return false;
}

// Searches in list order and returns the first match, or null when there is none.
std::shared_ptr<XBPlaceholder> KXPlaceholderWizardStepController::placeholderForRepresentedObject(const QVariant& object) const
{
    for (const std::shared_ptr<XBPlaceholder>& placeholder : mPlaceholders) {
        if (KPArrayController::sameObject(placeholder->representedObject(), object))
            return placeholder;
    }
    return nullptr;
}

void KXPlaceholderWizardStepController::setPlaceholders(const QList<std::shared_ptr<XBPlaceholder>>& placeholders)
{
    // The notifications are sent by hand because automatic ones are switched off for this key. The
    // marks and observations of earlier placeholders are not touched here.
    willChangeValueForKey(placeholdersKey);
    mPlaceholders = placeholders;
    didChangeValueForKey(placeholdersKey);
    placeholdersDidChange();
}

std::shared_ptr<XBPlaceholder> KXPlaceholderWizardStepController::objectInPlaceholdersAtIndex(quint64 index) const
{
    return index < quint64(mPlaceholders.size()) ? mPlaceholders.at(qsizetype(index)) : nullptr;
}

void KXPlaceholderWizardStepController::insertObjectInPlaceholdersAtIndex(const std::shared_ptr<XBPlaceholder>& placeholder,
                                                                          quint64 index)
{
    // An index equal to the size is valid and appends: with 3 placeholders, index 3 adds a fourth
    // and index 4 is ignored. The check must come before willChange(), so that a rejected call
    // announces nothing.
    if (!placeholder || index > quint64(mPlaceholders.size()))
        return;
    const QList<qsizetype> indexes{qsizetype(index)};
    willChange(KPKeyValueChangeKind::Insertion, indexes, placeholdersKey);
    mPlaceholders.insert(qsizetype(index), placeholder);
    didChange(KPKeyValueChangeKind::Insertion, indexes, placeholdersKey);
    placeholdersDidChange();
}

void KXPlaceholderWizardStepController::removeObjectFromPlaceholdersAtIndex(quint64 index)
{
    // Here the size itself is already out of range: with 3 placeholders, index 2 is the last that
    // removes anything.
    if (index >= quint64(mPlaceholders.size()))
        return;
    const QList<qsizetype> indexes{qsizetype(index)};
    willChange(KPKeyValueChangeKind::Removal, indexes, placeholdersKey);
    mPlaceholders.removeAt(qsizetype(index));
    didChange(KPKeyValueChangeKind::Removal, indexes, placeholdersKey);
    placeholdersDidChange();
}

void KXPlaceholderWizardStepController::replaceObjectInPlaceholdersAtIndex(quint64 index,
                                                                           const std::shared_ptr<XBPlaceholder>& placeholder)
{
    if (!placeholder || index >= quint64(mPlaceholders.size()))
        return;
    const QList<qsizetype> indexes{qsizetype(index)};
    willChange(KPKeyValueChangeKind::Replacement, indexes, placeholdersKey);
    mPlaceholders[qsizetype(index)] = placeholder;
    didChange(KPKeyValueChangeKind::Replacement, indexes, placeholdersKey);
    placeholdersDidChange();
}

void KXPlaceholderWizardStepController::addObjectToPlaceholders(const std::shared_ptr<XBPlaceholder>& placeholder)
{
    insertObjectInPlaceholdersAtIndex(placeholder, quint64(mPlaceholders.size()));
}

void KXPlaceholderWizardStepController::removeObjectFromPlaceholders(const std::shared_ptr<XBPlaceholder>& placeholder)
{
    // Compares pointers and removes the first occurrence only; a placeholder that is not in the
    // list is ignored.
    const qsizetype index = mPlaceholders.indexOf(placeholder);
    if (index >= 0)
        removeObjectFromPlaceholdersAtIndex(quint64(index));
}

// Replaces the set of marks without changing the placeholders' "enabled" values or updating the
// buttons. Nulls are skipped, and duplicates fall together under one key.
void KXPlaceholderWizardStepController::setSelectedPlaceholders(const QList<std::shared_ptr<XBPlaceholder>>& placeholders)
{
    mSelectedPlaceholders.clear();
    for (const std::shared_ptr<XBPlaceholder>& placeholder : placeholders) {
        if (placeholder)
            mSelectedPlaceholders.insert(placeholder.get(), placeholder);
    }
}

void KXPlaceholderWizardStepController::observeMarkedStateOfPlaceholder(const std::shared_ptr<XBPlaceholder>& placeholder)
{
    if (!placeholder)
        return;
    // An entry whose placeholder is gone belongs to an earlier row at the same address.
    if (const auto entry = mObservedPlaceholders.find(placeholder.get()); entry != mObservedPlaceholders.end()) {
        // A live entry means the observer is already registered, and registering again could
        // report each change twice. An expired entry is reused for the new placeholder, which
        // still needs its own registration.
        if (!entry->expired())
            return;
        *entry = placeholder;
    } else {
        mObservedPlaceholders.insert(placeholder.get(), placeholder);
    }
    placeholder->addObserver(mMarkedStateObserver.get(), kKXPlaceholderEnabledKey);
    // Observation reports later changes, so a mark that is already set has to be picked up here.
    // The buttons are not updated by this.
    if (placeholder->enabled() != 0)
        mSelectedPlaceholders.insert(placeholder.get(), placeholder);
}

// The pointer serves only as a key and is never dereferenced, so it may belong to a placeholder
// that no longer exists. The mark is dropped even if the placeholder was not being observed.
void KXPlaceholderWizardStepController::stopObservingMarkedStateOfPlaceholder(const XBPlaceholder* placeholder)
{
    if (const auto found = mObservedPlaceholders.find(placeholder); found != mObservedPlaceholders.end()) {
        // A placeholder that is gone took its registrations with it.
        if (const auto alive = found->lock())
            alive->removeObserver(mMarkedStateObserver.get(), kKXPlaceholderEnabledKey);
        mObservedPlaceholders.erase(found);
    }
    mSelectedPlaceholders.remove(placeholder);
}

// Changes the bookkeeping only: the placeholder's "enabled" value and the button state stay as
// they are.
void KXPlaceholderWizardStepController::setPlaceholderMarked(const std::shared_ptr<XBPlaceholder>& placeholder, bool marked)
{
    if (!placeholder)
        return;
    if (marked)
        mSelectedPlaceholders.insert(placeholder.get(), placeholder);
    else
        mSelectedPlaceholders.remove(placeholder.get());
}

void KXPlaceholderWizardStepController::markedStateDidChange(const std::shared_ptr<XBPlaceholder>& placeholder)
{
    // Any value other than 0 counts as marked, including -1 for a partial check. The set must be
    // updated before updateButtonStates(), which reads it.
    if (placeholder->enabled() != 0)
        mSelectedPlaceholders.insert(placeholder.get(), placeholder);
    else
        mSelectedPlaceholders.remove(placeholder.get());
    updateButtonStates();
}

void KXPlaceholderWizardStepController::setSearchString(const QString& searchString)
{
    changeValueForKey(searchStringKey, [&] { mSearchString = searchString; });
    updateSearchString();
    updateOutput();
    // The buttons come last because their state depends on the arranged objects, which a new
    // search may change.
    updateButtonStates();
}

QVariant KXPlaceholderWizardStepController::valueForKey(const QString& key) const
{
    if (key == placeholdersKey) {
        QVariantList values;
        values.reserve(mPlaceholders.size());
        for (const std::shared_ptr<XBPlaceholder>& placeholder : mPlaceholders)
            values.append(kpObjectValue(placeholder));
        return values;
    }
    if (key == searchStringKey)
        return mSearchString;
    return KXWizardStepController::valueForKey(key);
}

void KXPlaceholderWizardStepController::setValueForKey(const QVariant& value, const QString& key)
{
    if (key == searchStringKey) {
        setSearchString(value.toString());
    } else if (key == placeholdersKey) {
        QList<std::shared_ptr<XBPlaceholder>> placeholders;
        for (const QVariant& element : value.toList()) {
            // Elements that are not placeholders are dropped, so the resulting list can be shorter
            // than the one passed in.
            if (auto placeholder = kpObjectFromValue<XBPlaceholder>(element))
                placeholders.append(placeholder);
        }
        setPlaceholders(placeholders);
    } else {
        KXWizardStepController::setValueForKey(value, key);
    }
}

bool KXPlaceholderWizardStepController::automaticallyNotifiesObserversForKey(const QString& key) const
{
    // The methods that change the list send their own notifications; automatic ones would come on
    // top of them.
    if (key == placeholdersKey)
        return false;
    return KXWizardStepController::automaticallyNotifiesObserversForKey(key);
}

// Works out the new state from the marking, whether the placeholder is selectable, and whether it
// is highlighted. No marking sets an unselectable placeholder to 1, but some can clear it. For an
// unselectable one at 1, Mark and Unmark keep 1, while Toggle and MarkOnlySelected give 0.
void KXPlaceholderWizardStepController::applyMarking(KXPlaceholderMarking marking, XBPlaceholder& placeholder, bool highlighted)
{
    const bool selectable = placeholder.isSelectable();
    const qint32 current = placeholder.enabled();
    qint32 state = current;
    switch (marking) {
    case KXPlaceholderMarking::Toggle:
        // Any state other than 0 is cleared first, so a partial -1 becomes 0 and needs a second
        // toggle to reach 1.
        state = current != 0 ? 0 : (selectable ? 1 : 0);
        break;
    case KXPlaceholderMarking::Mark:
        state = selectable ? 1 : current;
        break;
    case KXPlaceholderMarking::Unmark:
        state = selectable ? 0 : current;
        break;
    case KXPlaceholderMarking::MarkOnlySelected:
        state = selectable && highlighted ? 1 : 0;
        break;
    case KXPlaceholderMarking::UnmarkOnlySelected:
        // A highlighted placeholder is cleared even when unselectable; one that is not highlighted
        // becomes marked if it is selectable and otherwise keeps its state.
        state = highlighted ? 0 : (selectable ? 1 : current);
        break;
    }
    // Skipping an unchanged state spares observers a notification, and with it a needless button
    // update.
    if (state != current)
        placeholder.setEnabled(state);
}
