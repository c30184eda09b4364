#pragma once

#include "platform/core/KPNotFound.h"
#include "platform/store/KPManagedObjectModel.h"
#include "platform/store/predicates/KPPredicate.h"
#include "platform/store/predicates/KPSortDescriptor.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

// The store compares with the predicate language's operators (the platform's numbers).
using KPComparisonOperator = KPPredicateOperatorType;

// A condition as the store evaluates and translates it: comparisons of a key path with a
// constant, compounds, constants, and conditions that only memory can judge (the predicate
// language binds its predicates into this form).
class KPStorePredicate
{
public:
    enum class Kind { True, False, Comparison, And, Or, Not, Custom };
    enum Options { CaseInsensitive = 1, DiacriticInsensitive = 2 };
    using Evaluator = std::function<bool(const QVariant& object)>;

    static std::shared_ptr<KPStorePredicate> comparison(const QString& keyPath, KPComparisonOperator op,
                                                        const QVariant& value, int options = 0);
    static std::shared_ptr<KPStorePredicate> andPredicate(std::vector<std::shared_ptr<KPStorePredicate>> children);
    static std::shared_ptr<KPStorePredicate> orPredicate(std::vector<std::shared_ptr<KPStorePredicate>> children);
    static std::shared_ptr<KPStorePredicate> notPredicate(std::shared_ptr<KPStorePredicate> child);
    static std::shared_ptr<KPStorePredicate> constant(bool value);
    // Judged in memory only.
    static std::shared_ptr<KPStorePredicate> custom(Evaluator evaluator, QString text = {});
    // A predicate of the predicate language: the forms the store translates become its
    // comparisons and compounds, the rest memory judges; memory always evaluates it through
    // the language's own (bound) evaluator, so that SQL and memory agree.
    static std::shared_ptr<KPStorePredicate> fromPredicate(const KPPredicateRef& predicate);

    Kind kind() const { return mKind; }
    const QString& keyPath() const { return mKeyPath; }
    KPComparisonOperator comparisonOperator() const { return mOperator; }
    const QVariant& value() const { return mValue; }
    int options() const { return mOptions; }
    const std::vector<std::shared_ptr<KPStorePredicate>>& children() const { return mChildren; }

    // The object is a managed object, another KPObject or a dictionary (key-value coding).
    bool evaluateWithObject(const QVariant& object) const;
    QString predicateFormat() const;

private:
    Kind mKind = Kind::True;
    QString mKeyPath;
    KPComparisonOperator mOperator = KPComparisonOperator::EqualTo;
    QVariant mValue;
    int mOptions = 0;
    std::vector<std::shared_ptr<KPStorePredicate>> mChildren;
    Evaluator mEvaluator;
    QString mText;
};
using KPStorePredicateRef = std::shared_ptr<const KPStorePredicate>;


struct KPStoreSortDescriptor
{
    QString keyPath;
    bool ascending = true;
    // Only the standard comparison is ordered by SQL; the others sort in memory.
    KPSortComparison comparison = KPSortComparison::Compare;
    KPSortDescriptor descriptor() const { return KPSortDescriptor(keyPath, ascending, comparison); }
};

enum class KPFetchRequestResultType { ManagedObject = 0, ManagedObjectID = 1, Count = 4 };

// Entity (sub-entities included unless switched off), predicate, sort, limit. Without a sort,
// results come in row order; sorts break ties by row id.
class KPFetchRequest
{
public:
    KPFetchRequest() = default;
    explicit KPFetchRequest(const QString& entityName) : mEntityName(entityName) {}

    const QString& entityName() const { return mEntityName; }
    void setEntityName(const QString& name) { mEntityName = name; }
    KPStorePredicateRef predicate() const { return mPredicate; }
    void setPredicate(KPStorePredicateRef predicate) { mPredicate = std::move(predicate); }
    void setPredicate(const KPPredicateRef& predicate) { mPredicate = KPStorePredicate::fromPredicate(predicate); }
    const std::vector<KPStoreSortDescriptor>& sortDescriptors() const { return mSort; }
    void setSortDescriptors(std::vector<KPStoreSortDescriptor> sort) { mSort = std::move(sort); }
    void setSortDescriptors(const QList<KPSortDescriptor>& sort)
    {
        mSort.clear();
        for (const KPSortDescriptor& d : sort)
            mSort.push_back({d.key(), d.ascending(), d.comparison()});
    }
    // 0: no limit.
    qint64 fetchLimit() const { return mLimit; }
    void setFetchLimit(qint64 limit) { mLimit = limit; }
    bool includesSubentities() const { return mSubentities; }
    void setIncludesSubentities(bool flag) { mSubentities = flag; }
    bool includesPendingChanges() const { return mPending; }
    void setIncludesPendingChanges(bool flag) { mPending = flag; }
    bool includesPropertyValues() const { return mPropertyValues; }
    void setIncludesPropertyValues(bool flag) { mPropertyValues = flag; }
    KPFetchRequestResultType resultType() const { return mResultType; }
    void setResultType(KPFetchRequestResultType type) { mResultType = type; }

private:
    QString mEntityName;
    KPStorePredicateRef mPredicate;
    std::vector<KPStoreSortDescriptor> mSort;
    qint64 mLimit = 0;
    bool mSubentities = true;
    bool mPending = true;
    bool mPropertyValues = true;
    KPFetchRequestResultType mResultType = KPFetchRequestResultType::ManagedObject;
};

