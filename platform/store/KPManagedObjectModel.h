#pragma once

#include "platform/core/KPError.h"
#include "platform/core/KPObject.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

class KPEntityDescription;
class KPManagedObjectModel;

// The platform's attribute type codes.
enum class KPAttributeType {
    Undefined = 0,
    Integer16 = 100,
    Integer32 = 200,
    Integer64 = 300,
    Decimal = 400,
    Double = 500,
    Float = 600,
    String = 700,
    Boolean = 800,
    Date = 900,
    BinaryData = 1000,
    Transformable = 1800,
    ObjectID = 2000,
};

// The platform's delete rule values.
enum class KPDeleteRule { NoAction = 0, Nullify = 1, Cascade = 2, Deny = 3 };

// How a transformable attribute's value is stored: every kind becomes a binary property list.
enum class KPTransformableKind { Any, Dictionary, Predicate, AttributedString };

class KPPropertyDescription
{
public:
    virtual ~KPPropertyDescription() = default;
    const QString& name() const { return mName; }
    const KPEntityDescription* entity() const { return mEntity; }
    bool isOptional() const { return mOptional; }
    bool isTransient() const { return mTransient; }
    bool isIndexed() const { return mIndexed; }
    QVariantMap userInfo() const { return mUserInfo; }
    virtual bool isAttribute() const = 0;
    bool isRelationship() const { return !isAttribute(); }
    // Position in the property list of the declaring entity and of every sub-entity.
    int index() const { return mIndex; }
    // Validation predicates as texts, with their warnings.
    const QStringList& validationPredicates() const { return mValidationPredicates; }
    const QStringList& validationWarnings() const { return mValidationWarnings; }

    // Schema (derived from the model alone): the column in the root entity's table.
    const QString& columnName() const { return mColumn; }

protected:
    friend class KPManagedObjectModel;
    QString mName;
    const KPEntityDescription* mEntity = nullptr;
    bool mOptional = true;
    bool mTransient = false;
    bool mIndexed = false;
    QVariantMap mUserInfo;
    QStringList mValidationPredicates;
    QStringList mValidationWarnings;
    int mIndex = -1;
    QString mColumn;
};

class KPAttributeDescription : public KPPropertyDescription
{
public:
    bool isAttribute() const override { return true; }
    KPAttributeType attributeType() const { return mType; }
    QVariant defaultValue() const { return mDefault; }
    KPTransformableKind transformableKind() const { return mTransformableKind; }
    // Index among the entity's attributes.
    int attributeIndex() const { return mAttributeIndex; }

private:
    friend class KPManagedObjectModel;
    KPAttributeType mType = KPAttributeType::Undefined;
    QVariant mDefault;
    KPTransformableKind mTransformableKind = KPTransformableKind::Any;
    int mAttributeIndex = -1;
};

// How the store keeps a relationship.
enum class KPRelationshipStorage {
    ForeignKey,     // to-one: a column of the source row
    InverseKey,     // to-many whose inverse is an unordered-side to-one: the inverse's column
    JoinTable,      // many-to-many (one table for both sides), inverse-less and ordered to-many
    Transient,
};

class KPRelationshipDescription : public KPPropertyDescription
{
public:
    bool isAttribute() const override { return false; }
    const QString& destinationEntityName() const { return mDestinationName; }
    const KPEntityDescription* destinationEntity() const { return mDestination; }
    const QString& inverseName() const { return mInverseName; }
    // The inverse as declared, found on the destination entity or one of its sub-entities.
    const KPRelationshipDescription* inverseRelationship() const { return mInverse; }
    bool isToMany() const { return mToMany; }
    bool isOrdered() const { return mOrdered; }
    KPDeleteRule deleteRule() const { return mDeleteRule; }
    qint64 minCount() const { return mMinCount; }
    qint64 maxCount() const { return mMaxCount; } // 0: no limit

    KPRelationshipStorage storage() const { return mStorage; }
    // Foreign key: the column holding the destination's entity number (empty when the
    // destination has no sub-entities).
    const QString& entityColumnName() const { return mEntityColumn; }
    // Join table of this relationship; reversed for the second side of a many-to-many.
    const QString& joinTable() const { return mJoinTable; }
    bool joinReversed() const { return mJoinReversed; }

private:
    friend class KPManagedObjectModel;
    QString mDestinationName;
    const KPEntityDescription* mDestination = nullptr;
    QString mInverseName;
    const KPRelationshipDescription* mInverse = nullptr;
    bool mToMany = false;
    bool mOrdered = false;
    KPDeleteRule mDeleteRule = KPDeleteRule::Nullify;
    qint64 mMinCount = 0;
    qint64 mMaxCount = 0;
    KPRelationshipStorage mStorage = KPRelationshipStorage::ForeignKey;
    QString mEntityColumn;
    QString mJoinTable;
    bool mJoinReversed = false;
};

class KPEntityDescription
{
public:
    KPEntityDescription();
    const QString& name() const { return mName; }
    const QString& managedObjectClassName() const { return mClassName; }
    bool isAbstract() const { return mAbstract; }
    const KPEntityDescription* superentity() const { return mSuper; }
    const std::vector<const KPEntityDescription*>& subentities() const { return mSubentities; }
    const KPEntityDescription* rootEntity() const;
    // True when this entity is entity or one of its sub-entities, at any depth.
    bool isKindOfEntity(const KPEntityDescription* entity) const;
    // This entity and all its sub-entities, depth first.
    std::vector<const KPEntityDescription*> selfAndSubentities() const;
    const KPManagedObjectModel* managedObjectModel() const { return mModel; }

    // All properties, inherited ones first, in the order of declaration.
    const std::vector<const KPPropertyDescription*>& properties() const { return mProperties; }
    const std::vector<const KPAttributeDescription*>& attributes() const { return mAttributes; }
    const std::vector<const KPRelationshipDescription*>& relationships() const { return mRelationships; }
    // Through a small per-thread table of properties found before (by entity and the name's
    // characters, checked against the property's name), as accessors ask for the same few
    // names over and over; then through the entity's table of names.
    const KPPropertyDescription* propertyNamed(const QString& name) const;
    const KPAttributeDescription* attributeNamed(const QString& name) const;
    const KPRelationshipDescription* relationshipNamed(const QString& name) const;
    QHash<QString, const KPPropertyDescription*> propertiesByName() const { return mPropertiesByName; }
    QHash<QString, const KPAttributeDescription*> attributesByName() const;
    QHash<QString, const KPRelationshipDescription*> relationshipsByName() const;

    QString versionHashModifier() const { return mHashModifier; }
    // Built from the names, types, optionality and inheritance of the entity and its
    // properties; class names, defaults, validation and indexes leave it unchanged.
    QByteArray versionHash() const { return mVersionHash; }

    // Schema: the number stored in the entity column, the root table.
    int entityNumber() const { return mNumber; }
    const QString& tableName() const { return rootEntity()->mTable; }

private:
    friend class KPManagedObjectModel;
    QString mName;
    QString mClassName;
    bool mAbstract = false;
    QString mSuperName;
    QString mHashModifier;
    const KPEntityDescription* mSuper = nullptr;
    std::vector<const KPEntityDescription*> mSubentities;
    const KPManagedObjectModel* mModel = nullptr;
    std::vector<std::unique_ptr<KPPropertyDescription>> mOwnProperties;
    std::vector<const KPPropertyDescription*> mProperties;
    std::vector<const KPAttributeDescription*> mAttributes;
    std::vector<const KPRelationshipDescription*> mRelationships;
    QHash<QString, const KPPropertyDescription*> mPropertiesByName;
    QByteArray mVersionHash;
    int mNumber = 0;
    QString mTable;
    // Never the same for two entities of a process, so that a per-thread table of found
    // properties cannot take another (perhaps deleted) entity's entry for this one's.
    const quint64 mSerial;
};

// Store metadata keys.
inline const QString KPStoreTypeKey = QStringLiteral("NSStoreType");
inline const QString KPStoreUUIDKey = QStringLiteral("NSStoreUUID");
inline const QString KPStoreModelVersionHashesKey = QStringLiteral("NSStoreModelVersionHashes");
inline const QString KPStoreModelVersionIdentifiersKey = QStringLiteral("NSStoreModelVersionIdentifiers");
inline const QString KPSQLiteStoreType = QStringLiteral("SQLite");

// A model read from a model file (".mom", JSON of our own). Immutable once loaded, so one
// model may serve several threads and coordinators.
class KPManagedObjectModel : public KPObject
{
    KP_OBJECT(KPManagedObjectModel)
public:
    KPManagedObjectModel();
    ~KPManagedObjectModel() override;

    // Null with an error for a missing or malformed file.
    static std::shared_ptr<KPManagedObjectModel> modelWithContentsOfFile(const QString& path, KPError* error = nullptr);
    static std::shared_ptr<KPManagedObjectModel> modelWithJSON(const QByteArray& json, KPError* error = nullptr);

    // The model files of every installed model folder (".momd"), sorted by path with runs of
    // digits compared by value, unversioned files left out; the last is the latest model.
    static QStringList installedModelFilePaths();
    // The folders searched for ".momd" folders: $KORVANE_MODEL_PATH (colon-separated), then
    // the program's folder and ../share/korvane/models beside it.
    static QStringList modelSearchFolders();
    // The model folders (".momd") in the search folders, each once, in search order.
    static QStringList installedModelFolders();
    // The model files of one ".momd" folder, sorted as above.
    static QStringList modelFilePathsInFolder(const QString& momdPath);
    // The trailing digits of the file name without extension; the largest 64-bit value when
    // there are none.
    static qint64 versionOfModelAtPath(const QString& path);
    // The latest installed model, or null.
    static std::shared_ptr<KPManagedObjectModel> latestInstalledModel(KPError* error = nullptr);
    // Case-insensitive comparison with runs of digits compared by value (<0, 0, >0).
    static int numericCompare(const QString& a, const QString& b);

    const std::vector<const KPEntityDescription*>& entities() const { return mEntityList; }
    const KPEntityDescription* entityNamed(const QString& name) const { return mEntitiesByName.value(name); }
    QHash<QString, const KPEntityDescription*> entitiesByName() const { return mEntitiesByName; }
    const KPEntityDescription* entityWithNumber(int number) const;
    QVariantMap entityVersionHashesByName() const;
    QString path() const { return mPath; }
    QStringList versionIdentifiers() const { return mVersionIdentifiers; }

    // True when the store's version hashes are exactly this model's.
    bool isConfigurationCompatibleWithStoreMetadata(const QString& configuration, const QVariantMap& metadata) const;

private:
    bool load(const QByteArray& json, KPError* error);
    bool finalize(KPError* error);
    void buildSchema();

    std::vector<std::unique_ptr<KPEntityDescription>> mEntities;
    std::vector<const KPEntityDescription*> mEntityList;
    std::vector<const KPEntityDescription*> mEntitiesByNumber;
    QHash<QString, const KPEntityDescription*> mEntitiesByName;
    QString mPath;
    QStringList mVersionIdentifiers;
};
using KPManagedObjectModelRef = std::shared_ptr<KPManagedObjectModel>;

// Error codes of the store, in the platform's domain (the validation codes are in KPError.h).
enum KPStoreErrorCode : qint64 {
    KPManagedObjectReferentialIntegrityError = 133000,
    KPManagedObjectMergeError = 133020,
    KPPersistentStoreInvalidTypeError = 134000,
    KPPersistentStoreIncompatibleVersionHashError = 134100,
    KPMigrationError = 134110,
    KPMigrationMissingSourceModelError = 134130,
    KPMigrationMissingMappingModelError = 134140,
    KPInferredMappingModelError = 134190,
    KPPersistentStoreOpenError = 134080,
    KPPersistentStoreSaveError = 134030,
    // The database is busy (locked by another connection): never a damaged file.
    KPPersistentStoreTimeoutError = 134090,
    // Another program holds the library's lock file.
    KPPersistentStoreLockedError = 134095,
    KPFileReadCorruptFileError = 259,
    KPFileReadNoSuchFileError = 260,
    KPFileWriteUnknownError = 512,
    // A save to a store opened read-only.
    KPFileWriteNoPermissionError = 513,
};
inline const QString KPValidationObjectErrorKey = QStringLiteral("NSValidationErrorObject");
inline const QString KPValidationKeyErrorKey = QStringLiteral("NSValidationErrorKey");
inline const QString KPValidationValueErrorKey = QStringLiteral("NSValidationErrorValue");
inline const QString KPPersistentStoreSaveConflictsErrorKey = QStringLiteral("conflictList");
inline const QString KPSQLiteErrorKey = QStringLiteral("NSSQLiteErrorDomain");

KPError kpStoreError(qint64 code, const QString& reason, const QVariantMap& extra = {});
// One validation error as it is, several as the platform's multiple-errors error (1560) that
// lists them under the detailed-errors key; a null error for none.
KPError kpValidationError(const QList<KPError>& errors);
