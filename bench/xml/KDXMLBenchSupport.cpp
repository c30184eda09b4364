/*
 * Provides the XML benchmarks with a store in a temporary folder, a timer, readings of the
 * process's own memory and a printed verdict. Memory comes from Linux's /proc, so growth is
 * measured by resetting the peak, noting resident memory, doing the work and subtracting that from
 * the new peak.
 */
#include "bench/xml/KDXMLBenchSupport.h"

#include "platform/core/KPFolders.h"

#include <QDir>
#include <QFile>
#include <chrono>
#include <cstdio>
#include <malloc.h>

KDXMLBenchStore::KDXMLBenchStore()
{
    folder = KPFolders::makeTemporaryFolder(QStringLiteral("xmlbench"));
    manager = std::make_unique<KDModelManager>(QDir(folder).filePath(QStringLiteral("Bench.kxdb")),
                                               QStringLiteral(KORVANE_XML_TEST_MODEL));
    context = manager->registerNewManagedObjectContextWithName(QStringLiteral("managedObjectContext"));
}

static qint64 kdBenchStatusValue(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // "VmHWM:   2048 kB" loses its key and padding, and 2048 * 1024 gives 2097152 bytes. A missing
    // key gives 0.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qsizetype(strlen(key))).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

qint64 kdBenchPeakResidentBytes()
{
    return kdBenchStatusValue("VmHWM:");
}

qint64 kdBenchResidentBytes()
{
    return kdBenchStatusValue("VmRSS:");
}

void kdBenchResetPeak()
{
    // Writing 5 below sets the peak to current resident memory, so heap not trimmed before would
    // count in it.
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double kdBenchSeconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void kdBenchPrintRatio(const char* what, double value, double baseline, double goal, const char* unit)
{
    const double ratio = baseline > 0 ? value / baseline : 0;
    std::printf("%-66s %10.3f %s (baseline %10.3f)  ratio %5.2f (goal <= %.1f) %s\n", what, value, unit, baseline, ratio,
                goal, ratio <= goal ? "ok" : "OVER");
    std::fflush(stdout);
}
