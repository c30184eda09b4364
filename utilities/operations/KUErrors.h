#pragma once

#include "utilities/files/KUUtilitiesErrorDomain.h"

#include <QtGlobal>

// Codes of the domain's errors that carry no code of their own.
enum KUErrorCode : qint64 {
    // An exception escaped an operation's work.
    KUErrorCodeOperationRaisedException = 1,
};
