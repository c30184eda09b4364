// The translation of a fetch's predicate and sort to SQL, and what stays for memory.
#include "KPPersistentStore.h"

#include "KPKeyValueCoding.h"
#include "KPPredicate.h"
#include "KPStoreValueMapping.h"
#include "KPValue.h"

QString KPPersistentStore::entityList(const KPEntityDescription* entity, bool subentities) const
{
    if (subentities && !entity->superentity())
        return {};
    QStringList numbers;
    if (subentities)
        for (const KPEntityDescription* e : entity->selfAndSubentities())
            numbers.append(QString::number(e->entityNumber()));
    else
        numbers.append(QString::number(entity->entityNumber()));
    return QStringLiteral("t0.Z_ENT IN (%1)").arg(numbers.join(QLatin1Char(',')));
}

bool KPPersistentStore::resolveColumn(const QString& keyPath, const KPEntityDescription* entity, KPStoreQuery& q,
                                      int& aliases, QString& column, const KPPropertyDescription*& property) const
{
    const QStringList parts = keyPath.split(QLatin1Char('.'));
    QString alias = QStringLiteral("t0");
    const KPEntityDescription* current = entity;
    for (int i = 0; i < parts.size(); ++i) {
        const KPPropertyDescription* p = current->propertyNamed(parts[i]);
        if (!p || p->isTransient())
            return false;
        if (i == parts.size() - 1) {
            if (p->isAttribute() || !static_cast<const KPRelationshipDescription*>(p)->isToMany()) {
                column = alias + QLatin1Char('.') + p->columnName();
                property = p;
                return true;
            }
            return false;
        }
        auto* r = static_cast<const KPRelationshipDescription*>(p);
        if (r->isToMany()) {
            // "toMany.@count" only.
            if (i + 2 != parts.size() || parts[i + 1] != QLatin1String("@count"))
                return false;
            if (r->storage() == KPRelationshipStorage::InverseKey)
                column = QStringLiteral("(SELECT COUNT(*) FROM %1 WHERE %2 = %3.Z_PK)")
                             .arg(r->inverseRelationship()->entity()->tableName(), r->inverseRelationship()->columnName(), alias);
            else if (r->storage() == KPRelationshipStorage::JoinTable)
                column = QStringLiteral("(SELECT COUNT(*) FROM %1 WHERE %2 = %3.Z_PK)")
                             .arg(r->joinTable(), r->joinReversed() ? QStringLiteral("Z_DEST") : QStringLiteral("Z_SOURCE"), alias);
            else
                return false;
            property = nullptr;
            return true;
        }
        const QString next = QStringLiteral("t%1").arg(++aliases);
        q.joins += QStringLiteral(" LEFT JOIN %1 %2 ON %2.Z_PK = %3.%4")
                       .arg(r->destinationEntity()->tableName(), next, alias, r->columnName());
        alias = next;
        current = r->destinationEntity();
    }
    return false;
}

static bool kpStoreIsPrintableASCII(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x7f || c.unicode() < 0x20)
            return false;
    return true;
}

// The constant in SQL form for a comparison with the property, or false when their kinds
// differ (memory then judges).
static bool kpStoreConstantToSQL(const KPPropertyDescription* p, const QVariant& v, QVariant& out)
{
    if (!v.isValid() || kpIsNull(v)) {
        out = QVariant();
        return true;
    }
    if (!p) {
        if (!kpIsNumber(v))
            return false;
        out = v.toDouble();
        return true;
    }
    if (!p->isAttribute()) {
        KPManagedObjectID id;
        if (v.metaType() == QMetaType::fromType<KPManagedObjectID>())
            id = v.value<KPManagedObjectID>();
        else if (auto object = kpObjectFromValue(v)) {
            QVariant idValue;
            try {
                idValue = object->valueForKey(QStringLiteral("objectID"));
            } catch (const std::exception&) {
                return false;
            }
            id = idValue.value<KPManagedObjectID>();
        } else
            return false;
        auto* r = static_cast<const KPRelationshipDescription*>(p);
        if (!id || id.isTemporaryID() || id.entity()->rootEntity() != r->destinationEntity()->rootEntity())
            out = qlonglong(-1); // matches no row
        else
            out = qlonglong(id.rowID());
        return true;
    }
    auto* a = static_cast<const KPAttributeDescription*>(p);
    switch (a->attributeType()) {
    case KPAttributeType::Integer16:
    case KPAttributeType::Integer32:
    case KPAttributeType::Integer64:
    case KPAttributeType::Boolean:
    case KPAttributeType::Decimal:
    case KPAttributeType::Double:
    case KPAttributeType::Float:
        if (!kpIsNumber(v))
            return false;
        out = (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) ? QVariant(v.toDouble())
                                                                                  : QVariant(v.toLongLong());
        return true;
    case KPAttributeType::String:
        if (v.typeId() != QMetaType::QString)
            return false;
        out = v;
        return true;
    case KPAttributeType::Date:
        if (v.typeId() != QMetaType::QDateTime)
            return false;
        out = kpStoreValueToSQL(a, v);
        return true;
    default:
        return false;
    }
}

bool KPPersistentStore::translate(const KPStorePredicate* p, const KPEntityDescription* entity, KPStoreQuery& q,
                                  QString& sql, bool& exact, int& aliases) const
{
    using K = KPStorePredicate::Kind;
    switch (p->kind()) {
    case K::True:
        sql = QStringLiteral("1");
        return true;
    case K::False:
        sql = QStringLiteral("0");
        return true;
    case K::Custom:
        return false;
    case K::Not: {
        QString inner;
        bool innerExact = true;
        const qsizetype mark = q.bindings.size();
        const QString joins = q.joins;
        if (!translate(p->children().front().get(), entity, q, inner, innerExact, aliases) || !innerExact) {
            q.bindings.resize(mark);
            q.joins = joins;
            return false;
        }
        sql = QStringLiteral("NOT (%1)").arg(inner);
        return true;
    }
    case K::And:
    case K::Or: {
        QStringList parts;
        const bool isAnd = p->kind() == K::And;
        for (const auto& child : p->children()) {
            QString part;
            bool childExact = true;
            const qsizetype mark = q.bindings.size();
            const QString joins = q.joins;
            if (!translate(child.get(), entity, q, part, childExact, aliases)) {
                q.bindings.resize(mark);
                q.joins = joins;
                if (!isAnd)
                    return false;
                // A conjunct left out makes a wider set; memory narrows it.
                exact = false;
                continue;
            }
            if (!childExact)
                exact = false;
            parts.append(QStringLiteral("(%1)").arg(part));
        }
        if (parts.isEmpty())
            sql = isAnd ? QStringLiteral("1") : QStringLiteral("0");
        else
            sql = parts.join(isAnd ? QStringLiteral(" AND ") : QStringLiteral(" OR "));
        return true;
    }
    case K::Comparison:
        break;
    }
    QString column;
    const KPPropertyDescription* property = nullptr;
    if (!resolveColumn(p->keyPath(), entity, q, aliases, column, property))
        return false;
    const KPComparisonOperator op = p->comparisonOperator();
    const int options = p->options();
    const bool isString = property && property->isAttribute() &&
                          static_cast<const KPAttributeDescription*>(property)->attributeType() == KPAttributeType::String;
    auto bind = [&](const QVariant& v) {
        q.bindings.append(v);
        return QStringLiteral("?");
    };
    // Rows with any non-ASCII text are handed to memory, where case and diacritic folding
    // are exact.
    auto widen = [&](const QString& condition) {
        exact = false;
        return QStringLiteral("(%1) OR %2 GLOB '*[^ -~]*'").arg(condition, column);
    };
    if (op == KPComparisonOperator::In) {
        if (p->value().typeId() != QMetaType::QVariantList && p->value().typeId() != QMetaType::QStringList)
            return false;
        if (options && isString)
            return false;
        QStringList marks;
        bool withNull = false;
        for (const QVariant& member : p->value().toList()) {
            QVariant v;
            if (!kpStoreConstantToSQL(property, member, v))
                return false;
            if (!v.isValid())
                withNull = true;
            else
                marks.append(bind(v));
        }
        QStringList alternatives;
        if (!marks.isEmpty())
            alternatives.append(QStringLiteral("%1 IN (%2)").arg(column, marks.join(QLatin1Char(','))));
        if (withNull)
            alternatives.append(column + QStringLiteral(" IS NULL"));
        sql = alternatives.isEmpty() ? QStringLiteral("0") : alternatives.join(QStringLiteral(" OR "));
        return true;
    }
    if (op == KPComparisonOperator::Between) {
        const QVariantList bounds = p->value().toList();
        QVariant lo, hi;
        if (bounds.size() != 2 || !kpStoreConstantToSQL(property, bounds[0], lo) || !kpStoreConstantToSQL(property, bounds[1], hi) ||
            !lo.isValid() || !hi.isValid() || (options && isString))
            return false;
        const QString first = bind(lo);
        const QString second = bind(hi);
        sql = QStringLiteral("%1 >= %2 AND %1 <= %3").arg(column, first, second);
        return true;
    }
    QVariant v;
    if (!kpStoreConstantToSQL(property, p->value(), v))
        return false;
    switch (op) {
    case KPComparisonOperator::EqualTo:
    case KPComparisonOperator::NotEqualTo: {
        const bool eq = op == KPComparisonOperator::EqualTo;
        if (isString && options && v.isValid()) {
            if (!kpStoreIsPrintableASCII(v.toString()) || !eq)
                return false;
            sql = widen(QStringLiteral("upper(%1) = %2").arg(column, bind(v.toString().toUpper())));
            return true;
        }
        sql = QStringLiteral("%1 %2 %3").arg(column, eq ? QStringLiteral("IS") : QStringLiteral("IS NOT"), bind(v));
        return true;
    }
    case KPComparisonOperator::LessThan:
    case KPComparisonOperator::LessThanOrEqualTo:
    case KPComparisonOperator::GreaterThan:
    case KPComparisonOperator::GreaterThanOrEqualTo: {
        if (!v.isValid() || (isString && options) || (property && !property->isAttribute()))
            return false;
        static const char* ops[] = {"<", "<=", ">", ">="};
        sql = QStringLiteral("%1 %2 %3").arg(column, QString::fromLatin1(ops[int(op)]), bind(v));
        return true;
    }
    case KPComparisonOperator::BeginsWith: {
        if (!isString || !v.isValid())
            return false;
        QString prefix = v.toString();
        if (prefix.isEmpty()) {
            sql = column + QStringLiteral(" IS NOT NULL");
            return true;
        }
        if (!kpStoreIsPrintableASCII(prefix) || prefix.back().unicode() >= 0x7e)
            return false;
        const bool fold = options & KPStorePredicate::CaseInsensitive;
        if (fold)
            prefix = prefix.toUpper();
        QString upper = prefix;
        upper.back() = QChar(upper.back().unicode() + 1);
        const QString target = fold ? QStringLiteral("upper(%1)").arg(column) : column;
        const QString low = bind(prefix);
        const QString high = bind(upper);
        const QString range = QStringLiteral("%1 >= %2 AND %1 < %3").arg(target, low, high);
        sql = options ? widen(range) : range;
        return true;
    }
    case KPComparisonOperator::EndsWith:
    case KPComparisonOperator::Contains: {
        if (!isString || !v.isValid() || options)
            return false;
        if (op == KPComparisonOperator::Contains)
            sql = QStringLiteral("instr(%1, %2) > 0").arg(column, bind(v));
        else
        {
            const QString a = bind(v);
            const QString b = bind(v);
            sql = QStringLiteral("substr(%1, -length(%2)) = %3").arg(column, a, b);
        }
        return true;
    }
    default:
        return false;
    }
}

KPStoreQuery KPPersistentStore::makeQuery(const KPEntityDescription* entity, bool subentities,
                                          const KPStorePredicate* predicate,
                                          const std::vector<KPStoreSortDescriptor>& sort) const
{
    KPStoreQuery q;
    q.entity = entity;
    q.subentities = subentities;
    int aliases = 0;
    QStringList where;
    const QString entities = entityList(entity, subentities);
    if (!entities.isEmpty())
        where.append(entities);
    if (predicate) {
        QString sql;
        bool exact = true;
        if (translate(predicate, entity, q, sql, exact, aliases)) {
            where.append(QStringLiteral("(%1)").arg(sql));
            q.predicateExact = exact;
        } else {
            q.predicateExact = false;
        }
    }
    q.where = where.join(QStringLiteral(" AND "));
    QStringList order;
    for (const KPStoreSortDescriptor& d : sort) {
        QString column;
        const KPPropertyDescription* property = nullptr;
        if (d.comparison != KPSortComparison::Compare || !resolveColumn(d.keyPath, entity, q, aliases, column, property) ||
            (property && !property->isAttribute())) {
            q.sortExact = false;
            order.clear();
            break;
        }
        order.append(column + (d.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
    }
    if (q.sortExact && !order.isEmpty())
        q.orderBy = order.join(QStringLiteral(", "));
    return q;
}
