#pragma once

#include "platform/core/KPError.h"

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

// A store that cannot take a save now or at all, whose unsaved changes are kept: busy (another
// connection writes), or read-only.
bool kdIsBusyStoreError(const KPError& error);
bool kdIsStoreUnavailableForSaving(const KPError& error);
// A library whose file can no longer take a save: the file is gone from its path (its volume
// unmounted or its folder removed), or SQLite reports an I/O error, a full disk or a file it
// cannot open, in the error or one it holds.
bool kdIsStoreGoneForSaving(const KPError& error, const QString& storePath);
// A library that cannot be opened now though nothing is wrong with its file: busy, or held by
// another program.
bool kdIsStoreUnavailableAtOpen(const KPError& error);
// The library's name in texts: the database file's name without its extension.
QString kdLibraryName(const QString& dataBasePath);

// The module name of the data store's log lines.
inline const QString KDLogModule = QStringLiteral("KorvaneData");
