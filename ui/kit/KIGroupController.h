#pragma once

#include "platform/core/KPObject.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>

class KIGroup;
class KIGroupElement;
using KIGroupRef = std::shared_ptr<KIGroup>;
using KIGroupElementRef = std::shared_ptr<KIGroupElement>;

// The keys that views of an arrangement observe, announced by hand.
inline const QString KIArrangedGroupsKey = QStringLiteral("arrangedGroups");
inline const QString KIArrangedElementsKey = QStringLiteral("arrangedElements");
// The key under which an element keeps its tile of the sort selector.
inline const QString KIGroupElementSortViewKey = QStringLiteral("sortView");

// One item of an arrangement: a name, a colour, an active flag and the objects it stands for,
// by key. Its properties ("name", "color", "active", "representedObjects") are observable.
class KIGroupElement : public KPObject
{
    KP_OBJECT(KIGroupElement)

public:
    static KIGroupElementRef element(const QString& name = QString(), const QColor& color = QColor());

    QString name() const { return mName; }
    void setName(const QString& name);
    QColor color() const { return mColor; }
    void setColor(const QColor& color);
    bool isActive() const { return mActive; }
    void setActive(bool active);

    const QVariantMap& representedObjects() const { return mRepresentedObjects; }
    void setRepresentedObjects(const QVariantMap& objects);
    // Invalid when nothing is stored under the key.
    QVariant representedObjectForKey(const QString& key) const { return mRepresentedObjects.value(key); }
    // Replaces any object under the key.
    void setRepresentedObject(const QVariant& object, const QString& key);
    // Every stored object, in no defined order.
    QVariantList allRepresentedObjects() const { return mRepresentedObjects.values(); }

    QVariant valueForKey(const QString& key) const override;

private:
    friend class KIGroupController;
    bool standsFor(const QVariant& object) const;

    QVariantMap mRepresentedObjects;
    QString mName;
    QColor mColor;
    bool mActive = false;
};

// An ordered list of elements with a name. Its "arrangedElements" is its element list; its
// description is that of the list.
class KIGroup : public KPObject
{
    KP_OBJECT(KIGroup)

public:
    static KIGroupRef group(const QString& name = QString());

    const QList<KIGroupElementRef>& elements() const { return mElements; }
    void setElements(const QList<KIGroupElementRef>& elements);
    const QList<KIGroupElementRef>& arrangedElements() const { return mElements; }
    QString name() const { return mName; }
    void setName(const QString& name);

    QString description() const override;
    QVariant valueForKey(const QString& key) const override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;

private:
    friend class KIGroupController;
    QList<KIGroupElementRef> mElements;
    QString mName;
};

// The model of an ordered list of groups of elements (the rack's slots and panels). Changes of
// the groups are announced as "arrangedGroups", changes of elements as "arrangedElements" of
// the controller with the group's "arrangedElements" nested inside, while notify() is true.
// A transaction silences them; its owner tells the observers in its own way. Groups and
// elements compare by identity. Indexes outside a list raise the platform's range exception
// (KPException, KPRangeException). Main thread only.
class KIGroupController : public KPObject
{
    KP_OBJECT(KIGroupController)

public:
    KIGroupController() = default;

    const QList<KIGroupRef>& groups() const { return mGroups; }
    void setGroups(const QList<KIGroupRef>& groups);
    const QList<KIGroupRef>& arrangedGroups() const { return mGroups; }
    // Every group's elements, group after group.
    QList<KIGroupElementRef> arrangedElements() const;

    void addGroup(const KIGroupRef& group);
    void insertGroup(const KIGroupRef& group, qint64 index);
    // Every occurrence.
    void removeGroup(const KIGroupRef& group);
    void removeGroupAtArrangedGroupIndex(qint64 index);
    void removeGroups(const QList<KIGroupRef>& groups);

    // The group must be one of groups(); otherwise the call is logged and changes nothing.
    void addElement(const KIGroupElementRef& element, const KIGroupRef& group);
    // The index -1 appends.
    void insertElement(const KIGroupElementRef& element, const KIGroupRef& group, qint64 index);
    // Every occurrence, from the group groupForElement() finds; announced also when none does.
    void removeElement(const KIGroupElementRef& element);
    void removeElementFromGroup(const KIGroupRef& group, qint64 index);
    // One announcement of the controller for the whole list, none of the groups.
    void removeElements(const QList<KIGroupElementRef>& elements);

    // The first match, groups in order and elements in order; null for none.
    KIGroupRef groupForElement(const KIGroupElement* element) const;
    KIGroupRef groupForRepresentedObject(const QVariant& object) const;
    KIGroupElementRef elementForRepresentedObject(const QVariant& object) const;

    bool notify() const { return mNotify; }
    void setNotify(bool notify) { mNotify = notify; }
    // Transactions do not nest: one end ends any number of starts, and announces nothing.
    void startTransaction() { mNotify = false; }
    void endTransaction() { mNotify = true; }

    QVariant valueForKey(const QString& key) const override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;

private:
    bool containsGroup(const KIGroup* group) const;
    // The first group holding the element, and the element's first index in it.
    KIGroup* groupOf(const KIGroupElement* element, qsizetype* index = nullptr) const;

    QList<KIGroupRef> mGroups;
    bool mNotify = true;
};
