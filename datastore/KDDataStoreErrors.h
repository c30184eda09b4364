#pragma once

#include <QString>

// Errors of the data store's contexts: 1000 committing pending edits failed, 2000 transactions
// were still open at save time.
inline const QString KDDataModelDomain = QStringLiteral("KDDataModelDomain");
inline constexpr qint64 KDDataModelErrorCommitEditing = 1000;
inline constexpr qint64 KDDataModelErrorOpenTransactions = 2000;

inline const QString KDErrorDomain = QStringLiteral("KDErrorDomain");
inline constexpr qint64 KDErrorCodeOutdatedModelVersion = 10001;
inline constexpr qint64 KDErrorCodeCorruptDatabase = 10002;

inline const QString KXUnsaveableManagedObjectContextSavedException =
    QStringLiteral("KXUnsaveableManagedObjectContextSavedException");

// The module name of the data store's log lines.
inline const QString KDLogModule = QStringLiteral("KorvaneData");
