#pragma once

#include "logging/KULogger.h"

#include <QString>

class KPObject;

inline const QString XBLogModule = QStringLiteral("XandorackBase");

#define XB_LOG_ERROR(message) KU_LOG_ERROR(XBLogModule, message)
#define XB_LOG_ERROR_FUNCTION(message) KU_LOG_FUNCTION(0, "error", XBLogModule, message)

// The platform's unrecognised-operation exception (an invalid-argument exception), raised by
// the abstract operations of the media-file classes.
[[noreturn]] void xbRaiseUnrecognizedSelector(const KPObject& object, const char* selector);
