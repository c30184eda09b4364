#pragma once

#include <QString>
#include <QtGlobal>

// The error domain of KorvaneUtilities; its value is its own name.
inline const QString KVErrorDomainKorvaneUtilities = QStringLiteral("KVErrorDomainKorvaneUtilities");

// Codes of the domain's errors that carry no code of their own.
enum KUErrorCode : qint64 {
    // An exception escaped an operation's work.
    KUErrorCodeOperationRaisedException = 1,
};

// The module name of the utilities' log lines.
inline const QString KUUtilitiesLogModule = QStringLiteral("KorvaneUtilities");
