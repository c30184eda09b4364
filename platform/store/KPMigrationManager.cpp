/*
 * Moves an SQLite store from one model to another by copying its objects into a new store. A
 * mapping model, inferred by comparing the two models or read from a JSON file, says for each
 * entity what to copy, and a policy object per mapping does the copying. migrateStoreFromPath lets
 * run fill a temporary store beside the destination and renames it only after success. run takes
 * the mappings through instance creation, then relationships, then validation and the save. The
 * association tables filled in the first stage let the second translate source objects into
 * destination objects.
 */
#include "platform/store/KPMigrationManager.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/KPPersistentStore.h"
#include "platform/store/KPStoreFileLock.h"
#include "platform/core/KPValue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUuid>
#include <cstdio>

KP_REGISTER_CLASS(KPMappingModel, KPObject);
KP_REGISTER_CLASS(KPEntityMigrationPolicy, KPObject);
KP_REGISTER_CLASS(KPMigrationManager, KPObject);

static KPError migrationError(qint64 code, const QString& reason)
{
    return kpStoreError(code, reason);
}

// Types match when equal, both integers or both reals, whatever their width: Integer64 to
// Integer16 passes, as does Decimal to Float, but Integer32 to Double does not.
static bool sameKind(KPAttributeType a, KPAttributeType b)
{
    auto integer = [](KPAttributeType t) {
        return t == KPAttributeType::Integer16 || t == KPAttributeType::Integer32 || t == KPAttributeType::Integer64;
    };
    auto real = [](KPAttributeType t) {
        return t == KPAttributeType::Double || t == KPAttributeType::Float || t == KPAttributeType::Decimal;
    };
    return a == b || (integer(a) && integer(b)) || (real(a) && real(b));
}

// Walks the destination's properties and looks each up by name in the source entity. A property
// that only the source has is therefore dropped without an error, and a renamed one counts as new.
// On failure m is left partly filled, and the callers discard it.
bool KPMappingModel::inferEntity(const KPEntityDescription* s, const KPEntityDescription* d, KPEntityMapping& m, KPError* error)
{
    m.name = s->name() + QStringLiteral("To") + d->name();
    m.mappingType = KPEntityMappingType::Copy;
    m.sourceEntityName = s->name();
    m.destinationEntityName = d->name();
    for (const KPAttributeDescription* a : d->attributes()) {
        if (a->isTransient())
            continue;
        const KPPropertyDescription* sp = s->propertyNamed(a->name());
        // A transient source attribute has no stored value to copy, so it is treated like a
        // missing one. The new attribute gets no mapping, which is accepted only if it is optional
        // or has a default.
        if (!sp || sp->isTransient()) {
            if (!a->isOptional() && !a->defaultValue().isValid()) {
                kpSetError(error, migrationError(KPInferredMappingModelError,
                                                 QStringLiteral("Cannot infer a mapping: %1.%2 is a new required attribute without a default value.")
                                                     .arg(d->name(), a->name())));
                return false;
            }
            continue;
        }
        // The isAttribute test must come first, because the cast is valid only for an attribute. A
        // relationship that became an attribute is refused here too.
        if (!sp->isAttribute() || !sameKind(static_cast<const KPAttributeDescription*>(sp)->attributeType(), a->attributeType())) {
            kpSetError(error, migrationError(KPInferredMappingModelError,
                                             QStringLiteral("Cannot infer a mapping: the type of %1.%2 changed.").arg(d->name(), a->name())));
            return false;
        }
        m.attributeMappings.push_back({a->name(), a->name(), {}, false});
    }
    for (const KPRelationshipDescription* r : d->relationships()) {
        if (r->isTransient())
            continue;
        const KPRelationshipDescription* sr = s->relationshipNamed(r->name());
        if (!sr) {
            // A name the source lacks altogether is a new relationship and stays unmapped; a name
            // it uses for an attribute is refused.
            if (s->attributeNamed(r->name())) {
                kpSetError(error, migrationError(KPInferredMappingModelError,
                                                 QStringLiteral("Cannot infer a mapping: %1.%2 changed its kind.").arg(d->name(), r->name())));
                return false;
            }
            continue;
        }
        // Only this direction is refused, as nothing says which of several objects to keep. A
        // to-one that became a to-many passes, and the default policy turns its single object into
        // a list of one.
        if (sr->isToMany() && !r->isToMany()) {
            kpSetError(error, migrationError(KPInferredMappingModelError,
                                             QStringLiteral("Cannot infer a mapping: %1.%2 became a to-one.").arg(d->name(), r->name())));
            return false;
        }
        m.relationshipMappings.push_back({r->name(), r->name(), {}, false});
    }
    return true;
}

std::shared_ptr<KPMappingModel> KPMappingModel::inferredMappingModelForSourceModel(const KPManagedObjectModelRef& source,
                                                                                   const KPManagedObjectModelRef& destination,
                                                                                   KPError* error)
{
    if (!source || !destination) {
        kpSetError(error, migrationError(KPInferredMappingModelError, QStringLiteral("Cannot infer a mapping without both models.")));
        return nullptr;
    }
    auto mapping = std::make_shared<KPMappingModel>();
    // Each destination entity gets one mapping: a copy when the source has an entity of that name,
    // otherwise an addition. One entity that cannot be inferred fails the whole model.
    for (const KPEntityDescription* d : destination->entities()) {
        KPEntityMapping m;
        if (const KPEntityDescription* s = source->entityNamed(d->name())) {
            if (!inferEntity(s, d, m, error))
                return nullptr;
        } else {
            m.name = QStringLiteral("To") + d->name();
            m.mappingType = KPEntityMappingType::Add;
            m.destinationEntityName = d->name();
        }
        mapping->mMappings.push_back(std::move(m));
    }
    // Entities that only the source has get a mapping without a destination, for which run copies
    // no instances.
    for (const KPEntityDescription* s : source->entities())
        if (!destination->entityNamed(s->name())) {
            KPEntityMapping m;
            m.name = s->name() + QStringLiteral("To");
            m.mappingType = KPEntityMappingType::Remove;
            m.sourceEntityName = s->name();
            mapping->mMappings.push_back(std::move(m));
        }
    return mapping;
}

static KPPropertyMapping propertyMapping(const QJsonObject& o)
{
    KPPropertyMapping m;
    m.name = o.value(QStringLiteral("name")).toString();
    // Without a valueExpression the property is read from the source property of the same name.
    QString path = o.value(QStringLiteral("valueExpression")).toString(m.name);
    // The prefix is 8 characters long, so "$source.title" becomes "title". A bare "$source"
    // becomes an empty path, which valueForPropertyMapping answers with the source object itself.
    if (path.startsWith(QLatin1String("$source.")))
        path = path.mid(8);
    else if (path == QLatin1String("$source"))
        path.clear();
    m.sourceKeyPath = path;
    // hasConstant is kept apart from the value so that a constant of JSON null still counts as
    // one. A constant takes precedence over the key path.
    if (o.contains(QStringLiteral("constant"))) {
        m.constant = o.value(QStringLiteral("constant")).toVariant();
        m.hasConstant = true;
    }
    return m;
}

std::shared_ptr<KPMappingModel> KPMappingModel::mappingModelWithContentsOfFile(const QString& path,
                                                                               const KPManagedObjectModelRef& source,
                                                                               const KPManagedObjectModelRef& destination,
                                                                               KPError* error)
{
    QFile file(path);
    // A file over 16 MiB is refused with the same error as one that cannot be opened.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 16 * 1024 * 1024) {
        kpSetError(error, kpStoreError(KPFileReadNoSuchFileError, QStringLiteral("Could not read the mapping file %1").arg(path)));
        return nullptr;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject()) {
        kpSetError(error, kpStoreError(KPFileReadCorruptFileError, QStringLiteral("%1 is not a mapping file").arg(path)));
        return nullptr;
    }
    auto mapping = std::make_shared<KPMappingModel>();
    QSet<QString> mentioned;
    for (const QJsonValue& v : doc.object().value(QStringLiteral("entityMappings")).toArray()) {
        const QJsonObject o = v.toObject();
        KPEntityMapping m;
        m.sourceEntityName = o.value(QStringLiteral("sourceEntity")).toString();
        m.destinationEntityName = o.value(QStringLiteral("destinationEntity")).toString();
        m.name = o.value(QStringLiteral("name")).toString(m.sourceEntityName + QStringLiteral("To") + m.destinationEntityName);
        m.mappingType = KPEntityMappingType(o.value(QStringLiteral("mappingType")).toInt(int(KPEntityMappingType::Copy)));
        m.entityMigrationPolicyClassName = o.value(QStringLiteral("policy")).toString();
        m.userInfo = o.value(QStringLiteral("userInfo")).toObject().toVariantMap();
        // An empty entity name is allowed, for mappings that only add or only remove. A name that
        // is given must exist in its model, so a missing model fails every mapping that names one
        // of its entities.
        const KPEntityDescription* s = source ? source->entityNamed(m.sourceEntityName) : nullptr;
        const KPEntityDescription* d = destination ? destination->entityNamed(m.destinationEntityName) : nullptr;
        if ((!m.sourceEntityName.isEmpty() && !s) || (!m.destinationEntityName.isEmpty() && !d)) {
            kpSetError(error, kpStoreError(KPMigrationMissingMappingModelError,
                                           QStringLiteral("The mapping %1 names an entity the models lack").arg(m.name)));
            return nullptr;
        }
        // Presence counts here, not content: an entity mapping with neither list is inferred in
        // full, while one with an empty attributeMappings list copies no attributes. Listing just
        // one of the two also turns inference off for the other.
        const bool listed = o.contains(QStringLiteral("attributeMappings")) || o.contains(QStringLiteral("relationshipMappings"));
        if (!listed && s && d) {
            KPEntityMapping inferred;
            if (!inferEntity(s, d, inferred, error))
                return nullptr;
            m.attributeMappings = inferred.attributeMappings;
            m.relationshipMappings = inferred.relationshipMappings;
        }
        for (const QJsonValue& a : o.value(QStringLiteral("attributeMappings")).toArray())
            m.attributeMappings.push_back(propertyMapping(a.toObject()));
        for (const QJsonValue& r : o.value(QStringLiteral("relationshipMappings")).toArray())
            m.relationshipMappings.push_back(propertyMapping(r.toObject()));
        // Records the destination entities the file covers, so that inferRemaining adds no second
        // mapping for them. A mapping without a destination is recorded under its source name with
        // a leading hyphen.
        mentioned.insert(m.destinationEntityName.isEmpty() ? QStringLiteral("-") + m.sourceEntityName : m.destinationEntityName);
        mapping->mMappings.push_back(std::move(m));
    }
    // Fills in only entities that both models have under the same name. Unlike full inference,
    // this adds no mappings for entities found in one model alone.
    if (doc.object().value(QStringLiteral("inferRemaining")).toBool() && source && destination) {
        for (const KPEntityDescription* d : destination->entities()) {
            const KPEntityDescription* s = source->entityNamed(d->name());
            if (mentioned.contains(d->name()) || !s)
                continue;
            KPEntityMapping m;
            if (!inferEntity(s, d, m, error))
                return nullptr;
            mapping->mMappings.push_back(std::move(m));
        }
    }
    return mapping;
}

// Reads digits from pos on and leaves pos at the first character that is not one, so the caller
// can go on from there. No digits give 0 and leave pos where it was.
static quint64 leadingNumber(const QString& text, qsizetype& pos)
{
    quint64 v = 0;
    while (pos < text.size() && text[pos].isDigit())
        v = v * 10 + quint64(text[pos++].digitValue());
    return v;
}

quint64 KPMappingModel::sourceVersionOfMappingModelAtPath(const QString& path)
{
    qsizetype pos = 0;
    return leadingNumber(QFileInfo(path).fileName(), pos);
}

// Expects a file name that starts with two numbers joined by a hyphen: "12-13.json" gives 13 here
// and 12 from sourceVersionOfMappingModelAtPath. Without the hyphen right after the first number
// the result is 0.
quint64 KPMappingModel::targetVersionOfMappingModelAtPath(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    qsizetype pos = 0;
    leadingNumber(name, pos);
    if (pos >= name.size() || name[pos] != QLatin1Char('-'))
        return 0;
    ++pos;
    return leadingNumber(name, pos);
}

// The pointer leads into mMappings and lives no longer than this mapping model. If a name occurs
// twice, the first mapping is returned.
const KPEntityMapping* KPMappingModel::entityMappingNamed(const QString& name) const
{
    for (const KPEntityMapping& m : mMappings)
        if (m.name == name)
            return &m;
    return nullptr;
}

// The default hooks do nothing and let the migration go on. A policy class overrides those it
// needs, and returning false from any of them ends the migration.
bool KPEntityMigrationPolicy::beginEntityMapping(const KPEntityMapping&, KPMigrationManager&, KPError*)
{
    return true;
}

// Makes one destination object per source object and sets only its attributes. Relationships have
// to wait, since the objects they lead to may not have been created yet.
bool KPEntityMigrationPolicy::createDestinationInstancesForSourceInstance(const KPManagedObjectRef& source,
                                                                         const KPEntityMapping& mapping,
                                                                         KPMigrationManager& manager, KPError*)
{
    KPManagedObjectRef destination = manager.destinationContext()->insertNewObjectForEntityForName(mapping.destinationEntityName);
    for (const KPPropertyMapping& a : mapping.attributeMappings)
        destination->setValueForKey(KPMigrationManager::valueForPropertyMapping(a, source), a.name);
    // An override that creates its own objects must make this call too: the relationship stage
    // visits only associated destinations and finds related objects through the same tables.
    manager.associateSourceInstance(source, destination, mapping);
    return true;
}

bool KPEntityMigrationPolicy::endInstanceCreationForEntityMapping(const KPEntityMapping&, KPMigrationManager&, KPError*)
{
    return true;
}

bool KPEntityMigrationPolicy::createRelationshipsForDestinationInstance(const KPManagedObjectRef& destination,
                                                                       const KPEntityMapping& mapping,
                                                                       KPMigrationManager& manager, KPError*)
{
    // A destination without a recorded source has nothing to read relationships from and is left
    // as it is.
    const QList<KPManagedObjectRef> sources = manager.sourceInstancesForEntityMappingNamed(mapping.name, {destination});
    if (sources.isEmpty())
        return true;
    // When several sources were merged into one destination, only the first associated one
    // supplies the relationships.
    const KPManagedObjectRef& source = sources.front();
    for (const KPPropertyMapping& r : mapping.relationshipMappings) {
        const KPRelationshipDescription* dr = destination->entity()->relationshipNamed(r.name);
        if (!dr)
            continue;
        const QVariant value = KPMigrationManager::valueForPropertyMapping(r, source);
        QList<KPManagedObjectRef> related;
        // The value may be a single object or a list of them, depending on the source relationship
        // or key path, and both end up in related.
        if (auto one = kpObjectFromValue<KPManagedObject>(value))
            related.append(one);
        for (const QVariant& v : value.toList())
            if (auto m = kpObjectFromValue<KPManagedObject>(v))
                related.append(m);
        // Related objects still belong to the source context, so each is replaced by the
        // destinations made from it. One source may have produced objects of several entities
        // through different mappings: the entity test keeps those the relationship can hold, and
        // the contains test drops repeats while keeping the order.
        QList<KPManagedObjectRef> targets;
        for (const KPManagedObjectRef& s : related)
            for (const KPManagedObjectRef& t : manager.destinationInstancesForSourceInstance(s))
                if (t->entity()->isKindOfEntity(dr->destinationEntity()) && !targets.contains(t))
                    targets.append(t);
        // A to-one takes the first target, or null when no related object was migrated.
        if (dr->isToMany())
            destination->setObjectsForKey(targets, r.name);
        else
            destination->setObjectForKey(targets.value(0), r.name);
    }
    return true;
}

bool KPEntityMigrationPolicy::endRelationshipCreationForEntityMapping(const KPEntityMapping&, KPMigrationManager&, KPError*)
{
    return true;
}

bool KPEntityMigrationPolicy::performCustomValidationForEntityMapping(const KPEntityMapping&, KPMigrationManager&, KPError*)
{
    return true;
}

bool KPEntityMigrationPolicy::endEntityMapping(const KPEntityMapping&, KPMigrationManager&, KPError*)
{
    return true;
}

KPMigrationManager::KPMigrationManager(KPManagedObjectModelRef sourceModel, KPManagedObjectModelRef destinationModel)
    : mSourceModel(std::move(sourceModel)), mDestinationModel(std::move(destinationModel))
{
}

// Tries a constant first, then the source object itself for an empty path, then the key path. A
// path that throws, for instance on an unknown key, gives an invalid QVariant instead of ending
// the migration.
QVariant KPMigrationManager::valueForPropertyMapping(const KPPropertyMapping& mapping, const KPManagedObjectRef& source)
{
    if (mapping.hasConstant)
        return mapping.constant;
    if (mapping.sourceKeyPath.isEmpty())
        return kpObjectValue(source);
    try {
        return kpValueForKeyPath(kpObjectValue(source), mapping.sourceKeyPath);
    } catch (const std::exception&) {
        return {};
    }
}

// Records the pair three ways: source to destinations and destination to sources, both under the
// mapping's name, and source to destinations over all mappings. Mappings that share a name also
// share the first two tables.
void KPMigrationManager::associateSourceInstance(const KPManagedObjectRef& source, const KPManagedObjectRef& destination,
                                                 const KPEntityMapping& mapping)
{
    mForward[mapping.name][source->objectID()].append(destination);
    // Keyed by the object's address, which stays unique because the other two tables hold the
    // destination itself. All three must therefore be filled and cleared together.
    mBackward[mapping.name][destination.get()].append(source);
    mAll[source->objectID()].append(destination);
}

// Results follow the order of sources. A source the mapping did not migrate adds nothing, and an
// unknown mapping name gives an empty list.
QList<KPManagedObjectRef> KPMigrationManager::destinationInstancesForEntityMappingNamed(const QString& mappingName,
                                                                                       const QList<KPManagedObjectRef>& sources) const
{
    QList<KPManagedObjectRef> out;
    const auto table = mForward.value(mappingName);
    for (const KPManagedObjectRef& s : sources)
        out += table.value(s->objectID());
    return out;
}

QList<KPManagedObjectRef> KPMigrationManager::sourceInstancesForEntityMappingNamed(const QString& mappingName,
                                                                                  const QList<KPManagedObjectRef>& destinations) const
{
    QList<KPManagedObjectRef> out;
    const auto it = mBackward.constFind(mappingName);
    if (it == mBackward.constEnd())
        return out;
    for (const KPManagedObjectRef& d : destinations)
        out += it->value(d.get());
    return out;
}

// Covers every mapping, so a relationship can be followed without knowing which mapping migrated
// the related object.
QList<KPManagedObjectRef> KPMigrationManager::destinationInstancesForSourceInstance(const KPManagedObjectRef& source) const
{
    return mAll.value(source->objectID());
}

std::shared_ptr<KPEntityMigrationPolicy> KPMigrationManager::policyFor(const KPEntityMapping& mapping) const
{
    if (!mapping.entityMigrationPolicyClassName.isEmpty() &&
        KPClassRegistry::shared().isSubclassOfClass(mapping.entityMigrationPolicyClassName, KPEntityMigrationPolicy::staticClassName()))
        return KPClassRegistry::shared().create<KPEntityMigrationPolicy>(mapping.entityMigrationPolicyClassName);
    // A class that was named but is not a registered policy gives null, which run reports as an
    // error. Falling back to the default policy would silently skip the custom conversion.
    if (!mapping.entityMigrationPolicyClassName.isEmpty())
        return nullptr;
    return std::make_shared<KPEntityMigrationPolicy>();
}

// Removes the database with the side files SQLite may keep next to it. A file that does not exist
// is no problem, as the results are ignored.
static void removeStoreFiles(const QString& path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-journal"));
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
}

// A killed migration leaves its full-size temporary store: those that no program holds go.
static void removeStaleMigrationFiles(const QString& destinationPath)
{
    const QFileInfo destination(destinationPath);
    QDir folder = destination.absoluteDir();
    const QStringList names =
        folder.entryList({destination.fileName() + QStringLiteral(".migrating-*")}, QDir::Files | QDir::Hidden);
    // Only the stores themselves are passed on; their journal and lock files match the name
    // pattern too but are not stores.
    for (const QString& name : names)
        if (!name.endsWith(QLatin1String("-journal")) && !name.endsWith(QLatin1String(".lock")))
            KPStoreFileLock::removeUnheldStore(folder.absoluteFilePath(name));
}

bool KPMigrationManager::migrateStoreFromPath(const QString& sourcePath, const QString& sourceType, const QVariantMap&,
                                              const KPMappingModelRef& mapping, const QString& destinationPath,
                                              const QString& destinationType, const QVariantMap&, KPError* error)
{
    if (sourceType != KPSQLiteStoreType || destinationType != KPSQLiteStoreType || !mapping || !mSourceModel ||
        !mDestinationModel) {
        kpSetError(error, migrationError(KPMigrationError, QStringLiteral("A migration needs two SQLite stores, two models and a mapping.")));
        return false;
    }
    if (QFileInfo::exists(destinationPath)) {
        kpSetError(error, migrationError(KPMigrationError,
                                         QStringLiteral("A file already exists at %1; a migration never replaces one.").arg(destinationPath)));
        return false;
    }
    mMapping = mapping;
    removeStaleMigrationFiles(destinationPath);
    // The temporary store is in the destination's folder, so the final rename stays within one
    // file system. The random suffix keeps two attempts apart, and the ".migrating-" part is what
    // removeStaleMigrationFiles looks for.
    const QString temporary = destinationPath + QStringLiteral(".migrating-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    const bool ok = run(sourcePath, temporary, error);
    // The contexts and the tables are released whether or not run succeeded, and before the
    // temporary file is removed or renamed.
    mSourceContext.reset();
    mDestinationContext.reset();
    mForward.clear();
    mBackward.clear();
    mAll.clear();
    if (!ok) {
        removeStoreFiles(temporary);
        return false;
    }
    // No file is at the destination, so a journal there is nobody's: SQLite must not apply it
    // to the migrated store.
    QFile::remove(destinationPath + QStringLiteral("-journal"));
    // The destination path gets its file only here, when the store is complete. A failed rename
    // removes the temporary store, so no partial result stays behind.
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(destinationPath).constData()) != 0) {
        removeStoreFiles(temporary);
        kpSetError(error, migrationError(KPMigrationError, QStringLiteral("Could not move the migrated store to %1").arg(destinationPath)));
        return false;
    }
    mProgress = 1;
    return true;
}

// Fills the store at temporaryPath and leaves its removal after a failure to the caller. Each
// stage finishes for all mappings before the next begins.
bool KPMigrationManager::run(const QString& sourcePath, const QString& temporaryPath, KPError* error)
{
    auto source = std::make_shared<KPPersistentStoreCoordinator>(mSourceModel);
    // The source is opened read-only because the migration only reads from it.
    if (!source->addPersistentStoreWithType(KPSQLiteStoreType, {}, sourcePath, {{KPReadOnlyPersistentStoreOption, true}}, error))
        return false;
    auto destination = std::make_shared<KPPersistentStoreCoordinator>(mDestinationModel);
    if (!destination->addPersistentStoreWithType(KPSQLiteStoreType, {}, temporaryPath, {}, error))
        return false;
    mSourceContext = std::make_shared<KPManagedObjectContext>();
    mSourceContext->setPersistentStoreCoordinator(source);
    mDestinationContext = std::make_shared<KPManagedObjectContext>();
    mDestinationContext->setPersistentStoreCoordinator(destination);

    struct Stage
    {
        const KPEntityMapping* mapping;
        std::shared_ptr<KPEntityMigrationPolicy> policy;
        QList<KPManagedObjectRef> destinations;
    };
    std::vector<Stage> stages;
    // All policies are created before any object is copied, so a wrong class name fails at once.
    // Each mapping keeps the same policy object through all stages, which lets a policy carry
    // state from one hook to the next.
    for (const KPEntityMapping& m : mMapping->entityMappings()) {
        auto policy = policyFor(m);
        if (!policy) {
            kpSetError(error, migrationError(KPMigrationError,
                                             QStringLiteral("The migration policy %1 of %2 does not exist.").arg(m.entityMigrationPolicyClassName, m.name)));
            return false;
        }
        stages.push_back({&m, policy, {}});
    }
    // A policy may return false without filling in an error. Its own error is kept if there is
    // one; otherwise this names the stage and the mapping.
    auto fail = [&](const KPEntityMapping& m, const QString& stage) {
        if (error && !*error)
            *error = migrationError(KPMigrationError, QStringLiteral("The migration failed in %1 of %2.").arg(stage, m.name));
        return false;
    };
    // Stage 1: instances.
    for (size_t i = 0; i < stages.size(); ++i) {
        Stage& s = stages[i];
        mCurrent = s.mapping;
        if (!s.policy->beginEntityMapping(*s.mapping, *this, error))
            return fail(*s.mapping, QStringLiteral("beginEntityMapping"));
        // Add and Remove mappings have no instances to copy, but their policies still get the
        // calls before and after.
        const bool hasSource = !s.mapping->sourceEntityName.isEmpty() &&
                               (s.mapping->mappingType == KPEntityMappingType::Copy ||
                                s.mapping->mappingType == KPEntityMappingType::Transform ||
                                s.mapping->mappingType == KPEntityMappingType::Custom);
        if (hasSource && !s.mapping->destinationEntityName.isEmpty()) {
            KPFetchRequest request(s.mapping->sourceEntityName);
            // Sub-entities have mappings of their own. Fetching them here as well would migrate
            // each of their objects a second time, as an instance of the parent entity.
            request.setIncludesSubentities(false);
            KPError fetchError;
            const auto instances = mSourceContext->executeFetchRequest(request, &fetchError);
            if (fetchError) {
                kpSetError(error, fetchError);
                return false;
            }
            for (const KPManagedObjectRef& instance : instances)
                if (!s.policy->createDestinationInstancesForSourceInstance(instance, *s.mapping, *this, error))
                    return fail(*s.mapping, QStringLiteral("createDestinationInstances"));
        }
        if (!s.policy->endInstanceCreationForEntityMapping(*s.mapping, *this, error))
            return fail(*s.mapping, QStringLiteral("endInstanceCreation"));
        // This stage covers progress up to 0.4 and the next one up to 0.8. With four mappings, the
        // second one ends at 0.2 here and at 0.6 there; the caller sets 1 after the rename.
        mProgress = 0.4 * double(i + 1) / double(stages.size());
    }
    // Stage 2: relationships, for the destinations each mapping created.
    for (size_t i = 0; i < stages.size(); ++i) {
        Stage& s = stages[i];
        mCurrent = s.mapping;
        QList<KPManagedObjectRef> destinations;
        // A destination made from several sources is listed under each of them, but its
        // relationships must be built only once.
        QSet<const KPManagedObject*> seen;
        for (const auto& list : mForward.value(s.mapping->name))
            for (const KPManagedObjectRef& d : list)
                if (!seen.contains(d.get())) {
                    seen.insert(d.get());
                    destinations.append(d);
                }
        for (const KPManagedObjectRef& d : destinations)
            if (!s.policy->createRelationshipsForDestinationInstance(d, *s.mapping, *this, error))
                return fail(*s.mapping, QStringLiteral("createRelationships"));
        if (!s.policy->endRelationshipCreationForEntityMapping(*s.mapping, *this, error))
            return fail(*s.mapping, QStringLiteral("endRelationshipCreation"));
        mProgress = 0.4 + 0.4 * double(i + 1) / double(stages.size());
    }
    // Stage 3: validation, then the save (which validates every object).
    for (Stage& s : stages) {
        mCurrent = s.mapping;
        if (!s.policy->performCustomValidationForEntityMapping(*s.mapping, *this, error))
            return fail(*s.mapping, QStringLiteral("performCustomValidation"));
    }
    // One save writes the objects of all mappings, so they all stay in memory until this point.
    if (!mDestinationContext->save(error))
        return false;
    // These hooks run after the save, and no other save follows here, so changes a policy makes to
    // destination objects now are not written by this method. A failure still discards the whole
    // store.
    for (Stage& s : stages) {
        mCurrent = s.mapping;
        if (!s.policy->endEntityMapping(*s.mapping, *this, error))
            return fail(*s.mapping, QStringLiteral("endEntityMapping"));
    }
    mCurrent = nullptr;
    return true;
}
