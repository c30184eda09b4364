/*
 * Gives the render tool's codes their own long and short texts, since 101 and 102 mean something
 * else in the shared tool table.
 */
#include "jobs/engine/tools/internal/KVNRenderError.h"

namespace {
const QString kKVNRenderUnknownError = QStringLiteral("Unknown Error");
} // namespace

KVNRenderError KVNRenderError::errorWithCode(qint32 code)
{
    return KVNRenderError(code);
}

QString KVNRenderError::localizedDescription() const
{
    // Only the not-started code borrows its text from the shared table. Other unlisted codes end
    // as unknown even when that table has an entry for them.
    switch (code()) {
    case 101:
        return QStringLiteral("File exists at destination.");
    case 102:
        return QStringLiteral("Access Denied, make sure that you have write permissions on the destination.");
    case KXRenderToolNotStartedCode:
        return KVNFileToolsError::localizedDescription();
    default:
        return kKVNRenderUnknownError;
    }
}

QString KVNRenderError::shortDescription() const
{
    switch (code()) {
    case 101:
        return QStringLiteral("File exists");
    case 102:
        return QStringLiteral("Access Denied");
    case KXRenderToolNotStartedCode:
        return KVNFileToolsError::shortDescription();
    default:
        return kKVNRenderUnknownError;
    }
}
