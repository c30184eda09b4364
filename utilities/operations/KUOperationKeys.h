#pragma once

#include "platform/core/KPOperationKeys.h"

// The observable keys that the utilities' operations, chains and queues add.
inline const QString KUOperationIsFailedKey = QStringLiteral("isFailed");
inline const QString KUOperationErrorKey = QStringLiteral("error");
inline const QString KUOperationChainFailedOperationKey = QStringLiteral("failedOperation");
inline const QString KUOperationQueueCurrentOperationKey = QStringLiteral("currentOperation");
