/*
 * Turns a JSON model description into linked entity descriptions with a table layout, and finds
 * the model files installed on the machine. Loading has a fixed order: load parses entities and
 * properties, finalize resolves names into pointers, numbers and hashes the entities, and
 * buildSchema then derives tables and columns from the linked result. Both factories start from a
 * fresh model and drop it on failure, so a half-linked model is not returned. Descriptions refer
 * to each other and to the model by raw pointer, and the model owns the entities. The folder
 * functions feed one another, from search folders to .momd folders to numbered .mom files, and
 * latestInstalledModel loads the last file in numeric order.
 */
#include "platform/store/KPManagedObjectModel.h"

#include "platform/core/KPBundle.h"
#include "platform/core/KPClassRegistry.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <functional>
#include <limits>

KP_REGISTER_CLASS(KPManagedObjectModel, KPObject);

// The reason replaces any failure reason already in extra, while a description in extra wins over
// the reason. A caller can therefore give a friendlier description without losing the precise
// reason.
KPError kpStoreError(qint64 code, const QString& reason, const QVariantMap& extra)
{
    QVariantMap info = extra;
    info.insert(KPLocalizedFailureReasonErrorKey, reason);
    if (!info.contains(KPLocalizedDescriptionKey))
        info.insert(KPLocalizedDescriptionKey, reason);
    return KPError(KPCocoaErrorDomain, code, info);
}

// The result depends on the count: an empty list gives a default-constructed KPError, a single
// error comes back as it is, and two or more are wrapped in one error that carries them all under
// KPDetailedErrorsKey.
KPError kpValidationError(const QList<KPError>& errors)
{
    if (errors.size() <= 1)
        return errors.value(0);
    QVariantList detailed;
    for (const KPError& e : errors)
        detailed.append(QVariant::fromValue(e));
    return kpStoreError(KPValidationMultipleErrorsError, QStringLiteral("Multiple validation errors occurred."),
                        {{KPDetailedErrorsKey, detailed}});
}

// An entity without a parent is its own root. The walk ends because finalize rejects inheritance
// cycles.
const KPEntityDescription* KPEntityDescription::rootEntity() const
{
    const KPEntityDescription* e = this;
    while (e->mSuper)
        e = e->mSuper;
    return e;
}

// An entity counts as a kind of itself. A null argument gives false, since the loop stops before
// comparing null.
bool KPEntityDescription::isKindOfEntity(const KPEntityDescription* entity) const
{
    for (const KPEntityDescription* e = this; e; e = e->mSuper)
        if (e == entity)
            return true;
    return false;
}

// Depth first, with the entity itself in front of its sub-entities. Siblings come in name order
// because finalize links them from the sorted entity list. buildSchema relies on this fixed order
// when two properties compete for one column name.
std::vector<const KPEntityDescription*> KPEntityDescription::selfAndSubentities() const
{
    std::vector<const KPEntityDescription*> out{this};
    for (const KPEntityDescription* sub : mSubentities) {
        auto more = sub->selfAndSubentities();
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

namespace {
// Serials start at 1 and are not tied to addresses, so an entity allocated where a destroyed one
// lay still has a different serial.
std::atomic<quint64> kpEntityDescriptionSerials{0};

// One entry of the per-thread lookup cache in propertyNamed. The characters pointer is only
// compared, not read through, because the string it came from may be gone.
struct KPFoundPropertySlot
{
    quint64 entity = 0; // the entity's serial; 0: empty
    const QChar* characters = nullptr;
    const KPPropertyDescription* property = nullptr;
};
// Must stay a power of two: propertyNamed masks with this value minus one to get a slot index.
constexpr size_t kpFoundPropertySlots = 1024;
} // namespace

KPEntityDescription::KPEntityDescription() : mSerial(++kpEntityDescriptionSerials) {}

// Looks in a per-thread, direct-mapped cache before the hash table. The key is the entity's serial
// and the address of the name's characters, so a repeated call with the same shared string avoids
// hashing its text. Being thread-local, the cache needs no lock. Inherited properties are found
// too, since finalize copies the parent's table into each sub-entity.
const KPPropertyDescription* KPEntityDescription::propertyNamed(const QString& name) const
{
    thread_local std::array<KPFoundPropertySlot, kpFoundPropertySlots> found{};
    const QChar* characters = name.constData();
    const size_t mixed = (size_t(mSerial) * 0x9E3779B97F4A7C15ull) ^ (quintptr(characters) >> 3) ^ size_t(name.size());
    // The mask keeps only the low ten bits, so the shift first folds higher bits into them. Two
    // keys that land on the same slot simply overwrite each other, which costs a slower lookup and
    // not a wrong answer.
    KPFoundPropertySlot& slot = found[(mixed ^ (mixed >> 17)) & (kpFoundPropertySlots - 1)];
    // The serial says the entry is this entity's, so its property is alive; the name check
    // makes the entry right whatever string now lies at these characters.
    if (slot.entity == mSerial && slot.characters == characters) {
        const QString& known = slot.property->name();
        if (known.size() == name.size() &&
            std::memcmp(known.constData(), characters, size_t(name.size()) * sizeof(QChar)) == 0)
            return slot.property;
    }
    // Only hits are stored. An unknown name goes to the hash table on each call and returns
    // nullptr.
    const KPPropertyDescription* p = mPropertiesByName.value(name);
    if (p)
        slot = {mSerial, characters, p};
    return p;
}

// Returns nullptr both for an unknown name and for a name that belongs to a relationship. The kind
// is tested before the static_cast, which does no check of its own.
const KPAttributeDescription* KPEntityDescription::attributeNamed(const QString& name) const
{
    const KPPropertyDescription* p = propertyNamed(name);
    return p && p->isAttribute() ? static_cast<const KPAttributeDescription*>(p) : nullptr;
}

const KPRelationshipDescription* KPEntityDescription::relationshipNamed(const QString& name) const
{
    const KPPropertyDescription* p = propertyNamed(name);
    return p && !p->isAttribute() ? static_cast<const KPRelationshipDescription*>(p) : nullptr;
}

// Builds a new hash on each call, inherited attributes included, so a loop should keep the result.
// For a single name attributeNamed is cheaper.
QHash<QString, const KPAttributeDescription*> KPEntityDescription::attributesByName() const
{
    QHash<QString, const KPAttributeDescription*> out;
    for (const KPAttributeDescription* a : mAttributes)
        out.insert(a->name(), a);
    return out;
}

QHash<QString, const KPRelationshipDescription*> KPEntityDescription::relationshipsByName() const
{
    QHash<QString, const KPRelationshipDescription*> out;
    for (const KPRelationshipDescription* r : mRelationships)
        out.insert(r->name(), r);
    return out;
}

KPManagedObjectModel::KPManagedObjectModel() = default;
// The entities are held by unique_ptr and go with the model, so each description pointer handed
// out is valid only while the model lives.
KPManagedObjectModel::~KPManagedObjectModel() = default;

std::shared_ptr<KPManagedObjectModel> KPManagedObjectModel::modelWithContentsOfFile(const QString& path, KPError* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        kpSetError(error, kpStoreError(KPFileReadNoSuchFileError, QStringLiteral("Could not read model file %1").arg(path),
                                       {{KPFilePathErrorKey, path}}));
        return nullptr;
    }
    // Model files are small; anything large is not one of ours.
    if (file.size() > 64 * 1024 * 1024) {
        // The size is tested before readAll, so an oversized file is refused without being read
        // into memory.
        kpSetError(error, kpStoreError(KPFileReadCorruptFileError, QStringLiteral("Model file %1 is too large").arg(path)));
        return nullptr;
    }
    auto model = std::make_shared<KPManagedObjectModel>();
    // Set before load, because the failure messages in load and finalize are prefixed with this
    // path.
    model->mPath = QFileInfo(path).absoluteFilePath();
    if (!model->load(file.readAll(), error))
        return nullptr;
    return model;
}

// No path is set here, so failure messages carry the reason alone.
std::shared_ptr<KPManagedObjectModel> KPManagedObjectModel::modelWithJSON(const QByteArray& json, KPError* error)
{
    auto model = std::make_shared<KPManagedObjectModel>();
    if (!model->load(json, error))
        return nullptr;
    return model;
}

// Converts by the declared attribute type, because a JSON number alone does not say which integer
// or floating type is meant. A missing or null default gives an invalid QVariant, which stays
// distinct from an explicit 0, false or empty string. A value of the wrong JSON kind falls back to
// the converter's own default, so the text "yes" for a Boolean becomes false.
static QVariant defaultFromJson(const QJsonValue& v, KPAttributeType type)
{
    if (v.isUndefined() || v.isNull())
        return {};
    switch (type) {
    case KPAttributeType::Integer16:
    case KPAttributeType::Integer32:
        return int(v.toDouble());
    case KPAttributeType::Integer64:
        return qlonglong(v.toDouble());
    case KPAttributeType::Decimal:
    case KPAttributeType::Double:
    case KPAttributeType::Float:
        return v.toDouble();
    case KPAttributeType::Boolean:
        return v.toBool();
    case KPAttributeType::String:
        return v.toString();
    case KPAttributeType::Date:
        return QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    default:
        return v.toVariant();
    }
}

// Guards the cast to KPAttributeType in load: a code outside this list must not become an enum
// value. A new attribute type has to be added here as well, or models that use it fail to load.
static bool validType(int code)
{
    static const int codes[] = {0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1800, 2000};
    return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

// Names become table and column names: letters, digits and underscores only.
static bool validName(const QString& name)
{
    if (name.isEmpty() || name.size() > 128 || name[0].isDigit())
        return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('_'))
            return false;
    return true;
}

// Expects a fresh model, since it appends to the members without clearing them. A failure returns
// at once and leaves the model partly filled, which is why the factories discard it. Only names
// local to one entity are settled here; parents, destinations and inverses stay as text, as they
// may name entities that come later in the file.
bool KPManagedObjectModel::load(const QByteArray& json, KPError* error)
{
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    auto fail = [&](const QString& reason) {
        kpSetError(error, kpStoreError(KPFileReadCorruptFileError,
                                       mPath.isEmpty() ? reason : QStringLiteral("%1: %2").arg(mPath, reason)));
        return false;
    };
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return fail(QStringLiteral("not a model file (%1 at offset %2)").arg(parseError.errorString()).arg(parseError.offset));
    const QJsonObject root = doc.object();
    for (const QJsonValue& id : root.value(QStringLiteral("versionIdentifiers")).toArray())
        mVersionIdentifiers.append(id.toString());
    for (const QJsonValue& ev : root.value(QStringLiteral("entities")).toArray()) {
        const QJsonObject eo = ev.toObject();
        auto entity = std::make_unique<KPEntityDescription>();
        entity->mName = eo.value(QStringLiteral("name")).toString();
        if (!validName(entity->mName))
            return fail(QStringLiteral("an entity has no valid name"));
        if (mEntitiesByName.contains(entity->mName))
            return fail(QStringLiteral("entity %1 is declared twice").arg(entity->mName));
        entity->mClassName = eo.value(QStringLiteral("class")).toString();
        entity->mAbstract = eo.value(QStringLiteral("abstract")).toBool();
        entity->mSuperName = eo.value(QStringLiteral("parent")).toString();
        entity->mHashModifier = eo.value(QStringLiteral("hashModifier")).toString();
        entity->mModel = this;
        // An attribute or relationship can be indexed in two ways: by its own flag or by being
        // named in this list of the entity.
        QSet<QString> indexed;
        for (const QJsonValue& iv : eo.value(QStringLiteral("indexes")).toArray())
            indexed.insert(iv.toString());
        // Fills what attributes and relationships share. The entity pointer stays right after the
        // entity is moved into mEntities, because moving a unique_ptr does not move the object. A
        // property is optional unless the file says otherwise.
        auto common = [&](KPPropertyDescription& p, const QJsonObject& po) {
            p.mName = po.value(QStringLiteral("name")).toString();
            p.mEntity = entity.get();
            p.mOptional = po.value(QStringLiteral("optional")).toBool(true);
            p.mTransient = po.value(QStringLiteral("transient")).toBool(false);
            p.mIndexed = po.value(QStringLiteral("indexed")).toBool(false) || indexed.contains(p.mName);
            p.mUserInfo = po.value(QStringLiteral("userInfo")).toObject().toVariantMap();
            for (const QJsonValue& vv : po.value(QStringLiteral("validation")).toArray()) {
                const QJsonObject vo = vv.toObject();
                // Predicate and warning are appended together even when one is missing and becomes
                // empty text, so the same index in both lists belongs to the same rule.
                p.mValidationPredicates.append(vo.value(QStringLiteral("predicate")).toString());
                p.mValidationWarnings.append(vo.value(QStringLiteral("warning")).toString());
            }
        };
        for (const QJsonValue& av : eo.value(QStringLiteral("attributes")).toArray()) {
            const QJsonObject ao = av.toObject();
            auto a = std::make_unique<KPAttributeDescription>();
            common(*a, ao);
            // A missing or non-numeric type reads as -1, which validType refuses. Zero is a listed
            // code, so it could not serve as the marker.
            const int code = ao.value(QStringLiteral("type")).toInt(-1);
            if (!validType(code))
                return fail(QStringLiteral("attribute %1.%2 has an unknown type").arg(entity->mName, a->mName));
            a->mType = KPAttributeType(code);
            // The type must be set first, as it selects the conversion.
            a->mDefault = defaultFromJson(ao.value(QStringLiteral("default")), a->mType);
            const QString kind = ao.value(QStringLiteral("valueKind")).toString();
            // A missing or unrecognised kind is accepted and becomes Any, unlike an unknown type,
            // which fails the load.
            a->mTransformableKind = kind == QLatin1String("dictionary")         ? KPTransformableKind::Dictionary
                                    : kind == QLatin1String("predicate")        ? KPTransformableKind::Predicate
                                    : kind == QLatin1String("attributedString") ? KPTransformableKind::AttributedString
                                                                                : KPTransformableKind::Any;
            entity->mOwnProperties.push_back(std::move(a));
        }
        for (const QJsonValue& rv : eo.value(QStringLiteral("relationships")).toArray()) {
            const QJsonObject ro = rv.toObject();
            auto r = std::make_unique<KPRelationshipDescription>();
            common(*r, ro);
            r->mDestinationName = ro.value(QStringLiteral("destination")).toString();
            r->mInverseName = ro.value(QStringLiteral("inverse")).toString();
            // Ordered implies to-many, so a file may give only "ordered". This must come before
            // the maximum count, whose default is 0 for a to-many and 1 for a to-one.
            r->mToMany = ro.value(QStringLiteral("toMany")).toBool() || ro.value(QStringLiteral("ordered")).toBool();
            r->mOrdered = ro.value(QStringLiteral("ordered")).toBool();
            // A missing rule reads as 1. The range test keeps the cast to KPDeleteRule within 0 to
            // 3.
            const int rule = ro.value(QStringLiteral("deleteRule")).toInt(1);
            if (rule < 0 || rule > 3)
                return fail(QStringLiteral("relationship %1.%2 has an unknown delete rule").arg(entity->mName, r->mName));
            r->mDeleteRule = KPDeleteRule(rule);
            r->mMinCount = ro.value(QStringLiteral("minCount")).toInteger(0);
            r->mMaxCount = ro.value(QStringLiteral("maxCount")).toInteger(r->mToMany ? 0 : 1);
            entity->mOwnProperties.push_back(std::move(r));
        }
        // Names are checked once both lists are read. Duplicates are left to finalize, which can
        // tell a name repeated within one entity from one that redeclares an inherited property.
        for (const auto& p : entity->mOwnProperties)
            if (!validName(p->mName))
                return fail(QStringLiteral("a property of %1 has no valid name").arg(entity->mName));
        // The raw pointer has to be taken before the move on the next line, which leaves entity
        // null.
        mEntitiesByName.insert(entity->mName, entity.get());
        mEntities.push_back(std::move(entity));
    }
    return finalize(error);
}

// Links the parsed entities, and the order of its passes matters: parents, cycle check,
// properties, relationships, numbers, hashes, schema. Each pass reads what earlier ones filled in.
// It appends to lists such as mSubentities and mProperties, so it may run only once per model.
bool KPManagedObjectModel::finalize(KPError* error)
{
    auto fail = [&](const QString& reason) {
        kpSetError(error, kpStoreError(KPFileReadCorruptFileError,
                                       mPath.isEmpty() ? reason : QStringLiteral("%1: %2").arg(mPath, reason)));
        return false;
    };
    // Sorting by name makes entity numbers, sibling order and column names independent of the
    // order in the file. The entities do not move in memory, so the pointers in mEntitiesByName
    // stay good.
    std::sort(mEntities.begin(), mEntities.end(), [](const auto& a, const auto& b) { return a->mName < b->mName; });
    for (auto& e : mEntities) {
        if (!e->mSuperName.isEmpty()) {
            auto* super = const_cast<KPEntityDescription*>(mEntitiesByName.value(e->mSuperName));
            if (!super)
                return fail(QStringLiteral("entity %1 names an unknown parent %2").arg(e->mName, e->mSuperName));
            e->mSuper = super;
            super->mSubentities.push_back(e.get());
        }
    }
    // Inheritance cycles would loop below.
    for (auto& e : mEntities) {
        // A chain without repetition has at most as many links as there are entities. With three
        // entities, reaching a fourth step proves that one came up twice.
        int depth = 0;
        for (const KPEntityDescription* s = e.get(); s; s = s->mSuper)
            if (++depth > int(mEntities.size()))
                return fail(QStringLiteral("entity %1 inherits from itself").arg(e->mName));
    }
    // Properties: the parent's first, then the entity's own (a redeclared name is the
    // inherited property).
    std::vector<KPEntityDescription*> order;
    // Lists parents before children, so a parent's property list is complete when the next loop
    // copies it.
    std::function<void(KPEntityDescription*)> visit = [&](KPEntityDescription* e) {
        order.push_back(e);
        for (const KPEntityDescription* sub : e->mSubentities)
            visit(const_cast<KPEntityDescription*>(sub));
    };
    for (auto& e : mEntities)
        if (!e->mSuper)
            visit(e.get());
    for (KPEntityDescription* e : order) {
        if (e->mSuper) {
            // The inherited list is copied as a prefix, so a property keeps the same index in each
            // sub-entity. If the parent has 3 properties, the child's first own one gets index 3;
            // a sibling's first own one gets 3 too, so an index identifies a property only within
            // one entity.
            e->mProperties = e->mSuper->mProperties;
            e->mPropertiesByName = e->mSuper->mPropertiesByName;
        }
        for (auto& p : e->mOwnProperties) {
            if (e->mPropertiesByName.contains(p->mName)) {
                // A redeclared inherited name is skipped and gets no index. Later passes recognise
                // such a property by its negative mIndex and leave it alone. A name repeated
                // within the entity itself fails the load.
                if (e->mSuper && e->mSuper->mPropertiesByName.contains(p->mName))
                    continue;
                return fail(QStringLiteral("property %1.%2 is declared twice").arg(e->mName, p->mName));
            }
            p->mIndex = int(e->mProperties.size());
            e->mProperties.push_back(p.get());
            e->mPropertiesByName.insert(p->mName, p.get());
        }
        for (const KPPropertyDescription* p : e->mProperties) {
            if (p->isAttribute()) {
                auto* a = const_cast<KPAttributeDescription*>(static_cast<const KPAttributeDescription*>(p));
                // Only the declaring entity sets the attribute index. Sub-entities list inherited
                // attributes first and in the same order, so the number holds for them as well.
                if (a->mEntity == e)
                    a->mAttributeIndex = int(e->mAttributes.size());
                e->mAttributes.push_back(a);
            } else {
                e->mRelationships.push_back(static_cast<const KPRelationshipDescription*>(p));
            }
        }
    }
    for (auto& e : mEntities) {
        for (auto& p : e->mOwnProperties) {
            if (p->isAttribute() || p->mIndex < 0)
                continue;
            auto* r = static_cast<KPRelationshipDescription*>(p.get());
            r->mDestination = mEntitiesByName.value(r->mDestinationName);
            if (!r->mDestination)
                return fail(QStringLiteral("relationship %1.%2 names an unknown destination %3")
                                .arg(e->mName, r->mName, r->mDestinationName));
            if (!r->mInverseName.isEmpty()) {
                // The inverse may be declared on a sub-entity of the destination.
                for (const KPEntityDescription* d : r->mDestination->selfAndSubentities()) {
                    // The destination itself is tried first, then its sub-entities; the first
                    // match wins. The lookup needs the property tables of all entities, hence a
                    // separate loop after they are built.
                    if (const KPRelationshipDescription* inv = d->relationshipNamed(r->mInverseName)) {
                        r->mInverse = inv;
                        break;
                    }
                }
                if (!r->mInverse)
                    return fail(QStringLiteral("relationship %1.%2 names an unknown inverse %3")
                                    .arg(e->mName, r->mName, r->mInverseName));
            }
        }
    }
    for (auto& e : mEntities)
        mEntityList.push_back(e.get());
    // Position 0 is kept null so that numbers start at 1 and 0 can mean no entity. Entities
    // Author, Book and Tag get 1, 2 and 3. Adding one named Chapter would move Tag to 4, and with
    // it the table and column names that contain its number.
    mEntitiesByNumber.assign(1, nullptr);
    for (auto& e : mEntities) {
        e->mNumber = int(mEntitiesByNumber.size());
        mEntitiesByNumber.push_back(e.get());
    }
    // The hash covers the entity's name, parent name, hash modifier and its non-transient
    // properties, inherited ones included, so a change in a parent also changes its sub-entities.
    // An optional attribute title of type 700 contributes "A:title:700:1". Defaults, indexes,
    // validation rules, delete rules and counts are left out, so changing them keeps stores
    // compatible; changing hashModifier alters the hash on purpose.
    for (auto& e : mEntities) {
        QStringList parts{QStringLiteral("E:") + e->mName, QStringLiteral("S:") + e->mSuperName,
                          QStringLiteral("M:") + e->mHashModifier};
        QStringList props;
        for (const KPPropertyDescription* p : e->mProperties) {
            if (p->isTransient())
                continue;
            if (p->isAttribute()) {
                auto* a = static_cast<const KPAttributeDescription*>(p);
                props.append(QStringLiteral("A:%1:%2:%3").arg(a->name()).arg(int(a->attributeType())).arg(a->isOptional()));
            } else {
                auto* r = static_cast<const KPRelationshipDescription*>(p);
                props.append(QStringLiteral("R:%1:%2:%3:%4:%5")
                                 .arg(r->name(), r->destinationEntityName())
                                 .arg(r->isToMany())
                                 .arg(r->isOrdered())
                                 .arg(r->isOptional()));
            }
        }
        // Sorted so that reordering properties in the file does not change the hash.
        props.sort();
        parts += props;
        e->mVersionHash = QCryptographicHash::hash(parts.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha256);
    }
    // Last, because it needs entity numbers, sub-entities, destinations and inverses.
    buildSchema();
    return true;
}

// Each inheritance root gets one table that also holds the columns of all its sub-entities. The
// first pass names the columns and picks storage for to-one relationships; the second picks
// storage for to-many ones.
void KPManagedObjectModel::buildSchema()
{
    for (auto& e : mEntities) {
        if (e->mSuper)
            continue;
        e->mTable = QStringLiteral("Z") + e->mName.toUpper();
        QSet<QString> used{QStringLiteral("Z_PK"), QStringLiteral("Z_ENT"), QStringLiteral("Z_OPT")};
        // The first property to ask gets the plain name; a clash adds the owner's entity number.
        // If Photo (2) and Video (3) under one root both declare size, they get ZSIZE and Z3SIZE.
        // Names are compared in upper case, so size and Size clash too. The reserved columns count
        // as taken: a property _pk of entity 1 becomes Z1_PK.
        auto claim = [&](const KPEntityDescription* owner, const QString& name) {
            QString column = QStringLiteral("Z") + name.toUpper();
            if (used.contains(column))
                column = QStringLiteral("Z%1%2").arg(owner->mNumber).arg(name.toUpper());
            used.insert(column);
            return column;
        };
        for (const KPEntityDescription* member : e->selfAndSubentities()) {
            auto* m = const_cast<KPEntityDescription*>(member);
            for (auto& p : m->mOwnProperties) {
                if (p->mIndex < 0 || p->mEntity != m)
                    continue;
                if (p->isTransient()) {
                    // A transient property gets no column, but a relationship still needs its
                    // storage marked.
                    if (!p->isAttribute())
                        static_cast<KPRelationshipDescription*>(p.get())->mStorage = KPRelationshipStorage::Transient;
                    continue;
                }
                if (p->isAttribute()) {
                    p->mColumn = claim(m, p->mName);
                    continue;
                }
                auto* r = static_cast<KPRelationshipDescription*>(p.get());
                if (!r->mToMany) {
                    r->mStorage = KPRelationshipStorage::ForeignKey;
                    r->mColumn = claim(m, r->mName);
                    // A destination with sub-entities gets a second column beside the key, such as
                    // ZOWNER_ENT for ZOWNER. It is marked as used so that a later property named
                    // owner_ent cannot claim it.
                    if (!r->mDestination->mSubentities.empty()) {
                        r->mEntityColumn = r->mColumn + QStringLiteral("_ENT");
                        used.insert(r->mEntityColumn);
                    }
                }
            }
        }
    }
    // To-many storage needs every foreign key in place.
    for (auto& e : mEntities) {
        for (auto& p : e->mOwnProperties) {
            if (p->isAttribute() || p->mIndex < 0 || p->isTransient())
                continue;
            auto* r = static_cast<KPRelationshipDescription*>(p.get());
            if (!r->mToMany)
                continue;
            const KPRelationshipDescription* inv = r->mInverse;
            // An unordered to-many whose inverse is to-one needs no storage of its own, as the
            // inverse's foreign key already records the link. An ordered one goes on to a join
            // table even then.
            if (inv && !inv->mToMany && !r->mOrdered) {
                r->mStorage = KPRelationshipStorage::InverseKey;
                continue;
            }
            r->mStorage = KPRelationshipStorage::JoinTable;
            // Two unordered to-many sides that are inverses share one join table. Both must arrive
            // at the same name without consulting each other, so the side with the lesser
            // "Entity.name" owns it. For Book.tags and Tag.books that is Book.tags; with Book
            // numbered 1 the table is Z_1TAGS, and Tag.books is marked reversed. A relationship
            // that is its own inverse compares equal and stays the owner.
            const bool shared = inv && inv->mToMany && !r->mOrdered && !inv->mOrdered && !inv->isTransient();
            const KPRelationshipDescription* owner = r;
            if (shared) {
                const QString mine = e->mName + QLatin1Char('.') + r->mName;
                const QString theirs = inv->mEntity->mName + QLatin1Char('.') + inv->mName;
                if (theirs < mine)
                    owner = inv;
                r->mJoinReversed = owner != r;
            }
            r->mJoinTable = QStringLiteral("Z_%1%2").arg(owner->mEntity->mNumber).arg(owner->mName.toUpper());
        }
    }
}

// Returns nullptr for 0, negative numbers and numbers past the last entity, so a number read from
// a store can be passed in directly.
const KPEntityDescription* KPManagedObjectModel::entityWithNumber(int number) const
{
    return number > 0 && number < int(mEntitiesByNumber.size()) ? mEntitiesByNumber[size_t(number)] : nullptr;
}

QVariantMap KPManagedObjectModel::entityVersionHashesByName() const
{
    QVariantMap out;
    for (const auto& e : mEntities)
        out.insert(e->mName, e->mVersionHash);
    return out;
}

// The configuration name is ignored; the whole model is compared. Equal counts rule out stored
// entities the model lacks, and the loop finds changed or missing ones, since a missing entry
// reads as an empty array and cannot equal a SHA-256 digest.
bool KPManagedObjectModel::isConfigurationCompatibleWithStoreMetadata(const QString&, const QVariantMap& metadata) const
{
    const QVariantMap stored = metadata.value(KPStoreModelVersionHashesKey).toMap();
    if (stored.size() != qsizetype(mEntities.size()))
        return false;
    for (const auto& e : mEntities)
        if (stored.value(e->mName).toByteArray() != e->mVersionHash)
            return false;
    return true;
}

// Compares digit runs as numbers and other characters without regard to case. "Model 9" sorts
// before "Model 10": the runs are "9" and "10", and the shorter is the smaller number. Names that
// differ only in case or leading zeros, such as "v07" and "V7", give 0.
int KPManagedObjectModel::numericCompare(const QString& a, const QString& b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const QChar ca = a[i], cb = b[j];
        if (ca.isDigit() && cb.isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            QStringView da = QStringView(a).mid(i, ei - i), db = QStringView(b).mid(j, ej - j);
            // Without leading zeros, a longer run is the larger number and runs of equal length
            // compare as text. No conversion to an integer takes place, so long runs cannot
            // overflow. One digit is kept so that "000" becomes "0".
            while (da.size() > 1 && da.front() == QLatin1Char('0'))
                da = da.mid(1);
            while (db.size() > 1 && db.front() == QLatin1Char('0'))
                db = db.mid(1);
            if (da.size() != db.size())
                return da.size() < db.size() ? -1 : 1;
            if (const int c = da.compare(db); c != 0)
                return c < 0 ? -1 : 1;
            i = ei;
            j = ej;
            continue;
        }
        const QChar la = ca.toLower(), lb = cb.toLower();
        if (la != lb)
            return la < lb ? -1 : 1;
        ++i;
        ++j;
    }
    // One text is a prefix of the other as far as this comparison goes, and the one with
    // characters left sorts last.
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// Reads the digits at the end of the base name: "Model 12.mom" gives 12, and "Model 1.2.mom" gives
// 2, since only the last suffix is removed. Without trailing digits, or with too many for a
// qint64, the result is the largest qint64, which modelFilePathsInFolder uses as the mark of an
// unnumbered file.
qint64 KPManagedObjectModel::versionOfModelAtPath(const QString& path)
{
    const QString base = QFileInfo(path).completeBaseName();
    qsizetype start = base.size();
    while (start > 0 && base[start - 1].isDigit())
        --start;
    bool ok = false;
    const qint64 v = base.mid(start).toLongLong(&ok);
    return ok && start < base.size() ? v : std::numeric_limits<qint64>::max();
}

// Returns the numbered model files of one folder in ascending order and drops those without a
// version. All paths share the folder part, so the file names decide the order.
QStringList KPManagedObjectModel::modelFilePathsInFolder(const QString& momdPath)
{
    QStringList out;
    const QDir dir(momdPath);
    for (const QString& name : dir.entryList({QStringLiteral("*.mom")}, QDir::Files))
        out.append(dir.absoluteFilePath(name));
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return numericCompare(a, b) < 0; });
    out.erase(std::remove_if(out.begin(), out.end(),
                             [](const QString& p) { return versionOfModelAtPath(p) == std::numeric_limits<qint64>::max(); }),
              out.end());
    return out;
}

// The order is the search priority: folders from the environment variable, then the executable's
// folder, then the shared data folder relative to it. Nothing here tests whether a folder exists.
QStringList KPManagedObjectModel::modelSearchFolders()
{
    QStringList out;
    const QString env = qEnvironmentVariable("KORVANE_MODEL_PATH");
    for (const QString& p : env.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        out.append(p);
    const QString exe = KPBundle::executableFolder();
    out.append(exe);
    out.append(QDir(exe).absoluteFilePath(QStringLiteral("../share/korvane/models")));
    return out;
}

QStringList KPManagedObjectModel::installedModelFolders()
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& folder : modelSearchFolders()) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("*.momd")}, QDir::Dirs)) {
            // Resolving links lets the same folder reached by two search paths count once, at its
            // first position. The result is empty for a link whose target is gone, and such an
            // entry is skipped.
            const QString momd = QFileInfo(dir.absoluteFilePath(name)).canonicalFilePath();
            if (momd.isEmpty() || seen.contains(momd))
                continue;
            seen.insert(momd);
            out.append(momd);
        }
    }
    return out;
}

// Merges the files of all folders and sorts them again by whole path, so the folder part is
// compared before the file name.
QStringList KPManagedObjectModel::installedModelFilePaths()
{
    QStringList out;
    for (const QString& momd : installedModelFolders())
        out += modelFilePathsInFolder(momd);
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return numericCompare(a, b) < 0; });
    return out;
}

// Takes the last path in the order set by installedModelFilePaths. Only that file is tried: if it
// fails to load, its error is returned and no earlier version is used.
std::shared_ptr<KPManagedObjectModel> KPManagedObjectModel::latestInstalledModel(KPError* error)
{
    const QStringList paths = installedModelFilePaths();
    if (paths.isEmpty()) {
        kpSetError(error, kpStoreError(KPFileReadNoSuchFileError, QStringLiteral("No installed model was found")));
        return nullptr;
    }
    return modelWithContentsOfFile(paths.last(), error);
}
