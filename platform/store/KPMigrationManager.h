#pragma once

#include "platform/store/KPManagedObjectContext.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/core/KPObject.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class KPMigrationManager;

// The platform's entity mapping types.
enum class KPEntityMappingType { Undefined = 0, Custom = 1, Add = 2, Remove = 3, Copy = 4, Transform = 5 };

// A destination property and where its value comes from: a key path of the source instance
// ("name", "$source.name"), or a constant.
struct KPPropertyMapping
{
    QString name;
    QString sourceKeyPath;
    QVariant constant;
    bool hasConstant = false;
};

struct KPEntityMapping
{
    QString name; // "ClipToClip"
    KPEntityMappingType mappingType = KPEntityMappingType::Copy;
    QString sourceEntityName;
    QString destinationEntityName;
    QString entityMigrationPolicyClassName; // created by name through the class registry
    std::vector<KPPropertyMapping> attributeMappings;
    std::vector<KPPropertyMapping> relationshipMappings;
    QVariantMap userInfo;
};

// How one store version becomes the next: read from a mapping file ("S-T.cdm", JSON of our
// own) or inferred from two models.
class KPMappingModel : public KPObject
{
    KP_OBJECT(KPMappingModel)
public:
    // Entity mappings that list no properties carry the same-named ones over; with
    // "inferRemaining" the entities the file does not mention are inferred.
    static std::shared_ptr<KPMappingModel> mappingModelWithContentsOfFile(const QString& path,
                                                                          const KPManagedObjectModelRef& source,
                                                                          const KPManagedObjectModelRef& destination,
                                                                          KPError* error = nullptr);
    // Same-named entities, attributes and relationships carried over, added and removed ones
    // allowed; a type change or a new mandatory attribute without a default fails.
    static std::shared_ptr<KPMappingModel> inferredMappingModelForSourceModel(const KPManagedObjectModelRef& source,
                                                                              const KPManagedObjectModelRef& destination,
                                                                              KPError* error = nullptr);
    // The versions named by a mapping file "S-T.cdm" (0 where a number is missing).
    static quint64 sourceVersionOfMappingModelAtPath(const QString& path);
    static quint64 targetVersionOfMappingModelAtPath(const QString& path);

    const std::vector<KPEntityMapping>& entityMappings() const { return mMappings; }
    const KPEntityMapping* entityMappingNamed(const QString& name) const;

private:
    static bool inferEntity(const KPEntityDescription* source, const KPEntityDescription* destination,
                            KPEntityMapping& mapping, KPError* error);
    std::vector<KPEntityMapping> mMappings;
};
using KPMappingModelRef = std::shared_ptr<KPMappingModel>;

// The base of migration policies named by entity mappings; the standard stages are these
// operations' default bodies.
class KPEntityMigrationPolicy : public KPObject
{
    KP_OBJECT(KPEntityMigrationPolicy)
public:
    virtual bool beginEntityMapping(const KPEntityMapping& mapping, KPMigrationManager& manager, KPError* error);
    // Inserts the destination instance, sets the mapped attributes and associates the two.
    virtual bool createDestinationInstancesForSourceInstance(const KPManagedObjectRef& source, const KPEntityMapping& mapping,
                                                             KPMigrationManager& manager, KPError* error);
    virtual bool endInstanceCreationForEntityMapping(const KPEntityMapping& mapping, KPMigrationManager& manager, KPError* error);
    // Sets the mapped relationships to the destinations of the source's related instances,
    // found through the association table.
    virtual bool createRelationshipsForDestinationInstance(const KPManagedObjectRef& destination, const KPEntityMapping& mapping,
                                                           KPMigrationManager& manager, KPError* error);
    virtual bool endRelationshipCreationForEntityMapping(const KPEntityMapping& mapping, KPMigrationManager& manager,
                                                         KPError* error);
    virtual bool performCustomValidationForEntityMapping(const KPEntityMapping& mapping, KPMigrationManager& manager,
                                                         KPError* error);
    virtual bool endEntityMapping(const KPEntityMapping& mapping, KPMigrationManager& manager, KPError* error);
};

// Migrates a store at one path into a new store at another in stages (instances,
// relationships, validation). The target is written under a temporary name and renamed when
// complete; the source is opened read-only and never changed.
class KPMigrationManager : public KPObject
{
    KP_OBJECT(KPMigrationManager)
public:
    KPMigrationManager() = default;
    KPMigrationManager(KPManagedObjectModelRef sourceModel, KPManagedObjectModelRef destinationModel);

    bool migrateStoreFromPath(const QString& sourcePath, const QString& sourceType, const QVariantMap& sourceOptions,
                              const KPMappingModelRef& mapping, const QString& destinationPath,
                              const QString& destinationType, const QVariantMap& destinationOptions,
                              KPError* error = nullptr);

    const KPManagedObjectModelRef& sourceModel() const { return mSourceModel; }
    const KPManagedObjectModelRef& destinationModel() const { return mDestinationModel; }
    KPManagedObjectContext* sourceContext() const { return mSourceContext.get(); }
    KPManagedObjectContext* destinationContext() const { return mDestinationContext.get(); }
    const KPMappingModelRef& mappingModel() const { return mMapping; }
    const KPEntityMapping* currentEntityMapping() const { return mCurrent; }
    double migrationProgress() const { return mProgress; }

    void associateSourceInstance(const KPManagedObjectRef& source, const KPManagedObjectRef& destination,
                                 const KPEntityMapping& mapping);
    QList<KPManagedObjectRef> destinationInstancesForEntityMappingNamed(const QString& mappingName,
                                                                        const QList<KPManagedObjectRef>& sources) const;
    QList<KPManagedObjectRef> sourceInstancesForEntityMappingNamed(const QString& mappingName,
                                                                   const QList<KPManagedObjectRef>& destinations) const;
    // The destinations of a source instance under every mapping.
    QList<KPManagedObjectRef> destinationInstancesForSourceInstance(const KPManagedObjectRef& source) const;

    // The value a property mapping gives for a source instance.
    static QVariant valueForPropertyMapping(const KPPropertyMapping& mapping, const KPManagedObjectRef& source);

private:
    bool run(const QString& sourcePath, const QString& temporaryPath, KPError* error);
    std::shared_ptr<KPEntityMigrationPolicy> policyFor(const KPEntityMapping& mapping) const;

    KPManagedObjectModelRef mSourceModel;
    KPManagedObjectModelRef mDestinationModel;
    KPMappingModelRef mMapping;
    KPManagedObjectContextRef mSourceContext;
    KPManagedObjectContextRef mDestinationContext;
    const KPEntityMapping* mCurrent = nullptr;
    double mProgress = 0;
    QHash<QString, QHash<KPManagedObjectID, QList<KPManagedObjectRef>>> mForward;
    QHash<QString, QHash<const KPManagedObject*, QList<KPManagedObjectRef>>> mBackward;
    QHash<KPManagedObjectID, QList<KPManagedObjectRef>> mAll;
};
