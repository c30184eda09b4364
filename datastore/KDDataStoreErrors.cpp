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

bool kdIsStoreUnavailableAtOpen(const KPError& error)
{
    return kdIsBusyStoreError(error) || kdIsStoreErrorWithCode(error, KPPersistentStoreLockedError);
}

QString kdLibraryName(const QString& dataBasePath)
{
    return QFileInfo(dataBasePath).completeBaseName();
}
