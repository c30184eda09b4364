#pragma once

#include <QString>

// The library model's error domain; its value is its own name.
inline const QString KXErrorDomain = QStringLiteral("KXErrorDomain");
// Validation errors of library objects.
inline constexpr qint64 KXValidationErrorCode = 11;
