#pragma once

#include "platform/ipc/KPXPCObject.h"

#include <QString>
#include <QVariantMap>
#include <optional>

// The metadata service "com.korvane.KVMetaDataService": answers "technicalMetadata",
// "auxiliaryMetadata", "cineformInfoDictionary" and "redInfoDictionary" requests about one movie
// file. Replies hold only strings, booleans, 64-bit integers, doubles, dates and data.
namespace KVMetaDataService {

// The reply to a request: a dictionary (empty for an unknown action, a path that is not absolute
// or a file that is not a regular movie file), or None when the file cannot be read now (a read
// error, a file still growing): the connection is then closed without a reply.
KPXPCObject answer(const KPXPCObject& message);

// The values of one action for one path; none when the file cannot be read now.
std::optional<QVariantMap> valuesForAction(const QString& action, const QString& filePath);

// Logs one line to the system log.
void log(const QString& message, bool error = false);

} // namespace KVMetaDataService
