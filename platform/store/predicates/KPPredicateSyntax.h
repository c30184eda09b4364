#pragma once

#include <QDateTime>
#include <QString>

// Words of the predicate language that a key must escape with "#" to be used as a key.
bool kpIsPredicateReservedWord(const QString& word);

// The functions the language knows and how many arguments each takes.
bool kpIsPredicateFunction(const QString& name);
int kpPredicateFunctionArity(const QString& name);

// Dates travel in predicate texts as seconds since 2001-01-01 00:00:00 UTC.
QDateTime kpDateFromReferenceInterval(double seconds);
double kpReferenceIntervalFromDate(const QDateTime& date);
