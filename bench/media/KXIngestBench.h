#pragma once

class KDManagedObjectContext;
class KDModelManager;

// The ingest graph's benchmarks on the library of the media benchmark; true when every goal holds.
bool kxIngestBenchmarks(KDModelManager& manager, KDManagedObjectContext* main);
