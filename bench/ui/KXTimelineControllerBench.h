#pragma once

#include <memory>

class KDManagedObjectContext;

// The timeline controller's play-through and reload goals over the benchmark's library; true
// when every goal holds.
bool kxTimelineControllerBench(const std::shared_ptr<KDManagedObjectContext>& context);
