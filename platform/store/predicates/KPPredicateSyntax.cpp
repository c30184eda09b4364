/*
 * Holds the words of the predicate language and its date conversion. Reserved words match without
 * regard to case, while function names go through one table that tells both whether a name exists
 * and how many arguments it takes. The two date functions convert in opposite directions, with a
 * resolution of milliseconds.
 */
#include "platform/store/predicates/KPPredicateSyntax.h"

#include <QTimeZone>
#include <cmath>

namespace {

constexpr qint64 ReferenceDateMSecs = 978307200000LL; // 2001-01-01T00:00:00Z

struct FunctionInfo
{
    const char* name;
    int arity;
};

constexpr FunctionInfo functions[] = {
    {"now", 0},     {"lowercase", 1}, {"uppercase", 1}, {"count", 1}, {"sum", 1},
    {"average", 1}, {"min", 1},       {"max", 1},       {"abs", 1},
};

} // namespace

bool kpIsPredicateReservedWord(const QString& word)
{
    static const char* const words[] = {"AND",      "OR",         "NOT",           "ANY",           "ALL",
                                        "SOME",     "NONE",       "IN",            "LIKE",          "MATCHES",
                                        "CONTAINS", "BEGINSWITH", "ENDSWITH",      "BETWEEN",       "NIL",
                                        "NULL",     "SELF",       "TRUE",          "FALSE",         "YES",
                                        "NO",       "SUBQUERY",   "TRUEPREDICATE", "FALSEPREDICATE", "CAST"};
    for (const char* w : words)
        if (word.compare(QLatin1StringView(w), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool kpIsPredicateFunction(const QString& name)
{
    return kpPredicateFunctionArity(name) >= 0;
}

int kpPredicateFunctionArity(const QString& name)
{
    // Case counts here: "sum" gives 1, while "SUM" falls through to -1.
    for (const auto& f : functions)
        if (name == QLatin1StringView(f.name))
            return f.arity;
    // Zero is a real arity ("now"), so an unknown name needs a negative answer, which
    // kpIsPredicateFunction tests for.
    return -1;
}

QDateTime kpDateFromReferenceInterval(double seconds)
{
    // Clamp to what QDateTime holds so that an absurd number in a stored rule cannot overflow.
    const double msecs = std::isfinite(seconds) ? std::clamp(seconds * 1000.0, -1e17, 1e17) : 0.0;
    // 1.5 becomes 1500 ms and so 978307201500; NaN and infinity give the reference date itself.
    return QDateTime::fromMSecsSinceEpoch(ReferenceDateMSecs + qint64(std::llround(msecs)), QTimeZone::utc());
}

double kpReferenceIntervalFromDate(const QDateTime& date)
{
    return double(date.toMSecsSinceEpoch() - ReferenceDateMSecs) / 1000.0;
}
