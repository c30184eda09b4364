/*
 * Defines the key strings by which operations and queues expose their properties to key-value
 * coding and announce changes; as inline constants they have one definition across the program, so
 * the sender and the observer of a key use the same text.
 */
#pragma once

#include <QString>

// The observable keys of operations and operation queues, the platform's and the utilities' alike.
inline const QString KPOperationIsReadyKey = QStringLiteral("isReady");
inline const QString KPOperationIsExecutingKey = QStringLiteral("isExecuting");
inline const QString KPOperationIsFinishedKey = QStringLiteral("isFinished");
inline const QString KPOperationIsCancelledKey = QStringLiteral("isCancelled");
inline const QString KPOperationIsDroppedKey = QStringLiteral("isDropped");
inline const QString KPOperationIsConcurrentKey = QStringLiteral("isConcurrent");
// Shared by KPOperation and KPOperationQueue for their own names.
inline const QString KPOperationNameKey = QStringLiteral("name");
inline const QString KPOperationQueueIsSuspendedKey = QStringLiteral("isSuspended");
inline const QString KPOperationQueueMaxConcurrentOperationCountKey = QStringLiteral("maxConcurrentOperationCount");
inline const QString KPOperationQueueOperationCountKey = QStringLiteral("operationCount");
inline const QString KPOperationQueueOperationsKey = QStringLiteral("operations");
