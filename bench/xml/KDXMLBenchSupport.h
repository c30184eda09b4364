#pragma once

#include "datastore/KDModelManager.h"

#include <QString>
#include <functional>
#include <memory>

// A store of the export and generator test model in a fresh private folder.
struct KDXMLBenchStore
{
    KDXMLBenchStore();
    QString folder;
    std::unique_ptr<KDModelManager> manager;
    KDManagedObjectContextRef context;
};

// Peak resident memory since the last reset, and the reset (freed heap returned first).
qint64 kdBenchPeakResidentBytes();
qint64 kdBenchResidentBytes();
void kdBenchResetPeak();

double kdBenchSeconds(const std::function<void()>& work);
// One result line: figure, ratio against the baseline and the verdict.
void kdBenchPrintRatio(const char* what, double value, double baseline, double goal, const char* unit);
