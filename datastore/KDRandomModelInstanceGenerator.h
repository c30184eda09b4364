#pragma once

#include "datastore/KDManagedObjectContext.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/core/KPObject.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>

// Keys of a fill result: objects processed and relationships connected.
inline const QString kFillUpEntityCount = QStringLiteral("fillUpEntityCount");
inline const QString kFillUpRelatoinshipCount = QStringLiteral("fillUpRelationshipCount");

// Objects in the order in which they were added, each once.
class KDGeneratedObjectSet
{
public:
    bool insert(const KPManagedObjectRef& object);
    bool contains(const KPManagedObject* object) const { return mMembers.contains(object); }
    const QList<KPManagedObjectRef>& objects() const { return mObjects; }
    qsizetype size() const { return mObjects.size(); }
    bool isEmpty() const { return mObjects.isEmpty(); }
    void unite(const KDGeneratedObjectSet& other);
    void clear();

private:
    QList<KPManagedObjectRef> mObjects;
    QSet<const KPManagedObject*> mMembers;
};

// A counted set of entity names, in name order.
using KDEntityNameCounts = QMap<QString, quint64>;

// Fills a store with instances of a model's entities: random attribute values, required
// relationships connected, further objects created where needed. Each run works synchronously on
// the calling thread inside transactions of the context and reports through the logger. Runs of
// one generator do not overlap.
class KDRandomModelInstanceGenerator : public KPObject
{
    KP_OBJECT(KDRandomModelInstanceGenerator)
public:
    // A uniformly distributed 32-bit number for every random choice.
    using RandomSource = std::function<quint32()>;

    KDRandomModelInstanceGenerator(quint64 targetObjectCount, quint64 flushInterval, KPManagedObjectModelRef model,
                                   KDManagedObjectContextRef context);
    ~KDRandomModelInstanceGenerator() override;

    // A random concrete entity of the model (empty when it has none).
    QString randomConcreteEntityName();

    void startRelationshipReconnection();
    void startAttributeModification();
    // Raises KPException (generic) when the counts disagree with the store and the run was not
    // announced as simultaneous with other writers; logs the disagreement otherwise.
    KDEntityNameCounts startGenerationSimultaneouslyToOtherThreads(bool simultaneous);
    void fillRelationshipsForAllEntities();

    void randomizeAttributesOfObject(const KPManagedObjectRef& object);
    void randomizeAttribute(const QString& name, const KPManagedObjectRef& object);
    KDGeneratedObjectSet completeRelationshipsForObject(const KPManagedObjectRef& object);
    QVariantMap fillRelationshipsForObjects(const QList<KPManagedObjectRef>& objects, bool includeOptionalRelationships);
    quint64 fillRelationshipsForObject(const KPManagedObjectRef& object, bool includeOptionalRelationships,
                                       KDGeneratedObjectSet* newlyCreatedObjects);
    KDGeneratedObjectSet destinationObjectsForObject(const KPManagedObjectRef& object,
                                                     const KPRelationshipDescription* relationship,
                                                     bool includeOptionalRelationships,
                                                     KDGeneratedObjectSet* newlyCreatedDestinationObjects);
    void connectObject(const KPManagedObjectRef& object, const KPRelationshipDescription* relationship,
                       const KDGeneratedObjectSet& destinationObjects);
    // True when connecting object through the relationship to the candidate would close a cycle
    // (an object met twice on the way counts as one).
    bool wouldResultInSelfReferencingLoopForObject(const KPManagedObjectRef& object, const KPManagedObjectRef& candidate,
                                                   const KPRelationshipDescription* relationship);

    quint64 targetObjectCount() const;
    void setTargetObjectCount(quint64 count);
    quint64 flushInterval() const;
    void setFlushInterval(quint64 interval);
    KPManagedObjectModelRef model() const;
    void setModel(KPManagedObjectModelRef model);
    KDManagedObjectContextRef context() const;
    void setContext(KDManagedObjectContextRef context);

    // The random source; getrandom(2) unless replaced (tests give a seeded one).
    void setRandomSource(RandomSource source);
    // Called after every generation pass with the created count so far (tests).
    void setGenerationPassHook(std::function<void(quint64)> hook);

private:
    quint32 random();
    QStringList concreteEntityNames() const;
    KPManagedObjectRef insertObject(const KPEntityDescription* entity);
    // Flushes and resets when more than the flush interval was handled since the last flush.
    void flushWhenDue(KDManagedObjectTransactionRef& transaction, quint64& sinceFlush);
    // A random concrete entity with stored objects and its objects; false when no concrete entity
    // has any.
    bool pickEntityWithObjects(QString& name, QList<KPManagedObjectRef>& objects);

    quint64 mTargetObjectCount = 0;
    quint64 mFlushInterval = 0;
    mutable std::mutex mMutex;
    KPManagedObjectModelRef mModel;
    KDManagedObjectContextRef mContext;
    RandomSource mRandom;
    std::function<void(quint64)> mGenerationPassHook;
};
