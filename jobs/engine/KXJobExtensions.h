#pragma once

#include "model/KXModelForward.h"

class KPOperationQueue;

// What a job entity gains in the job engine.
namespace KXJobExtensions {

// Main thread, with a job of the main context: cancels the job's operation in its queue and
// returns at once (the tools stop on a worker; KXOperationManager waits for them). Nothing for
// a finished job or one without an operation.
void abort(const KXActivityJob& job);
// The job queue of the job: the rendering queue for the queue name "rendering".
KPOperationQueue& jobQueueForJob(const KXActivityJob& job);

} // namespace KXJobExtensions
