/*
 * Populates a data store with random instances of a model's entities and reworks objects already
 * stored there. Four entry points run synchronously inside context transactions: generation from
 * scratch, reconnecting relationships, changing attributes, and filling the relationships of the
 * store's whole model. Generation works in waves, where the objects created to satisfy one wave's
 * required relationships form the next wave. The fill methods instead reuse stored objects first
 * and create new ones when none fits, recursing into whatever they created. The three runs with a
 * target count end their transaction and reset the context from time to time through
 * flushWhenDue(). Random choices go through random(), so a replaced source steers them.
 */
#include "datastore/KDRandomModelInstanceGenerator.h"

#include "datastore/KDDataStoreErrors.h"
#include "datastore/KDFetchUtility.h"
#include "datastore/KDManagedObjectModelExtensions.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPKeyValueCoding.h"
#include "extensions/strings/KUStringSequenceCompare.h"
#include "logging/KULogger.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <cerrno>
#include <sys/random.h>
#include <vector>

namespace {

// Reads four bytes from the kernel and falls back to Qt's system generator when that does not work
// out. Up to eight attempts are made, so the function cannot spin forever on interrupted calls.
quint32 kdGeneratorSystemRandom()
{
    quint32 value = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t n = getrandom(&value, sizeof value, 0);
        // A value counts when its full four bytes arrived. A shorter read goes round again and
        // overwrites the buffer from its start.
        if (n == ssize_t(sizeof value))
            return value;
        // An interrupted call is worth repeating; another error would most likely repeat itself,
        // so the fallback takes over at once.
        if (n < 0 && errno != EINTR)
            break;
    }
    return QRandomGenerator::system()->generate();
}

// The entity itself, or its first concrete sub-entity, depth first in the model's order; null
// when there is none. The store refuses instances of abstract entities.
const KPEntityDescription* kdGeneratorInsertableEntity(const KPEntityDescription* entity)
{
    if (!entity)
        return nullptr;
    for (const KPEntityDescription* e : entity->selfAndSubentities())
        if (!e->isAbstract())
            return e;
    return nullptr;
}

// A fetch that yields no value becomes an empty list, so callers treat it just like an entity
// without stored objects.
QList<KPManagedObjectRef> kdGeneratorAllObjects(const QString& entityName, KDManagedObjectContext* context)
{
    return KDFetchUtility::allObjectsForEntity(entityName, context, false).value_or(QList<KPManagedObjectRef>{});
}

} // namespace

// Identity is the object's address, not its content. The list holds the references that go with
// the raw pointers in mMembers, so both containers must change together. Returns false for null
// and for an object already present, leaving the set as it was.
bool KDGeneratedObjectSet::insert(const KPManagedObjectRef& object)
{
    if (!object || mMembers.contains(object.get()))
        return false;
    mMembers.insert(object.get());
    mObjects.append(object);
    return true;
}

// Appends the other set's objects in their order and skips those already here: {A, B} united with
// {B, C} gives A, B, C.
void KDGeneratedObjectSet::unite(const KDGeneratedObjectSet& other)
{
    for (const KPManagedObjectRef& object : other.mObjects)
        insert(object);
}

void KDGeneratedObjectSet::clear()
{
    mObjects.clear();
    mMembers.clear();
}

// The random source starts as kdGeneratorSystemRandom() and stays so until setRandomSource()
// replaces it.
KDRandomModelInstanceGenerator::KDRandomModelInstanceGenerator(quint64 targetObjectCount, quint64 flushInterval,
                                                               KPManagedObjectModelRef model,
                                                               KDManagedObjectContextRef context)
    : mTargetObjectCount(targetObjectCount),
      mFlushInterval(flushInterval),
      mModel(std::move(model)),
      mContext(std::move(context)),
      mRandom(kdGeneratorSystemRandom)
{
}

KDRandomModelInstanceGenerator::~KDRandomModelInstanceGenerator() = default;

// An empty source set through setRandomSource() falls back to the system generator instead of
// raising std::bad_function_call.
quint32 KDRandomModelInstanceGenerator::random()
{
    return mRandom ? mRandom() : kdGeneratorSystemRandom();
}

QStringList KDRandomModelInstanceGenerator::concreteEntityNames() const
{
    QStringList names;
    if (const auto m = model())
        names = concreteEntitiesByName(*m).keys();
    // A fixed order makes the same random number pick the same entity again, which a seeded source
    // needs for repeatable runs.
    names.sort();
    return names;
}

// Maps a random number to an index by remainder: with 5 names, the number 12 gives index 2. The
// check for an empty list also keeps the remainder from dividing by zero.
QString KDRandomModelInstanceGenerator::randomConcreteEntityName()
{
    const QStringList names = concreteEntityNames();
    if (names.isEmpty())
        return {};
    return names.at(qsizetype(random() % quint32(names.size())));
}

// Creates an instance of the entity or, when it is abstract, of its first concrete sub-entity. The
// result's entity can therefore differ from the one asked for, and callers that count or log by
// name read it from the object. Returns null, after logging, when there is nothing concrete to
// create.
KPManagedObjectRef KDRandomModelInstanceGenerator::insertObject(const KPEntityDescription* entity)
{
    const KPEntityDescription* insertable = kdGeneratorInsertableEntity(entity);
    if (!insertable) {
        KU_LOG_ERROR(KDLogModule, kpFormat("Entity %@ has no concrete sub-entity; no object is created",
                                           entity ? entity->name() : QString()));
        return nullptr;
    }
    return context()->insertNewObjectForEntityForName(insertable->name());
}

// Counts handled objects against the interval and starts a new transaction once it is exceeded.
// The comparison is strict: with an interval of 100, a count of 100 goes on and 101 flushes. The
// fresh transaction goes back through the reference, so the caller's closing endTransaction() ends
// the current one and not one already ended.
void KDRandomModelInstanceGenerator::flushWhenDue(KDManagedObjectTransactionRef& transaction, quint64& sinceFlush)
{
    if (sinceFlush <= flushInterval())
        return;
    const auto c = context();
    c->endTransaction(transaction);
    // The reset comes between two transactions, when none opened here is still running. Callers
    // drop their object lists before they get here.
    c->reset();
    transaction = c->beginTransactionWithName({});
    sinceFlush = 0;
}

// Draws random entities until one has objects. Names found empty are remembered and not fetched
// again, and once their number reaches the count of concrete entities the search gives up. With 3
// concrete entities of which 2 are empty, at most 3 fetches are made. A model without concrete
// entities gives false at once. After false, name holds the last entity tried and is of no use.
bool KDRandomModelInstanceGenerator::pickEntityWithObjects(QString& name, QList<KPManagedObjectRef>& objects)
{
    const qsizetype concreteCount = concreteEntityNames().size();
    QSet<QString> empty;
    while (empty.size() < concreteCount) {
        name = randomConcreteEntityName();
        if (empty.contains(name))
            continue;
        objects = kdGeneratorAllObjects(name, context().get());
        if (!objects.isEmpty())
            return true;
        empty.insert(name);
    }
    return false;
}

// Creates objects until the target is reached. Each pass starts from one random object and
// completes its required relationships wave by wave, so a pass is never cut short and the total
// may go past the target: with a target of 10, a pass that begins at 9 and makes 4 objects ends at
// 13. The returned statistics hold counts per entity name, which are compared with the store at
// the end.
KDEntityNameCounts KDRandomModelInstanceGenerator::startGenerationSimultaneouslyToOtherThreads(bool simultaneous)
{
    const auto c = context();
    auto transaction = c->beginTransactionWithName({});
    KDEntityNameCounts statistics;
    // A run without other writers begins with the numbers already stored, so the final comparison
    // covers old and new objects. If 5 objects exist and 3 are added, both sides must show 8.
    if (!simultaneous) {
        for (const QString& name : concreteEntityNames())
            if (const quint64 stored = KDFetchUtility::countOfObjectsForEntity(name, c.get(), false))
                statistics[name] += stored;
    }
    const quint64 target = targetObjectCount();
    quint64 created = 0;
    quint64 sinceFlush = 0;
    while (created < target) {
        const QString name = randomConcreteEntityName();
        // An empty name, which a missing model or one without concrete entities gives, takes the
        // same exit as a failed insert.
        KPManagedObjectRef first = name.isEmpty() ? nullptr : c->insertNewObjectForEntityForName(name);
        if (!first) {
            KU_LOG_ERROR(KDLogModule, QStringLiteral("The model has no concrete entity; nothing is generated"));
            break;
        }
        KDGeneratedObjectSet pending;
        pending.insert(first);
        quint64 batch = 1;
        statistics[name] += 1;
        // Each round handles one wave and collects the objects it created as the next. The loop
        // ends when a wave creates nothing more. A first object needing two required partners that
        // need nothing themselves gives a batch of 1 + 2 = 3.
        while (!pending.isEmpty()) {
            KDGeneratedObjectSet next;
            for (const KPManagedObjectRef& object : pending.objects()) {
                // Objects from completeRelationshipsForObject() arrive without random attributes
                // and get them here when their own wave is handled.
                randomizeAttributesOfObject(object);
                next.unite(completeRelationshipsForObject(object));
            }
            // Counted under the object's own entity, since insertObject() may have chosen a
            // sub-entity of the relationship's destination.
            for (const KPManagedObjectRef& object : next.objects())
                statistics[object->entity()->name()] += 1;
            batch += quint64(next.size());
            pending = std::move(next);
        }
        // Gives up the reference to the first object before flushWhenDue() may reset the context.
        first.reset();
        created += batch;
        sinceFlush += batch;
        flushWhenDue(transaction, sinceFlush);
        if (mGenerationPassHook)
            mGenerationPassHook(created);
    }
    // Ended before the counts below are read and before a mismatch can raise, so the exception
    // does not leave this transaction open.
    c->endTransaction(transaction);

    // Goes through the entities in the statistics; an entity with neither stored nor created
    // objects has no entry and is not checked.
    for (auto it = statistics.constBegin(); it != statistics.constEnd(); ++it) {
        const quint64 stored = KDFetchUtility::countOfObjectsForEntity(it.key(), c.get(), false);
        if (stored != it.value()) {
            const QString text = kpFormat(
                "Number of enitities named %@ created by generator (%lu) does not match number of objects in context (%lu)",
                it.key(), it.value(), stored);
            // Without other writers nothing else should have changed the store, so a difference is
            // an error. A simultaneous run did not count the earlier objects and may see those of
            // other threads, so it just logs the difference.
            if (!simultaneous)
                throw KPException(KPGenericException, text);
            KU_LOG(1, "info", KDLogModule, text);
        }
        KU_LOG(1, "info", KDLogModule, kpFormat("Created %lu instances of entity named %@", it.value(), it.key()));
    }
    KU_LOG(1, "info", KDLogModule, kpFormat("Finished creating %lu instances", created));
    return statistics;
}

// Picks random stored objects and fills their required relationships. The total includes objects
// created along the way, while the statistics count just the picked ones: a pick that leads to 2
// new objects adds 3 to the total and 1 to its entity.
void KDRandomModelInstanceGenerator::startRelationshipReconnection()
{
    const auto c = context();
    KDEntityNameCounts statistics;
    auto transaction = c->beginTransactionWithName({});
    const quint64 target = targetObjectCount();
    quint64 total = 0;
    quint64 sinceFlush = 0;
    while (total < target) {
        QString name;
        QList<KPManagedObjectRef> objects;
        if (!pickEntityWithObjects(name, objects)) {
            KU_LOG_ERROR(KDLogModule, QStringLiteral("No concrete entity has stored objects; nothing is reconnected"));
            break;
        }
        const KPManagedObjectRef object = objects.at(qsizetype(random() % quint32(objects.size())));
        // The result counts at least the picked object itself, so the total grows with each pass
        // and the loop comes to an end.
        const QVariantMap result = fillRelationshipsForObjects({object}, false);
        statistics[name] += 1;
        const quint64 processed = result.value(kFillUpEntityCount).toULongLong();
        total += processed;
        sinceFlush += processed;
        objects.clear();
        flushWhenDue(transaction, sinceFlush);
    }
    c->endTransaction(transaction);
    for (auto it = statistics.constBegin(); it != statistics.constEnd(); ++it)
        KU_LOG(1, "info", KDLogModule, kpFormat("Modified %lu instances of entity named %@", it.value(), it.key()));
    KU_LOG(1, "info", KDLogModule, kpFormat("Finished modifying %lu instances", total));
}

// Gives random stored objects new attribute values, 20 picks per chosen entity, which spreads the
// cost of fetching its whole object list.
void KDRandomModelInstanceGenerator::startAttributeModification()
{
    const auto c = context();
    KDEntityNameCounts statistics;
    auto transaction = c->beginTransactionWithName({});
    const quint64 target = targetObjectCount();
    quint64 modified = 0;
    quint64 sinceFlush = 0;
    while (modified < target) {
        QString name;
        QList<KPManagedObjectRef> objects;
        if (!pickEntityWithObjects(name, objects)) {
            KU_LOG_ERROR(KDLogModule, QStringLiteral("No concrete entity has stored objects; nothing is modified"));
            break;
        }
        // Picks may hit the same object again, so the counts are of changes, not of distinct
        // objects. The target is checked between groups of 20: a target of 50 ends at 60.
        for (int pick = 0; pick < 20; ++pick) {
            randomizeAttributesOfObject(objects.at(qsizetype(random() % quint32(objects.size()))));
            statistics[name] += 1;
            ++modified;
            ++sinceFlush;
        }
        objects.clear();
        flushWhenDue(transaction, sinceFlush);
    }
    c->endTransaction(transaction);
    for (auto it = statistics.constBegin(); it != statistics.constEnd(); ++it)
        KU_LOG(1, "info", KDLogModule, kpFormat("Modified %lu instances of entity named %@", it.value(), it.key()));
    KU_LOG(1, "info", KDLogModule, kpFormat("Finished modifying %lu instances", modified));
}

// Goes once through the entities of the store's own model, not the one set with setModel(), and
// fills optional relationships too. It uses neither the target count nor the flush interval: the
// work stays in one transaction.
void KDRandomModelInstanceGenerator::fillRelationshipsForAllEntities()
{
    const auto c = context();
    auto transaction = c->beginTransactionWithName({});
    quint64 processed = 0;
    quint64 connected = 0;
    // Without a coordinator there is no model, and the run just opens and closes its transaction
    // and reports zero.
    const KPManagedObjectModelRef storeModel =
        c->persistentStoreCoordinator() ? c->persistentStoreCoordinator()->managedObjectModel() : nullptr;
    if (storeModel) {
        for (const KPEntityDescription* entity : storeModel->entities()) {
            QList<KPManagedObjectRef> objects = kdGeneratorAllObjects(entity->name(), c.get());
            // An entity without objects gets one, so that its relationships have something to
            // start from. An entity with no concrete sub-entity is passed over.
            if (objects.isEmpty()) {
                const KPManagedObjectRef object = insertObject(entity);
                if (!object)
                    continue;
                randomizeAttributesOfObject(object);
                objects.append(object);
                KU_LOG(1, "info", KDLogModule, kpFormat("Created new instance of entity %@", object->entity()->name()));
            }
            const QVariantMap result = fillRelationshipsForObjects(objects, true);
            processed += result.value(kFillUpEntityCount).toULongLong();
            connected += result.value(kFillUpRelatoinshipCount).toULongLong();
        }
    }
    c->endTransaction(transaction);
    KU_LOG(1, "info", KDLogModule,
           kpFormat("Finished modifying %lu instances & %lu relationships", processed, connected));
}

void KDRandomModelInstanceGenerator::randomizeAttributesOfObject(const KPManagedObjectRef& object)
{
    if (!object || !object->entity())
        return;
    // Attributes with validation predicates keep their value, since a random one might break the
    // rule.
    for (const KPAttributeDescription* a : object->entity()->attributes())
        if (a->validationPredicates().isEmpty())
            randomizeAttribute(a->name(), object);
}

// Looks the attribute up in the object's own entity, so a name unknown there changes nothing. The
// chosen value depends on the type and is set by key.
void KDRandomModelInstanceGenerator::randomizeAttribute(const QString& name, const KPManagedObjectRef& object)
{
    if (!object || !object->entity())
        return;
    const KPAttributeDescription* a = object->entity()->attributeNamed(name);
    if (!a)
        return;
    QVariant value;
    switch (a->attributeType()) {
    case KPAttributeType::Integer16:
        // The type holds at most 32767.
        value = int(random() & 0x7FFF);
        break;
    case KPAttributeType::Integer32:
        // Uses the low 16 bits, so the values run from 0 to 65535; Integer64 below has the same
        // range.
        value = int(random() & 0xFFFF);
        break;
    case KPAttributeType::Integer64:
        value = qlonglong(random() & 0xFFFF);
        break;
    case KPAttributeType::Boolean:
        value = bool(random() & 1);
        break;
    case KPAttributeType::String:
        value = KUStringSequenceCompare::UUID();
        break;
    case KPAttributeType::Date:
        // Dates take the current time in UTC and do not use the random source.
        value = QDateTime::currentDateTimeUtc();
        break;
    case KPAttributeType::BinaryData:
        value = KUStringSequenceCompare::UUID().toUtf8();
        break;
    case KPAttributeType::Double:
    case KPAttributeType::Float:
        // Dividing by 65536 keeps 16 bits before the point and 16 after it: 98304 becomes 1.5, and
        // the largest result stays just under 65536.
        value = double(random()) / 65536.0;
        break;
    default:
        // Other types keep the value they had.
        return;
    }
    object->setValueForKey(value, name);
}

// Connects newly created objects wherever a required relationship falls short, without looking for
// stored ones to reuse. Returns what it created, so the caller can randomize and complete those in
// turn.
KDGeneratedObjectSet KDRandomModelInstanceGenerator::completeRelationshipsForObject(const KPManagedObjectRef& object)
{
    KDGeneratedObjectSet created;
    if (!object || !object->entity())
        return created;
    for (const KPRelationshipDescription* r : object->entity()->relationships()) {
        if (r->isOptional() || r->isTransient())
            continue;
        const KPEntityDescription* destination = r->destinationEntity();
        if (r->isToMany()) {
            // With a minimum of 3 and 1 object held, 2 are created. A zero or negative difference
            // skips the loop.
            const qint64 missing = r->minCount() - qint64(object->objectsForKey(r->name()).size());
            for (qint64 i = 0; i < missing; ++i) {
                const KPManagedObjectRef member = insertObject(destination);
                // The destination has no insertable entity or the insert failed, so further rounds
                // for this relationship are given up.
                if (!member)
                    break;
                object->addObjectForKey(member, r->name());
                created.insert(member);
            }
        } else if (!object->objectForKey(r->name())) {
            if (const KPManagedObjectRef target = insertObject(destination)) {
                object->setObjectForKey(target, r->name());
                created.insert(target);
            }
        }
    }
    return created;
}

// Fills each object's relationships, gathers the new objects of the whole list, then calls itself
// on them. The counts add up over the levels: 2 objects that lead to 3 new ones, which need
// nothing further, give 5 processed.
QVariantMap KDRandomModelInstanceGenerator::fillRelationshipsForObjects(const QList<KPManagedObjectRef>& objects,
                                                                        bool includeOptionalRelationships)
{
    quint64 processed = quint64(objects.size());
    quint64 connected = 0;
    KDGeneratedObjectSet newObjects;
    for (const KPManagedObjectRef& object : objects)
        connected += fillRelationshipsForObject(object, includeOptionalRelationships, &newObjects);
    if (!newObjects.isEmpty()) {
        // New objects get their required relationships alone, even when the caller asked for
        // optional ones, so that optional links do not spread from object to object.
        const QVariantMap more = fillRelationshipsForObjects(newObjects.objects(), false);
        processed += more.value(kFillUpEntityCount).toULongLong();
        connected += more.value(kFillUpRelatoinshipCount).toULongLong();
    }
    return {{kFillUpEntityCount, qulonglong(processed)}, {kFillUpRelatoinshipCount, qulonglong(connected)}};
}

// Works through the relationships one by one and returns how many were passed to connectObject().
// New destinations are added to the caller's set, and their own relationships are left for the
// caller to fill.
quint64 KDRandomModelInstanceGenerator::fillRelationshipsForObject(const KPManagedObjectRef& object,
                                                                   bool includeOptionalRelationships,
                                                                   KDGeneratedObjectSet* newlyCreatedObjects)
{
    if (!object || !object->entity())
        return 0;
    quint64 count = 0;
    for (const KPRelationshipDescription* r : object->entity()->relationships()) {
        if (r->isTransient() || (r->isOptional() && !includeOptionalRelationships))
            continue;
        // A to-one relationship already set is left alone. A to-many one goes on even when it
        // holds objects and may gain another.
        if (!r->isToMany() && object->objectForKey(r->name()))
            continue;
        const KDGeneratedObjectSet destinations =
            destinationObjectsForObject(object, r, includeOptionalRelationships, newlyCreatedObjects);
        connectObject(object, r, destinations);
        ++count;
    }
    return count;
}

// Chooses stored objects to connect and creates the rest. The inverse decides how: without one, or
// with a to-many one, a destination can be shared and one suffices; with a to-one inverse it must
// still be free. At most one stored object is taken per call, and it comes first in the result.
KDGeneratedObjectSet KDRandomModelInstanceGenerator::destinationObjectsForObject(
    const KPManagedObjectRef& object, const KPRelationshipDescription* relationship, bool includeOptionalRelationships,
    KDGeneratedObjectSet* newlyCreatedDestinationObjects)
{
    KDGeneratedObjectSet result;
    if (!object || !relationship || !relationship->destinationEntity())
        return result;
    const KPEntityDescription* destination = relationship->destinationEntity();
    const KPRelationshipDescription* inverse = relationship->inverseRelationship();
    qint64 create = 0;
    const QList<KPManagedObjectRef> candidates = kdGeneratorAllObjects(destination->name(), context().get());
    // The first candidate that closes no loop is taken, whoever else refers to it. One object is
    // created when none passes.
    if (!inverse || inverse->isToMany()) {
        for (const KPManagedObjectRef& candidate : candidates)
            if (!wouldResultInSelfReferencingLoopForObject(object, candidate, relationship)) {
                result.insert(candidate);
                break;
            }
        if (result.isEmpty())
            create = 1;
    } else {
        const qint64 held = relationship->isToMany() ? qint64(object->objectsForKey(relationship->name()).size())
                                                     : (object->objectForKey(relationship->name()) ? 1 : 0);
        // With a minimum of 3 and 1 held, 2 are wanted; a free candidate then covers one and one
        // is created. Asking for optional relationships wants at least one even when the minimum
        // is already met.
        create = std::max<qint64>({includeOptionalRelationships ? 1 : 0, relationship->minCount() - held, 0});
        for (const KPManagedObjectRef& candidate : candidates) {
            // A candidate of a sibling entity that lacks the inverse cannot serve.
            if (!candidate->entity()->relationshipNamed(inverse->name()))
                continue;
            // The candidate's to-one inverse is already in use, and connecting it here would
            // compete with its present partner.
            if (candidate->objectForKey(inverse->name()) ||
                wouldResultInSelfReferencingLoopForObject(object, candidate, relationship))
                continue;
            result.insert(candidate);
            if (create > 0)
                --create;
            break;
        }
    }
    for (qint64 i = 0; i < create; ++i) {
        const KPManagedObjectRef created = insertObject(destination);
        if (!created)
            break;
        // Attributes are set at once; the relationships follow when the caller handles the set of
        // new objects.
        randomizeAttributesOfObject(created);
        result.insert(created);
        if (newlyCreatedDestinationObjects)
            newlyCreatedDestinationObjects->insert(created);
    }
    return result;
}

// A to-many relationship gets the whole set added. A to-one takes the first object, which is the
// reused one when destinationObjectsForObject() found one. An empty set changes nothing.
void KDRandomModelInstanceGenerator::connectObject(const KPManagedObjectRef& object,
                                                   const KPRelationshipDescription* relationship,
                                                   const KDGeneratedObjectSet& destinationObjects)
{
    if (!object || !relationship || destinationObjects.isEmpty())
        return;
    if (relationship->isToMany()) {
        for (const KPManagedObjectRef& destination : destinationObjects.objects())
            object->addObjectForKey(destination, relationship->name());
    } else {
        object->setObjectForKey(destinationObjects.objects().first(), relationship->name());
    }
}

// Starts at the candidate and follows the same relationship onward, looking for the object. If A
// leads to B and B to C, connecting C to A is refused, because the walk from A arrives at C. A
// candidate that is the object itself is a loop at once.
bool KDRandomModelInstanceGenerator::wouldResultInSelfReferencingLoopForObject(const KPManagedObjectRef& object,
                                                                              const KPManagedObjectRef& candidate,
                                                                              const KPRelationshipDescription* relationship)
{
    if (!object || !candidate || !relationship)
        return false;
    // Walked with a stack of its own and a visited set, so it ends on any store: an object met
    // again counts as a loop.
    QSet<const KPManagedObject*> visited;
    std::vector<KPManagedObjectRef> pending{candidate};
    while (!pending.empty()) {
        const KPManagedObjectRef current = std::move(pending.back());
        pending.pop_back();
        // An object of another entity, a sub-entity included, ends its branch, so a chain is
        // followed only through objects of exactly the same entity.
        if (current->entity() != object->entity())
            continue;
        if (current == object)
            return true;
        if (visited.contains(current.get()))
            return true;
        visited.insert(current.get());
        if (relationship->isToMany()) {
            for (const KPManagedObjectRef& next : current->objectsForKey(relationship->name()))
                pending.push_back(next);
        } else if (KPManagedObjectRef next = current->objectForKey(relationship->name())) {
            pending.push_back(std::move(next));
        }
    }
    return false;
}

// The mutex covers the target, the interval, the model and the context, one access at a time. A
// run reads the target once at its start, so a later change counts for the next run.
quint64 KDRandomModelInstanceGenerator::targetObjectCount() const
{
    std::lock_guard lock(mMutex);
    return mTargetObjectCount;
}

void KDRandomModelInstanceGenerator::setTargetObjectCount(quint64 count)
{
    std::lock_guard lock(mMutex);
    mTargetObjectCount = count;
}

// Read anew at each flush check, so a change takes effect during a run.
quint64 KDRandomModelInstanceGenerator::flushInterval() const
{
    std::lock_guard lock(mMutex);
    return mFlushInterval;
}

void KDRandomModelInstanceGenerator::setFlushInterval(quint64 interval)
{
    std::lock_guard lock(mMutex);
    mFlushInterval = interval;
}

KPManagedObjectModelRef KDRandomModelInstanceGenerator::model() const
{
    std::lock_guard lock(mMutex);
    return mModel;
}

void KDRandomModelInstanceGenerator::setModel(KPManagedObjectModelRef model)
{
    std::lock_guard lock(mMutex);
    mModel = std::move(model);
}

// A run keeps the context it got at its start, while helpers such as insertObject() ask for it
// again. Replace it between runs, so that both work on the same one.
KDManagedObjectContextRef KDRandomModelInstanceGenerator::context() const
{
    std::lock_guard lock(mMutex);
    return mContext;
}

void KDRandomModelInstanceGenerator::setContext(KDManagedObjectContextRef context)
{
    std::lock_guard lock(mMutex);
    mContext = std::move(context);
}

void KDRandomModelInstanceGenerator::setRandomSource(RandomSource source)
{
    mRandom = std::move(source);
}

// Runs after the flush check of a pass, with the total created so far; an empty hook is skipped.
void KDRandomModelInstanceGenerator::setGenerationPassHook(std::function<void(quint64)> hook)
{
    mGenerationPassHook = std::move(hook);
}
