/*
 * Holds an ordered list of groups, each an ordered list of elements, and tells observers when
 * either list changes. The controller's add, insert and remove methods pass their change as a
 * closure to the helpers at the top, which run it bare while notify() is false and otherwise wrap
 * it in an announcement by the controller, with the group's own nested inside where it has
 * observers. The mNotify flag is shared by transactions, by the batch removal and by the helpers,
 * which read it again after the change. Searches go through the groups in order and then through
 * their elements, and stop at the first match.
 */
#include "ui/kit/KIGroupController.h"

#include "logging/KULogger.h"
#include "platform/core/KPException.h"

namespace {

const QString kGroupControllerModule = QStringLiteral("KorvaneUserInterface");

// Wraps each item as a reference to the base object type, the form in which valueForKey hands out
// lists of groups and of elements alike.
template <typename T> QVariantList objectList(const QList<std::shared_ptr<T>>& list)
{
    QVariantList objects;
    objects.reserve(list.size());
    for (const std::shared_ptr<T>& item : list)
        objects.append(QVariant::fromValue(KPObjectRef(item)));
    return objects;
}

template <typename T> void checkIndex(const QList<T>& list, qint64 index, bool insertion)
{
    // Inserting may go one past the last item, removing may not. A list of 3 accepts 0 to 3 for
    // insertion and 0 to 2 for removal; with an empty list the removal limit is -1, so any index
    // raises.
    const qint64 limit = insertion ? list.size() : list.size() - 1;
    if (index < 0 || index > limit)
        KPException::raise(KPRangeException,
                           QStringLiteral("index %1 beyond bounds [0 .. %2]").arg(index).arg(qint64(list.size()) - 1));
}

// One announced change of the key in one call of the engine, which needs no entry on the
// thread's stack of pending changes. The did half is told only while the controller notifies:
// an observer of the prior notification may silence it.
template <typename Change>
void announce(KPObject& object, const QString& key, const KIGroupController& controller, Change& change)
{
    // The callback is a lambda without captures that gets one untyped pointer, so the references
    // travel in this struct. It lives on the stack and is valid only until the call returns.
    struct Context
    {
        const KIGroupController& controller;
        Change& change;
    } context{controller, change};
    object.performObservedChange(
        key,
        [](void* c) {
            auto* context = static_cast<Context*>(c);
            context->change();
            return context->controller.notify();
        },
        &context);
}

template <typename Change> void changeArrangedGroups(KIGroupController& controller, Change&& change)
{
    // Silenced, the change itself still runs; just the announcement is left out.
    if (!controller.notify()) {
        change();
        return;
    }
    announce(controller, KIArrangedGroupsKey, controller, change);
}

// Controller first, the group nested inside. The group is found once the controller's prior
// observers are told, and held while its own are; a group nobody ever observed has nobody to
// tell. change(group) makes the change.
template <typename FindGroup, typename Change>
void changeFoundGroupsElements(KIGroupController& controller, FindGroup&& findGroup, Change&& change)
{
    if (!controller.notify()) {
        change(findGroup());
        return;
    }
    auto nested = [&] {
        KIGroup* group = findGroup();
        if (group && group->hasAnyObservers()) {
            const std::shared_ptr<KPObject> keep = group->weak_from_this().lock();
            auto inGroup = [&] { change(group); };
            announce(*group, KIArrangedElementsKey, controller, inGroup);
        } else {
            // Reached with a null group too, so change must cope with one. The controller's
            // announcement is already under way at this point and is completed either way.
            change(group);
        }
    };
    announce(controller, KIArrangedElementsKey, controller, nested);
}

// The same for a group known beforehand, or none.
template <typename Change> void changeArrangedElements(KIGroupController& controller, KIGroup* group, Change&& change)
{
    // The group handed to the inner closure is ignored, because the caller's change already holds
    // what it needs.
    changeFoundGroupsElements(
        controller, [group] { return group; }, [&](KIGroup*) { change(); });
}

} // namespace

// KIGroupElement

KIGroupElementRef KIGroupElement::element(const QString& name, const QColor& color)
{
    // The fields are set directly and not through the setters, since a new object has no observers
    // to tell.
    auto element = std::make_shared<KIGroupElement>();
    element->mName = name;
    element->mColor = color;
    return element;
}

void KIGroupElement::setName(const QString& name)
{
    changeValueForKey(QStringLiteral("name"), [&] { mName = name; });
}

void KIGroupElement::setColor(const QColor& color)
{
    changeValueForKey(QStringLiteral("color"), [&] { mColor = color; });
}

void KIGroupElement::setActive(bool active)
{
    changeValueForKey(QStringLiteral("active"), [&] { mActive = active; });
}

void KIGroupElement::setRepresentedObjects(const QVariantMap& objects)
{
    changeValueForKey(QStringLiteral("representedObjects"), [&] { mRepresentedObjects = objects; });
}

void KIGroupElement::setRepresentedObject(const QVariant& object, const QString& key)
{
    // The whole dictionary is announced as changed, whichever key inside it was replaced.
    changeValueForKey(QStringLiteral("representedObjects"), [&] { mRepresentedObjects.insert(key, object); });
}

bool KIGroupElement::standsFor(const QVariant& object) const
{
    // The key an object is stored under plays no part: a match under any key counts.
    for (auto it = mRepresentedObjects.cbegin(); it != mRepresentedObjects.cend(); ++it)
        if (it.value() == object)
            return true;
    return false;
}

QVariant KIGroupElement::valueForKey(const QString& key) const
{
    if (key == QLatin1String("name"))
        return mName;
    if (key == QLatin1String("color"))
        return mColor;
    if (key == QLatin1String("active"))
        return mActive;
    if (key == QLatin1String("representedObjects"))
        return mRepresentedObjects;
    if (key == QLatin1String("allRepresentedObjects"))
        return allRepresentedObjects();
    return KPObject::valueForKey(key);
}

// KIGroup

KIGroupRef KIGroup::group(const QString& name)
{
    auto group = std::make_shared<KIGroup>();
    group->mName = name;
    return group;
}

void KIGroup::setElements(const QList<KIGroupElementRef>& elements)
{
    changeValueForKey(QStringLiteral("elements"), [&] { mElements = elements; });
}

void KIGroup::setName(const QString& name)
{
    changeValueForKey(QStringLiteral("name"), [&] { mName = name; });
}

QString KIGroup::description() const
{
    QString text = QStringLiteral("(");
    // Each element's description goes on an indented line of its own, separated by commas. A group
    // without elements gives an opening and a closing parenthesis on two lines.
    for (qsizetype i = 0; i < mElements.size(); ++i)
        text += (i ? QStringLiteral(",\n    ") : QStringLiteral("\n    ")) + mElements[i]->description();
    return text + QStringLiteral("\n)");
}

QVariant KIGroup::valueForKey(const QString& key) const
{
    if (key == KIArrangedElementsKey || key == QLatin1String("elements"))
        return objectList(mElements);
    if (key == QLatin1String("name"))
        return mName;
    return KPObject::valueForKey(key);
}

bool KIGroup::automaticallyNotifiesObserversForKey(const QString& key) const
{
    // This key is announced by hand through announce(), so automatic notification is turned down
    // for it; other keys follow the base class.
    return key != KIArrangedElementsKey && KPObject::automaticallyNotifiesObserversForKey(key);
}

// KIGroupController

void KIGroupController::setGroups(const QList<KIGroupRef>& groups)
{
    // Announced as "groups" and without asking notify(), unlike the add, insert and remove methods
    // below.
    changeValueForKey(QStringLiteral("groups"), [&] { mGroups = groups; });
}

QList<KIGroupElementRef> KIGroupController::arrangedElements() const
{
    // Counting first lets the result be allocated once. The list must hold no null group, as each
    // one is dereferenced here.
    qsizetype count = 0;
    for (const KIGroupRef& group : mGroups)
        count += group->mElements.size();
    QList<KIGroupElementRef> elements;
    elements.reserve(count);
    for (const KIGroupRef& group : mGroups)
        elements += group->mElements;
    return elements;
}

bool KIGroupController::containsGroup(const KIGroup* group) const
{
    for (const KIGroupRef& candidate : mGroups)
        if (candidate.get() == group)
            return true;
    return false;
}

void KIGroupController::addGroup(const KIGroupRef& group)
{
    changeArrangedGroups(*this, [&] { mGroups.append(group); });
}

void KIGroupController::insertGroup(const KIGroupRef& group, qint64 index)
{
    // Checked ahead of the announcement, so a bad index raises before observers hear of a change
    // that will not happen.
    checkIndex(mGroups, index, true);
    changeArrangedGroups(*this, [&] { mGroups.insert(qsizetype(index), group); });
}

void KIGroupController::removeGroup(const KIGroupRef& group)
{
    // Observers are told even when the group was not in the list.
    changeArrangedGroups(*this, [&] { mGroups.removeAll(group); });
}

void KIGroupController::removeGroupAtArrangedGroupIndex(qint64 index)
{
    checkIndex(mGroups, index, false);
    changeArrangedGroups(*this, [&] { mGroups.removeAt(qsizetype(index)); });
}

void KIGroupController::removeGroups(const QList<KIGroupRef>& groups)
{
    // One pass under one announcement, however many groups go.
    changeArrangedGroups(*this, [&] { mGroups.removeIf([&](const KIGroupRef& group) { return groups.contains(group); }); });
}

void KIGroupController::addElement(const KIGroupElementRef& element, const KIGroupRef& group)
{
    if (!group || !containsGroup(group.get())) {
        KU_LOG_ERROR(kGroupControllerModule, QStringLiteral("can't add element - unknown group!"));
        return;
    }
    changeArrangedElements(*this, group.get(), [&] { group->mElements.append(element); });
}

void KIGroupController::insertElement(const KIGroupElementRef& element, const KIGroupRef& group, qint64 index)
{
    if (!group || !containsGroup(group.get())) {
        KU_LOG_ERROR(kGroupControllerModule, QStringLiteral("can't add element into index - unknown group!"));
        return;
    }
    // Only -1 skips the check; any other negative index raises.
    if (index != -1)
        checkIndex(group->mElements, index, true);
    changeArrangedElements(*this, group.get(), [&] {
        if (index == -1)
            group->mElements.append(element);
        else
            group->mElements.insert(qsizetype(index), element);
    });
}

void KIGroupController::removeElement(const KIGroupElementRef& element)
{
    // Compared by address, so that an element passed from the list itself is not copied to
    // outlive its removal, and the group found without a reference of its own.
    const KIGroupElement* removed = element.get();
    // Filled in by the search when the group is found inside the announcement, then read by the
    // change that follows it.
    qsizetype first = 0;
    changeFoundGroupsElements(
        *this, [&] { return groupOf(removed, &first); },
        [&](KIGroup* group) {
            // No group holds the element: nothing is removed, though the controller's announcement
            // goes ahead.
            if (!group)
                return;
            QList<KIGroupElementRef>& elements = group->mElements;
            const auto isRemoved = [removed](const KIGroupElementRef& e) { return e.get() == removed; };
            // An observed group's prior observers may have changed it since it was searched.
            if (group->hasAnyObservers()) {
                elements.removeIf(isRemoved);
                return;
            }
            // Else the first occurrence is where the search found it; later ones are rare.
            elements.removeAt(first);
            // Backwards, because a removal shifts the later items down, and no further than first,
            // because the search found nothing before it. In A, X, B, X the search gives 1; after
            // the first removal the list is A, B, X and the loop checks indexes 2 and 1, removing
            // the X at 2. Reading through as_const avoids detaching the list for a mere
            // comparison.
            for (qsizetype i = elements.size() - 1; i >= first; --i)
                if (isRemoved(std::as_const(elements)[i]))
                    elements.removeAt(i);
        });
}

void KIGroupController::removeElementFromGroup(const KIGroupRef& group, qint64 index)
{
    // A null group is passed over silently, before its list is touched. Unlike in addElement, the
    // group is not looked up in groups().
    if (!group)
        return;
    checkIndex(group->mElements, index, false);
    changeArrangedElements(*this, group.get(), [&] { group->mElements.removeAt(qsizetype(index)); });
}

void KIGroupController::removeElements(const QList<KIGroupElementRef>& elements)
{
    // Passing no group leaves the outer announcement to the controller alone. With mNotify off,
    // each removeElement inside takes the silent path.
    changeArrangedElements(*this, nullptr, [&] {
        const bool notify = mNotify;
        mNotify = false;
        for (const KIGroupElementRef& element : elements)
            removeElement(element);
        // The earlier value is put back, not simply true, so a call inside a transaction stays
        // silent. It has to happen within the closure: announce() reads notify() right after the
        // change and would otherwise drop the second half of the announcement.
        mNotify = notify;
    });
}

KIGroup* KIGroupController::groupOf(const KIGroupElement* element, qsizetype* index) const
{
    for (const KIGroupRef& group : mGroups) {
        const QList<KIGroupElementRef>& elements = group->mElements;
        for (qsizetype i = 0; i < elements.size(); ++i)
            if (elements[i].get() == element) {
                // Written only on a hit; without one the caller's variable keeps its value.
                if (index)
                    *index = i;
                return group.get();
            }
    }
    return nullptr;
}

KIGroupRef KIGroupController::groupForElement(const KIGroupElement* element) const
{
    KIGroup* group = groupOf(element);
    // The search returns a bare pointer, which stays good because mGroups still holds the group;
    // the caller gets a shared reference that outlives a later removal.
    return group ? std::static_pointer_cast<KIGroup>(group->shared_from_this()) : nullptr;
}

KIGroupRef KIGroupController::groupForRepresentedObject(const QVariant& object) const
{
    for (const KIGroupRef& group : mGroups)
        for (const KIGroupElementRef& element : group->mElements)
            if (element->standsFor(object))
                return group;
    return nullptr;
}

KIGroupElementRef KIGroupController::elementForRepresentedObject(const QVariant& object) const
{
    for (const KIGroupRef& group : mGroups)
        for (const KIGroupElementRef& element : group->mElements)
            if (element->standsFor(object))
                return element;
    return nullptr;
}

QVariant KIGroupController::valueForKey(const QString& key) const
{
    if (key == KIArrangedGroupsKey || key == QLatin1String("groups"))
        return objectList(mGroups);
    if (key == KIArrangedElementsKey)
        return objectList(arrangedElements());
    if (key == QLatin1String("notify"))
        return mNotify;
    return KPObject::valueForKey(key);
}

bool KIGroupController::automaticallyNotifiesObserversForKey(const QString& key) const
{
    return key != KIArrangedGroupsKey && key != KIArrangedElementsKey && KPObject::automaticallyNotifiesObserversForKey(key);
}
