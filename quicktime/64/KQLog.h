#pragma once

#include "logging/KULogger.h"

inline const QString KQLogModuleName = QStringLiteral("KorvaneQuickies");

// Caller metadata of the QuickTime helpers: the logger's usual keys plus "line" and "file".
QVariantMap kqLogMetaData(const char* prettyFunction, const char* function, const void* pointer, const char* file,
                          int line);

#define KQ_LOG_ERROR_FOR(pointer, message)                                                                   \
    KULogger::logMessage((message), 0, QStringLiteral("error"), KQLogModuleName,                              \
                         kqLogMetaData(__PRETTY_FUNCTION__, __func__, static_cast<const void*>(pointer),      \
                                       __FILE__, __LINE__))
