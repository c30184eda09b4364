#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <memory>
#include <type_traits>

struct KPKeyValueChange;
class KPObjectSideTable;

// Kinds of change that observers are told (the values are the platform's).
enum class KPKeyValueChangeKind { Setting = 1, Insertion = 2, Removal = 3, Replacement = 4 };
// Mutations of an unordered to-many property.
enum class KPKeyValueSetMutation { Union = 1, Minus = 2, Intersect = 3, Set = 4 };

// Observing options: 0 (none) is the common case.
using KPKeyValueObservingOptions = unsigned;
inline constexpr KPKeyValueObservingOptions KPKeyValueObservingOptionNew = 0x01;
inline constexpr KPKeyValueObservingOptions KPKeyValueObservingOptionOld = 0x02;
inline constexpr KPKeyValueObservingOptions KPKeyValueObservingOptionInitial = 0x04;
inline constexpr KPKeyValueObservingOptions KPKeyValueObservingOptionPrior = 0x08;

// Root of the classes that the class registry creates by name. Every object can be observed by
// key path and can observe others (KPKeyValueObserving.h). It also carries a generic property
// store: a class exposes a property by key without writing storage or notification code.
class KPObject : public std::enable_shared_from_this<KPObject>
{
public:
    KPObject() = default;
    // Copies carry the stored properties, never observers or registrations.
    KPObject(const KPObject& other);
    KPObject& operator=(const KPObject& other);
    virtual ~KPObject();

    virtual QString className() const { return QStringLiteral("KPObject"); }
    // "<ClassName: 0x…>" unless a class says more.
    virtual QString description() const;
    static QString staticClassName() { return QStringLiteral("KPObject"); }

    // Key-value coding: subclasses answer their keys and call the base for the rest. The base
    // answers the keys of the property store and raises the platform's undefined-key
    // exception for every other key.
    virtual QVariant valueForKey(const QString& key) const;
    virtual void setValueForKey(const QVariant& value, const QString& key);
    QVariant valueForKeyPath(const QString& keyPath) const;
    void setValueForKeyPath(const QVariant& value, const QString& keyPath);

    // Observing. The observer is held weakly: a destroyed observer is never called and its
    // registrations lapse. Registrations are counted: adding twice needs removing twice, and
    // removing one that is not registered raises the platform's range exception.
    void addObserver(KPObject* observer, const QString& keyPath, KPKeyValueObservingOptions options = 0);
    void removeObserver(KPObject* observer, const QString& keyPath);
    // True while at least one registration of anyone exists for the key path.
    bool hasObservers(const QString& keyPath) const;
    // False only while nothing can observe the object (no registration was ever made on it, nor
    // a stored property): change announcements may then be skipped, with nobody to hear them.
    bool hasAnyObservers() const { return mSide.load(std::memory_order_acquire) != nullptr; }

    // Called on the changing thread, outside every lock of the engine.
    virtual void observeValueForKeyPath(const QString& keyPath, KPObject* object, const KPKeyValueChange& change);

    // The properties this object's own class declares (its superclasses' are not included), in
    // the order of declaration: by default the keys its constructor declared with
    // declareStoredKey(); a class with properties of its own storage lists them in an override.
    virtual QStringList declaredPropertyKeys() const;

    // Class-level answers, asked of an instance. Automatic notification covers the property
    // store and changeValueForKey(); a class announces a key by hand when it answers false.
    virtual bool automaticallyNotifiesObserversForKey(const QString& key) const;
    // Key paths (relative to this object) whose changes change the value of key.
    virtual QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const;

    // Change announcements for a property with its own storage. Every will has its did on
    // the same thread; pairs nest.
    void willChangeValueForKey(const QString& key);
    void didChangeValueForKey(const QString& key);
    void willChange(KPKeyValueChangeKind kind, const QList<qsizetype>& indexes, const QString& key);
    void didChange(KPKeyValueChangeKind kind, const QList<qsizetype>& indexes, const QString& key);
    void willChangeValueForKey(const QString& key, KPKeyValueSetMutation mutation, const QVariantList& objects);
    void didChangeValueForKey(const QString& key, KPKeyValueSetMutation mutation, const QVariantList& objects);

    // Runs change() between will- and did-change of key when the key notifies automatically,
    // bare otherwise: the usual body of a typed C++ setter.
    template <typename Change> void changeValueForKey(const QString& key, Change&& change)
    {
        if (!hasAnyObservers() || !automaticallyNotifiesObserversForKey(key)) {
            change();
            return;
        }
        performObservedChange(
            key, [](void* c) { (*static_cast<std::remove_reference_t<Change>*>(c))(); }, &change);
    }
    // The same with a plain function: will-change, apply(context), did-change.
    void performObservedChange(const QString& key, void (*apply)(void*), void* context);
    // The same for a change whose did half may lapse: the observers are told after the change
    // only when apply(context) answers true (a class that stops announcing mid-change).
    void performObservedChange(const QString& key, bool (*apply)(void*), void* context);

protected:
    // The property store. Setting announces the change when the key notifies automatically,
    // on every set, also when the value stays the same. A stored key exists from its first set
    // or declaration on; only stored keys answer through the base key-value coding.
    void declareStoredKey(const QString& key, const QVariant& initialValue = QVariant());
    bool hasStoredKey(const QString& key) const;
    QVariant storedValue(const QString& key) const;
    void setStoredValue(const QString& key, QVariant value);
    // Without any announcement (for loading and for setters that announce themselves).
    void setPrimitiveStoredValue(const QString& key, const QVariant& value);
    QStringList storedKeys() const;

    // To-many stored properties: ordered ones hold a QVariantList and announce their indexes,
    // unordered ones hold a QVariantList of distinct members and announce set mutations.
    void insertStoredObjects(const QString& key, const QVariantList& objects, const QList<qsizetype>& indexes);
    void removeStoredObjectsAtIndexes(const QString& key, const QList<qsizetype>& indexes);
    void replaceStoredObjects(const QString& key, const QList<qsizetype>& indexes, const QVariantList& objects);
    void unionStoredSet(const QString& key, const QVariantList& objects);
    void minusStoredSet(const QString& key, const QVariantList& objects);

private:
    friend class KPObjectSideTable;
    friend struct KPObservationEngine;
    KPObjectSideTable& side() const;

    // Observation info, observer anchor and stored properties, made on first use.
    mutable std::atomic<KPObjectSideTable*> mSide{nullptr};
};

// Objects travel inside values as shared references.
using KPObjectRef = std::shared_ptr<KPObject>;
// Two pointers that move bitwise: a QVariant holds the reference in its own storage instead of
// a heap block per value.
Q_DECLARE_TYPEINFO(KPObjectRef, Q_RELOCATABLE_TYPE);
Q_DECLARE_METATYPE(KPObjectRef)

// Declares the class name of a registered class inside its body.
#define KP_OBJECT(Class)                                                                                    \
public:                                                                                                     \
    static QString staticClassName() { return QStringLiteral(#Class); }                                    \
    QString className() const override { return QStringLiteral(#Class); }                                  \
                                                                                                            \
private:
