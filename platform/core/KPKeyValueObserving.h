#pragma once

#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPObject.h"

#include <QList>
#include <QString>
#include <QHash>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>

// Key-value observing over KPObject (see KPObject.h for the registration and announcement
// calls). An observer registered for a key path hears of every change of the value at that key
// path, on the changing thread and outside the engine's locks:
// - a property of a class announces its changes automatically (the property store, or a C++
//   setter written with changeValueForKey) or by hand (willChange… / didChange…);
// - a dotted key path follows the objects along it, so a change of any hop is a change of the
//   path;
// - a key whose keyPathsForValuesAffectingValueForKey() lists other key paths changes whenever
//   one of them does.
// The engine keeps its registrations with the observed object, so a change costs the same
// however many other objects are observed, and it runs no timers or threads of its own.
//
// A typed property over the engine:
//     void setSaturation(double s) { changeValueForKey(kSaturation, [&] { mSaturation = s; }); }
//     QVariant valueForKey(const QString& key) const override
//     { return key == kSaturation ? QVariant(mSaturation) : KPObject::valueForKey(key); }
// or through the property store: declareStoredKey(kSaturation, 1.0) in the constructor, then
// storedValue(kSaturation) and setStoredValue(kSaturation, s).

// What an observer is told. Values are present only when the registration asked for them:
// newValue with KPKeyValueObservingOptionNew, oldValue with KPKeyValueObservingOptionOld.
// For to-many changes the values are QVariantLists of the members inserted, removed or replaced,
// and indexes lists the affected indexes of an ordered property (ascending).
struct KPKeyValueChange
{
    KPKeyValueChangeKind kind = KPKeyValueChangeKind::Setting;
    QVariant newValue;
    QVariant oldValue;
    QList<qsizetype> indexes;
    // True for the notification sent before the change (KPKeyValueObservingOptionPrior).
    bool isPrior = false;
};

// A registration with a callback, for code that is not a KPObject observer: it is removed
// when the observation is destroyed or reset, and its callback is never called afterwards.
// The observed object is held weakly; the callback receives the key path and the object.
class KPKeyValueObservation
{
public:
    using Callback = std::function<void(const QString& keyPath, KPObject* object, const KPKeyValueChange& change)>;

    KPKeyValueObservation() = default;
    KPKeyValueObservation(KPObject* object, const QString& keyPath, KPKeyValueObservingOptions options,
                          Callback callback);
    ~KPKeyValueObservation();
    KPKeyValueObservation(KPKeyValueObservation&& other) noexcept;
    KPKeyValueObservation& operator=(KPKeyValueObservation&& other) noexcept;
    KPKeyValueObservation(const KPKeyValueObservation&) = delete;
    KPKeyValueObservation& operator=(const KPKeyValueObservation&) = delete;

    bool isActive() const { return mObserver != nullptr; }
    void reset();

private:
    std::unique_ptr<KPObject> mObserver;
};

[[nodiscard]] KPKeyValueObservation kpObserve(KPObject* object, const QString& keyPath,
                                              KPKeyValueObservingOptions options,
                                              KPKeyValueObservation::Callback callback);

// A mutable dictionary as an observable object: every key of the dictionary is a key of the
// object (missing keys answer an invalid value instead of raising); setting announces the key
// and "description" (its property-list text). The "observable" setters announce only
// "description", for observers that show the whole dictionary.
class KPMutableDictionary : public KPObject
{
    KP_OBJECT(KPMutableDictionary)
public:
    KPMutableDictionary() = default;
    explicit KPMutableDictionary(const QVariantMap& contents);

    QVariantMap dictionary() const;
    QVariant objectForKey(const QString& key) const;
    qsizetype count() const;

    // Announces the key (and "description").
    void setObjectForKey(const QVariant& value, const QString& key);
    void removeObjectForKey(const QString& key);
    // Announces only "description".
    void setObservableObjectForKey(const QVariant& value, const QString& key);
    void removeObservableObjectForKey(const QString& key);

    QString description() const override;
    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

private:
    void store(const QString& key, const QVariant& value);
    mutable std::mutex mMutex;
    // Looked up far more often than listed: hashed, sorted only for dictionary().
    QHash<QString, QVariant> mContents;
};
