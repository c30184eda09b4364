// Compressor's command line: the cluster listing, priorities, output names that stay inside
// their folder, and runs of stub programs (exit status, output, a time-out that kills).
#include "app/exchange/formats/KXCompressorCommandLine.h"
#include "app/exchange/formats/tests/KXExchangeTestLibrary.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

// Writes a small Python program that stands in for Compressor. The first line names the
// interpreter and the owner gets the right to execute, so the path can be launched like a real
// program. The body decides what the stub prints and how it exits.
QString kxCompressorStub(const QString& body)
{
    const QString path =
        kxWriteTemporaryFile(QStringLiteral("compressor-stub"), QStringLiteral("#!/usr/bin/python3\n") + body);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

TEST(KXCompressorCommandLine, ReadsTheClusterListing)
{
    // Two of the five clusters drop out: "Again" repeats the address of the first, whose name is
    // kept, and "No kind" lacks the kind attribute. "Farm" counts although its element is left
    // open, and the lines that aren't clusters are passed over.
    const QByteArray listing = "Compressor listing\n"
                               "<cluster name=\"This Computer\" address=\"127.0.0.1:50000\" kind=\"local\"/>\n"
                               "<cluster name=\"Farm\" address=\"10.0.0.5:1000\" kind=\"managed\">\n"
                               "<cluster name=\"Again\" address=\"127.0.0.1:50000\" kind=\"local\"/>\n"
                               "<cluster name=\"No kind\" address=\"10.0.0.6:1\"/>\n"
                               "garbage \" address=\"\n";
    const QList<QVariantMap> clusters = KXCompressorCommandLine::clustersFromListing(listing);
    ASSERT_EQ(clusters.size(), 2);
    EXPECT_EQ(clusters[0].value(QStringLiteral("clusterName")).toString(), QStringLiteral("This Computer"));
    EXPECT_EQ(clusters[0].value(QStringLiteral("clusterAddress")).toString(), QStringLiteral("127.0.0.1:50000"));
    EXPECT_EQ(clusters[1].value(QStringLiteral("clusterName")).toString(), QStringLiteral("Farm"));
    EXPECT_TRUE(KXCompressorCommandLine::clustersFromListing("").isEmpty());
}

TEST(KXCompressorCommandLine, NamesPrioritiesOutputsAndArguments)
{
    // Indexes outside 0 to 2, on either side, fall back to "high".
    const std::pair<int, const char*> priorities[] = {{0, "high"}, {1, "medium"}, {2, "low"}, {5, "high"}, {-1, "high"}};
    for (const auto& [index, text] : priorities)
        EXPECT_EQ(KXCompressorCommandLine::priorityForIndex(index), QString::fromLatin1(text));
    EXPECT_EQ(KXCompressorCommandLine::outputFileName(QStringLiteral("A001"), QStringLiteral("ProRes 422 HQ"),
                                                      QStringLiteral("mov")),
              QStringLiteral("A001_ProRes 422 HQ.mov"));
    // Slashes, colons and the null character each become an underscore, so "../up" turns into
    // ".._up". The dots may stay because without a slash they can't lead out of the folder.
    EXPECT_EQ(KXCompressorCommandLine::outputFileName(QStringLiteral("../up"), QStringLiteral("a/b:c"),
                                                      QString(QStringLiteral("m")) + QChar(0)),
              QStringLiteral(".._up_a_b_c.m_"));
    EXPECT_EQ(KXCompressorCommandLine::jobArguments("src", "preset", "out", "Day 1", "addr", "low"),
              (QStringList{"-jobpath", "src", "-settingpath", "preset", "-destinationpath", "out", "-batchname", "Day 1",
                           "-clusterid", "addr", "-priority", "low", "-timeout", "1"}));
}

TEST(KXCompressorCommandLine, RunsAProgramAndKeepsItsStatusAndOutput)
{
    // The stub ignores its argument, prints to both output streams and exits with 3.
    const QString failing =
        kxCompressorStub(QStringLiteral("import sys\nprint('working')\nprint('queue is full', file=sys.stderr)\n"
                                        "sys.exit(3)\n"));
    KXCompressorCommandLine::RunResult result = KXCompressorCommandLine::run(failing, {QStringLiteral("-show")}, 30);
    EXPECT_TRUE(result.launched);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.status, 3);
    // This line was printed to standard error, so that stream has to be captured as well.
    EXPECT_EQ(result.lastOutputLine(), QStringLiteral("queue is full"));

    // The flush sends the line out before the sleep, so the program has already produced output
    // when its time runs out.
    const QString hanging = kxCompressorStub(QStringLiteral("import time\nprint('listing', flush=True)\ntime.sleep(60)\n"));
    QElapsedTimer clock;
    clock.start();
    result = KXCompressorCommandLine::run(hanging, {}, 0.2);
    EXPECT_TRUE(result.timedOut);
    // The stub sleeps for 60 seconds, so returning within 20 proves that run() did not wait for it
    // to end by itself.
    EXPECT_LT(clock.elapsed(), 20000);

    // A program that can't be started is reported apart from one that fails: launched stays false
    // and launchError gives the reason.
    result = KXCompressorCommandLine::run(QStringLiteral("/nonexistent/compressor"), {});
    EXPECT_FALSE(result.launched);
    EXPECT_FALSE(result.launchError.isEmpty());
}

} // namespace
