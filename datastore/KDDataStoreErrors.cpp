/*
 * Sorts store errors by what they mean for the library: busy, not writable, gone or held
 * elsewhere. The tests by code look at the outermost error only, while the search for SQLite I/O
 * errors also descends into the errors it holds.
 */
#include "datastore/KDDataStoreErrors.h"

#include "platform/store/KPManagedObjectModel.h"

#include <QFileInfo>

static bool kdIsStoreErrorWithCode(const KPError& error, qint64 code)
{
    return error.domain() == KPCocoaErrorDomain && error.code() == code;
}

bool kdIsBusyStoreError(const KPError& error)
{
    return kdIsStoreErrorWithCode(error, KPPersistentStoreTimeoutError);
}

bool kdIsStoreUnavailableForSaving(const KPError& error)
{
    return kdIsBusyStoreError(error) || kdIsStoreErrorWithCode(error, KPFileWriteNoPermissionError);
}

static bool kdHoldsSQLiteIOError(const KPError& error, int depth = 0)
{
    // The outermost error has depth 0, so five levels are searched at most.
    if (error.isNull() || depth > 4)
        return false;
    const QVariant code = error.userInfoValue(KPSQLiteErrorKey);
    if (code.isValid()) {
        // Extended SQLite codes keep the primary code in the low byte: 266 & 0xff gives 10.
        const int primary = code.toInt() & 0xff;
        if (primary == 10 || primary == 13 || primary == 14) // SQLITE_IOERR, SQLITE_FULL, SQLITE_CANTOPEN
            return true;
    }
    if (kdHoldsSQLiteIOError(error.userInfoValue(KPUnderlyingErrorKey).value<KPError>(), depth + 1))
        return true;
    for (const QVariant& detailed : error.userInfoValue(KPDetailedErrorsKey).toList())
        if (kdHoldsSQLiteIOError(detailed.value<KPError>(), depth + 1))
            return true;
    return false;
}

bool kdIsStoreGoneForSaving(const KPError& error, const QString& storePath)
{
    // An empty path skips the file test and leaves the decision to the error.
    if (!storePath.isEmpty() && !QFileInfo::exists(storePath))
        return true;
    return kdHoldsSQLiteIOError(error);
}

bool kdIsStoreUnavailableAtOpen(const KPError& error)
{
    return kdIsBusyStoreError(error) || kdIsStoreErrorWithCode(error, KPPersistentStoreLockedError);
}

QString kdLibraryName(const QString& dataBasePath)
{
    // Cuts the last extension only: "a.b.kxdb" gives "a.b".
    return QFileInfo(dataBasePath).completeBaseName();
}
