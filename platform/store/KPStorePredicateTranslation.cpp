// The translation of a fetch's predicate and sort to SQL, and what stays for memory.
#include "platform/store/KPPersistentStore.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/store/KPFetchRequest.h"
#include "platform/store/KPManagedObjectID.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/store/KPStoreValueMapping.h"
#include "platform/core/KPValue.h"

#include <algorithm>
#include <cstring>
#include <sqlite3.h>

// A predicate of exactly 500 terms still goes to SQL; with 501, makeQuery leaves it all to memory.
static constexpr int kStoreMaximumSQLTerms = 500;

// The comparisons in a predicate, counted up to a bound.
static int kpStorePredicateTermCount(const KPStorePredicate* p, int bound)
{
    // Whatever is not And, Or or Not is a leaf and counts as one, constants and custom predicates
    // included.
    if (p->kind() != KPStorePredicate::Kind::And && p->kind() != KPStorePredicate::Kind::Or &&
        p->kind() != KPStorePredicate::Kind::Not)
        return 1;
    int count = 0;
    for (const auto& child : p->children()) {
        count += kpStorePredicateTermCount(child.get(), bound);
        // The result may stop just above the bound, which is enough for the caller's "more than"
        // test and saves walking the rest of a huge tree.
        if (count > bound)
            break;
    }
    return count;
}

// Strings order in memory by UTF-16 code units, SQLite's BINARY by UTF-8 bytes (code points):
// the two differ only where a character above U+FFFF meets one in U+E000-U+FFFF. The
// collation lives on the connection only; no schema names it, so a stock sqlite3 reads the file.
static int kpStoreUTF16Compare(void*, int lengthA, const void* a, int lengthB, const void* b)
{
    const auto* x = static_cast<const unsigned char*>(a);
    const auto* y = static_cast<const unsigned char*>(b);
    const int common = std::min(lengthA, lengthB);
    int i = 0;
    while (i < common && x[i] == y[i])
        ++i;
    // One string is a prefix of the other, or they are equal: the shorter comes first, so "ab"
    // sorts before "abc".
    if (i == common)
        return lengthA < lengthB ? -1 : (lengthA > lengthB ? 1 : 0);
    // Back to the start of the differing character; both share the bytes before it.
    while (i > 0 && (x[i] & 0xc0) == 0x80)
        --i;
    // A lead byte of 0xf0 or more starts a character above U+FFFF, which UTF-16 writes with a
    // high surrogate (U+D800-U+DBFF): below U+E000-U+FFFF, above everything else.
    auto unitRank = [](const unsigned char* s, int at, int length) -> unsigned {
        // The rank is the character's first UTF-16 unit, with 0xd800 standing for every surrogate
        // pair. U+10000 (bytes f0 90 80 80) ranks 0xd800 and U+E000 (ee 80 80) ranks 0xe000, so
        // the first sorts lower although its bytes are higher. The length checks keep a cut-off
        // character from being read past its end.
        const unsigned lead = s[at];
        if (lead >= 0xf0)
            return 0xd800;
        if (lead >= 0xe0 && at + 2 < length)
            return ((lead & 0x0f) << 12) | ((s[at + 1] & 0x3fu) << 6) | (s[at + 2] & 0x3fu);
        if (lead >= 0xc0 && at + 1 < length)
            return ((lead & 0x1f) << 6) | (s[at + 1] & 0x3fu);
        return lead;
    };
    const unsigned ra = unitRank(x, i, lengthA), rb = unitRank(y, i, lengthB);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    // Both above U+FFFF, or equal ranks: code point order agrees with UTF-16 order.
    return std::memcmp(x + i, y + i, size_t(std::min(lengthA, lengthB) - i)) < 0 ? -1 : 1;
}

QString kpStoreUTF16Collate()
{
    // The leading space lets callers append this straight to a column; in a sort term it has to
    // come before ASC or DESC.
    return QStringLiteral(" COLLATE KPUTF16");
}

bool kpStoreRegisterCollations(sqlite3* db)
{
    // Every connection that runs a query with KPUTF16 needs this call first, or SQLite rejects the
    // statement. SQLITE_UTF8 matters as well, because the comparison decodes UTF-8 bytes.
    return sqlite3_create_collation_v2(db, "KPUTF16", SQLITE_UTF8, nullptr, kpStoreUTF16Compare, nullptr) == SQLITE_OK;
}

QString KPPersistentStore::entityList(const KPEntityDescription* entity, bool subentities) const
{
    // An empty text means no condition: a root entity asked for with its subentities covers every
    // row of the table, and makeQuery then adds nothing.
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
    // Walks the key path from the fetched table t0 and adds a join for each to-one on the way. A
    // path "a.b", with a as a to-one, joins the destination as t1 and yields b's column on t1. A
    // failure can leave joins already added, which is why translate saves q.joins before it tries
    // a part.
    const QStringList parts = keyPath.split(QLatin1Char('.'));
    QString alias = QStringLiteral("t0");
    const KPEntityDescription* current = entity;
    for (int i = 0; i < parts.size(); ++i) {
        const KPPropertyDescription* p = current->propertyNamed(parts[i]);
        if (!p || p->isTransient())
            return false;
        // The last step must have a column of its own: an attribute, or a to-one with its key. A
        // bare to-many has none and is left to memory.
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
            // With an inverse key the count runs over the destination rows that point back at this
            // one; with a join table it runs over the join rows, matched on the side this
            // relationship stands for.
            if (r->storage() == KPRelationshipStorage::InverseKey)
                column = QStringLiteral("(SELECT COUNT(*) FROM %1 WHERE %2 = %3.Z_PK)")
                             .arg(r->inverseRelationship()->entity()->tableName(), r->inverseRelationship()->columnName(), alias);
            else if (r->storage() == KPRelationshipStorage::JoinTable)
                column = QStringLiteral("(SELECT COUNT(*) FROM %1 WHERE %2 = %3.Z_PK)")
                             .arg(r->joinTable(), r->joinReversed() ? QStringLiteral("Z_DEST") : QStringLiteral("Z_SOURCE"), alias);
            else
                return false;
            // Through an absent to-one the count is absent, as in memory.
            if (alias != QLatin1String("t0"))
                column = QStringLiteral("(CASE WHEN %1.Z_PK IS NULL THEN NULL ELSE %2 END)").arg(alias, column);
            // A null property with a true result marks a count: kpStoreConstantToSQL then takes
            // numbers only, and makeQuery allows sorting by it.
            property = nullptr;
            return true;
        }
        // Alias numbers only go up, even after a part is given up, so no two joins of a query
        // share a name. The LEFT JOIN keeps rows whose to-one is absent, with NULL in the joined
        // columns; an inner join would lose them before a test for null could see them.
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
    // The range, space to "~", is the one the GLOB pattern '*[^ -~]*' tests in rows, so constants
    // and rows are split by the same rule. An empty string passes.
    for (QChar c : s)
        if (c.unicode() >= 0x7f || c.unicode() < 0x20)
            return false;
    return true;
}

// The constant in SQL form for a comparison with the property, or false when their kinds
// differ (memory then judges).
static bool kpStoreConstantToSQL(const KPPropertyDescription* p, const QVariant& v, QVariant& out)
{
    // An absent constant succeeds with an invalid QVariant. Callers must check isValid, since only
    // some operators have a meaning for null.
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
            // The object is asked for its identifier by key; one that has no such key may throw,
            // and the comparison then goes to memory instead of failing the fetch.
            try {
                idValue = object->valueForKey(QStringLiteral("objectID"));
            } catch (const std::exception&) {
                return false;
            }
            id = idValue.value<KPManagedObjectID>();
        } else
            return false;
        auto* r = static_cast<const KPRelationshipDescription*>(p);
        // An unsaved object, or one from another entity tree, cannot be the target of a stored
        // row. With -1, "equal" finds nothing, while "not equal" still finds every row.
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
        // A fractional constant keeps its fraction even against an integer column: "less than 2.5"
        // must find 2, which a constant cut to 2 would miss.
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
    // Attribute types not listed above are compared in memory.
    default:
        return false;
    }
}

// One comparison of a predicate against its resolved column: the SQL condition with its
// bindings, and whether SQL decides it exactly (else memory narrows the rows).
struct KPStoreComparison
{
    // The defaults of op, options and isString read p and property, so those two must stay
    // declared before them. The references point at variables of the translate call that builds
    // this object, which must not outlive it.
    const KPStorePredicate* p;
    const KPEntityDescription* entity;
    KPStoreQuery& q;
    const QString& column;
    const KPPropertyDescription* property;
    QString& sql;
    bool& exact;
    KPComparisonOperator op = p->comparisonOperator();
    int options = p->options();
    bool isString = property && property->isAttribute() &&
                    static_cast<const KPAttributeDescription*>(property)->attributeType() == KPAttributeType::String;

    QString bind(const QVariant& v)
    {
        // Placeholders carry no numbers, so bind must be called in the order in which the marks
        // appear in the final SQL text.
        q.bindings.append(v);
        return QStringLiteral("?");
    }
    // Rows with any non-ASCII text are handed to memory, where case and diacritic folding
    // are exact.
    QString widen(const QString& condition)
    {
        // SQLite's upper() folds ASCII letters only, so a row such as "É" could be missed by the
        // folded condition; the added GLOB lets it through for memory to judge. The result has a
        // bare OR at its top level, and whoever embeds it must put parentheses around it.
        exact = false;
        return QStringLiteral("(%1) OR %2 GLOB '*[^ -~]*'").arg(condition, column);
    }
};

static bool kpStoreTranslateIn(KPStoreComparison& c)
{
    const KPStorePredicate* p = c.p;
    if (p->value().typeId() != QMetaType::QVariantList && p->value().typeId() != QMetaType::QStringList)
        return false;
    // Case or diacritic options on strings have no counterpart in a plain IN list.
    if (c.options && c.isString)
        return false;
    QStringList marks;
    bool withNull = false;
    for (const QVariant& member : p->value().toList()) {
        QVariant v;
        if (!kpStoreConstantToSQL(c.property, member, v))
            return false;
        // A null member needs its own test, because IN never matches NULL in SQL. The list [3,
        // null, 5] gives "column IN (?,?) OR column IS NULL" with 3 and 5 bound.
        if (!v.isValid())
            withNull = true;
        else
            marks.append(c.bind(v));
    }
    QStringList alternatives;
    if (!marks.isEmpty())
        alternatives.append(QStringLiteral("%1 IN (%2)").arg(c.column, marks.join(QLatin1Char(','))));
    if (withNull)
        alternatives.append(c.column + QStringLiteral(" IS NULL"));
    // An empty list contains nothing, so its condition is the constant 0.
    c.sql = alternatives.isEmpty() ? QStringLiteral("0") : alternatives.join(QStringLiteral(" OR "));
    return true;
}

static bool kpStoreTranslateBetween(KPStoreComparison& c)
{
    const QVariantList bounds = c.p->value().toList();
    QVariant lo, hi;
    // Both bounds must be present and of the property's kind. A missing bound would make the SQL
    // comparison unknown, so memory decides that case.
    if (bounds.size() != 2 || !kpStoreConstantToSQL(c.property, bounds[0], lo) ||
        !kpStoreConstantToSQL(c.property, bounds[1], hi) || !lo.isValid() || !hi.isValid() || (c.options && c.isString))
        return false;
    const QString first = c.bind(lo);
    const QString second = c.bind(hi);
    // The explicit collation on the left operand governs both comparisons, so strings between the
    // bounds are the same ones that memory's UTF-16 order would pick.
    const QString target = c.isString ? c.column + kpStoreUTF16Collate() : c.column;
    c.sql = QStringLiteral("%1 >= %2 AND %1 <= %3").arg(target, first, second);
    return true;
}

static bool kpStoreTranslateBeginsWith(KPStoreComparison& c, const QVariant& v)
{
    const QString& column = c.column;
    if (!c.isString || !v.isValid())
        return false;
    QString prefix = v.toString();
    // Every present string begins with the empty one, so only NULL is excluded.
    if (prefix.isEmpty()) {
        c.sql = column + QStringLiteral(" IS NOT NULL");
        return true;
    }
    // Other prefixes go to memory, as do those ending in "~", the last printable character: the
    // range below needs a successor for the final character.
    if (!kpStoreIsPrintableASCII(prefix) || prefix.back().unicode() >= 0x7e)
        return false;
    const bool fold = c.options & KPStorePredicate::CaseInsensitive;
    if (fold)
        prefix = prefix.toUpper();
    // The prefix becomes a half-open range: "ab" gives "ab" up to but not including "ac", which
    // holds everything that starts with "ab". When case is ignored, both ends are in upper case
    // ("AB" and "AC") and are compared with upper(column).
    QString upper = prefix;
    upper.back() = QChar(upper.back().unicode() + 1);
    const QString target = fold ? QStringLiteral("upper(%1)").arg(column) : column;
    const QString low = c.bind(prefix);
    const QString high = c.bind(upper);
    const QString range = QStringLiteral("%1 >= %2 AND %1 < %3").arg(target, low, high);
    // The subselect yields keys of the entity's own table to compare with t0.Z_PK, so it cannot
    // serve a uid reached through a join, whose column starts with t1 or later.
    if (fold && c.property && c.property->name() == QLatin1String("uid") && column.startsWith(QLatin1String("t0."))) {
        // The indexes of uid: the folded range, and the rows with non-ASCII text, which
        // memory judges (an OR with the text test would scan the table).
        const QString table = c.entity->tableName(), name = c.property->columnName();
        c.exact = false;
        // Rows with ASCII text are decided by the range; memory judges the others (more
        // bytes than characters; cheaper per row than the pattern).
        c.q.judgeRows = QStringLiteral("length(%1) <> length(CAST(%1 AS BLOB))").arg(column);
        // A row found by both halves comes out of UNION ALL twice, which does no harm inside IN.
        // The two marks stand in the order in which low and high were bound.
        c.sql = QStringLiteral("t0.Z_PK IN (SELECT Z_PK FROM %1 WHERE upper(%2) >= %3 AND upper(%2) < %4 UNION ALL "
                               "SELECT Z_PK FROM %1 WHERE %2 GLOB '*[^ -~]*')")
                    .arg(table, name, low, high);
        return true;
    }
    c.sql = c.options ? c.widen(range) : range;
    return true;
}

static bool kpStoreTranslateComparison(KPStoreComparison& c)
{
    const KPComparisonOperator op = c.op;
    const QString& column = c.column;
    if (op == KPComparisonOperator::In)
        return kpStoreTranslateIn(c);
    if (op == KPComparisonOperator::Between)
        return kpStoreTranslateBetween(c);
    QVariant v;
    if (!kpStoreConstantToSQL(c.property, c.p->value(), v))
        return false;
    switch (op) {
    case KPComparisonOperator::EqualTo:
    case KPComparisonOperator::NotEqualTo: {
        const bool eq = op == KPComparisonOperator::EqualTo;
        if (c.isString && c.options && v.isValid()) {
            // "Not equal" with options goes to memory, as does a constant with characters that
            // SQLite's upper() cannot fold.
            if (!kpStoreIsPrintableASCII(v.toString()) || !eq)
                return false;
            c.sql = c.widen(QStringLiteral("upper(%1) = %2").arg(column, c.bind(v.toString().toUpper())));
            return true;
        }
        // IS and IS NOT treat NULL as a value, unlike = and <>. An absent value thus equals a null
        // constant, and "not 3" also finds rows that have no value.
        c.sql = QStringLiteral("%1 %2 %3").arg(column, eq ? QStringLiteral("IS") : QStringLiteral("IS NOT"), c.bind(v));
        return true;
    }
    case KPComparisonOperator::LessThan:
    case KPComparisonOperator::LessThanOrEqualTo:
    case KPComparisonOperator::GreaterThan:
    case KPComparisonOperator::GreaterThanOrEqualTo: {
        // Ordering needs a constant and an attribute or count; row numbers of a to-one have no
        // order worth comparing, and folded string order is left to memory.
        if (!v.isValid() || (c.isString && c.options) || (c.property && !c.property->isAttribute()))
            return false;
        // The index is the operator's own number, so the four operators must keep the values 0 to
        // 3 in this order; renumbering them would silently swap the comparisons.
        static const char* ops[] = {"<", "<=", ">", ">="};
        c.sql = QStringLiteral("%1%2 %3 %4")
                    .arg(column, c.isString ? kpStoreUTF16Collate() : QString(), QString::fromLatin1(ops[int(op)]), c.bind(v));
        return true;
    }
    case KPComparisonOperator::BeginsWith:
        return kpStoreTranslateBeginsWith(c, v);
    case KPComparisonOperator::EndsWith:
    case KPComparisonOperator::Contains: {
        if (!c.isString || !v.isValid() || c.options)
            return false;
        // The empty text needs its own case: for EndsWith, substr with a start of 0 returns the
        // whole string, which would equal '' for empty rows only.
        if (v.toString().isEmpty()) {
            c.sql = column + QStringLiteral(" IS NOT NULL");
            return true;
        }
        if (op == KPComparisonOperator::Contains)
            c.sql = QStringLiteral("instr(%1, %2) > 0").arg(column, c.bind(v));
        else {
            // The text is bound twice because each mark uses up one binding. For ".jpg" the start
            // is -4, so "photo.jpg" gives ".jpg" and matches; a row shorter than the suffix comes
            // back whole and cannot equal it.
            const QString a = c.bind(v);
            const QString b = c.bind(v);
            c.sql = QStringLiteral("substr(%1, -length(%2)) = %3").arg(column, a, b);
        }
        return true;
    }
    default:
        return false;
    }
}

bool KPPersistentStore::translate(const KPStorePredicate* p, const KPEntityDescription* entity, KPStoreQuery& q,
                                  QString& sql, bool& exact, int& aliases) const
{
    using K = KPStorePredicate::Kind;
    // A true result means that sql holds a usable condition; false leaves the predicate to memory.
    // exact is only ever lowered, so callers start it at true. When it ends as false, the
    // condition may let through rows that do not match, but must not lose any that do.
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
        // Only an exact operand can be negated. An inexact one selects too many rows, so its
        // negation would select too few, and memory cannot bring back rows that were never
        // fetched.
        if (!translate(p->children().front().get(), entity, q, inner, innerExact, aliases) || !innerExact) {
            q.bindings.resize(mark);
            q.joins = joins;
            return false;
        }
        // SQL's unknown (a comparison with an absent value) is false in memory, and so is
        // its negation's operand.
        sql = QStringLiteral("NOT COALESCE((%1), 0)").arg(inner);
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
                // Whatever the failed conjunct bound or joined is taken back, so that the
                // remaining marks and bindings still pair up.
                q.bindings.resize(mark);
                q.joins = joins;
                // An alternative cannot be left out as a conjunct can: the rows that only it
                // matches would be missing, so the whole Or goes to memory.
                if (!isAnd)
                    return false;
                // A conjunct left out makes a wider set; memory narrows it.
                exact = false;
                continue;
            }
            if (!childExact)
                exact = false;
            // The parentheses keep a part's own OR from mixing with the AND that joins the parts.
            parts.append(QStringLiteral("(%1)").arg(part));
        }
        // An And without parts is true, whether it had no children or all of them were left to
        // memory; in the second case exact is already false. An Or without alternatives is false.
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
    KPStoreComparison comparison{p, entity, q, column, property, sql, exact};
    return kpStoreTranslateComparison(comparison);
}

KPStoreQuery KPPersistentStore::makeQuery(const KPEntityDescription* entity, bool subentities,
                                          const KPStorePredicate* predicate,
                                          const std::vector<KPStoreSortDescriptor>& sort) const
{
    KPStoreQuery q;
    q.entity = entity;
    q.subentities = subentities;
    // The counter is shared by the predicate and the sort, so their joins never use the same
    // alias.
    int aliases = 0;
    QStringList where;
    const QString entities = entityList(entity, subentities);
    if (!entities.isEmpty())
        where.append(entities);
    // SQLite refuses expression trees deeper than 1,000; large compounds are judged in memory.
    if (predicate && kpStorePredicateTermCount(predicate, kStoreMaximumSQLTerms) > kStoreMaximumSQLTerms) {
        q.predicateExact = false;
        // Without the predicate the query fetches every row of the entity, and predicateExact
        // tells that memory still has to judge them.
        predicate = nullptr;
    }
    if (predicate) {
        QString sql;
        bool exact = true;
        if (translate(predicate, entity, q, sql, exact, aliases)) {
            where.append(QStringLiteral("(%1)").arg(sql));
            q.predicateExact = exact;
        } else {
            q.predicateExact = false;
        }
        // The row test holds only for a predicate that is that one comparison.
        if (q.predicateExact || predicate->kind() != KPStorePredicate::Kind::Comparison)
            q.judgeRows.clear();
    }
    q.where = where.join(QStringLiteral(" AND "));
    QStringList order;
    for (const KPStoreSortDescriptor& d : sort) {
        QString column;
        const KPPropertyDescription* property = nullptr;
        // A custom comparison, a path without a column or a to-one cannot be ordered in SQL. One
        // such descriptor drops the whole ORDER BY, since a sort by only some of the keys would
        // not be the order asked for.
        if (d.comparison != KPSortComparison::Compare || !resolveColumn(d.keyPath, entity, q, aliases, column, property) ||
            (property && !property->isAttribute())) {
            q.sortExact = false;
            order.clear();
            break;
        }
        // A count has no property, so it is tested for null first and sorts as a number without a
        // collation.
        const bool isString = property && static_cast<const KPAttributeDescription*>(property)->attributeType() ==
                                               KPAttributeType::String;
        order.append(column + (isString ? kpStoreUTF16Collate() : QString()) +
                     (d.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC")));
    }
    if (q.sortExact && !order.isEmpty())
        q.orderBy = order.join(QStringLiteral(", "));
    return q;
}
