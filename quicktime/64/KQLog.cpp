/*
 * Adds the source line and file to the caller map built by the logger; insert() replaces a key
 * already there.
 */
#include "quicktime/64/KQLog.h"

QVariantMap kqLogMetaData(const char* prettyFunction, const char* function, const void* pointer, const char* file,
                          int line)
{
    QVariantMap metaData = kuCallerMetaData(prettyFunction, function, pointer);
    metaData.insert(QStringLiteral("line"), line);
    metaData.insert(QStringLiteral("file"), QString::fromUtf8(file));
    return metaData;
}
