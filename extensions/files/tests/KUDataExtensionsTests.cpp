/*
 * Exercises gzip packing, application identity and relaunching, host address filtering and XML
 * child insertion, partly against the running system: a gzip process, /proc/self/exe and a shell
 * script. The relaunch test changes the process environment and leaves a posted event behind, and
 * it clears both at its end.
 */
#include "platform/core/KPFolders.h"
#include "extensions/files/KUApplicationExtensions.h"
#include "extensions/files/KUDataGzip.h"
#include "extensions/files/KUHostExtensions.h"
#include "extensions/files/KUXMLElementExtensions.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <unistd.h>

TEST(KUDataGzip, RoundTripsAndIsReadBackByGzip)
{
    QByteArray data;
    // Sixteen equally likely letters carry four bits each, so the 200,000 bytes cannot shrink much
    // below 100,000 and the packed stream stays large.
    for (int i = 0; i < 200000; ++i)
        data.append(char(QRandomGenerator::global()->bounded(16) + 'a'));
    const auto packed = KUDataGzip::gzipPackedData(data);
    ASSERT_TRUE(packed);
    // 1F 8B opens every gzip stream. The cast is needed because char may be signed, and 0x8B would
    // then compare as a negative number.
    EXPECT_EQ(quint8(packed->at(0)), 0x1F);
    EXPECT_EQ(quint8(packed->at(1)), 0x8B);
    EXPECT_EQ(KUDataGzip::gzipUnpackedData(*packed), data);

    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-d"), QStringLiteral("-c")});
    if (!gzip.waitForStarted())
        GTEST_SKIP() << "no gzip on this machine";
    gzip.write(*packed);
    // gzip reads until its input ends; with the channel left open it would keep waiting and the
    // 30-second limit would run out.
    gzip.closeWriteChannel();
    ASSERT_TRUE(gzip.waitForFinished(30000));
    EXPECT_EQ(gzip.exitCode(), 0);
    EXPECT_EQ(gzip.readAllStandardOutput(), data);
}

TEST(KUDataGzip, DamagedInputAndLargeExpansion)
{
    EXPECT_EQ(KUDataGzip::gzipPackedData(QByteArray()), QByteArray());
    EXPECT_EQ(KUDataGzip::gzipUnpackedData(QByteArray()), QByteArray());
    // Input that is no compressed stream gives no value, unlike the empty input above, which gives
    // an empty array.
    EXPECT_FALSE(KUDataGzip::gzipUnpackedData(QByteArray("x")));
    EXPECT_FALSE(KUDataGzip::gzipUnpackedData(QByteArray("not compressed at all")));
    const QByteArray zeros(1 << 20, '\0');
    const auto packed = KUDataGzip::gzipPackedData(zeros);
    ASSERT_TRUE(packed);
    // The 1,048,576 zeros must pack into at most 10,485 bytes, so unpacking has to grow its output
    // more than a hundredfold.
    EXPECT_GT(zeros.size(), packed->size() * 100);
    EXPECT_EQ(KUDataGzip::gzipUnpackedData(*packed), zeros);
    // The gzip trailer is eight bytes long, so cutting nine also takes the last byte of the
    // compressed data. A truncated stream must give nothing rather than a partial result.
    EXPECT_FALSE(KUDataGzip::gzipUnpackedData(packed->left(packed->size() - 9)));
    // zlib-wrapped data unpacks too.
    EXPECT_EQ(KUDataGzip::gzipUnpackedData(qCompress(QByteArray("zlib stream")).mid(4)), QByteArray("zlib stream"));
}

TEST(KUApplicationExtensions, NamesWithoutAnApplicationObject)
{
    // The tests run with a core application object only, as a command-line tool does.
    EXPECT_FALSE(KUApplicationExtensions::hasSharedApplication());
    EXPECT_EQ(KUApplicationExtensions::name(), QStringLiteral("KorvaneExtensio")); // the kernel's 15-character name
    EXPECT_FALSE(KUApplicationExtensions::version());
    EXPECT_FALSE(KUApplicationExtensions::shortVersion());
    EXPECT_TRUE(KUApplicationExtensions::bundleIdentifier());
}

TEST(KUApplicationExtensions, RunningProgramsByPath)
{
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const auto found = KUApplicationExtensions::runningApplicationsWithPath(self);
    EXPECT_TRUE(std::any_of(found.begin(), found.end(),
                            [](const auto& app) { return app.processIdentifier == ::getpid(); }));
    // The link leads to this very program, yet asking by the link's path finds nothing: callers
    // have to pass the resolved path, as done above.
    const QString link = KPFolders::makeTemporaryFolder(QStringLiteral("link")) + QStringLiteral("/program");
    ASSERT_TRUE(QFile::link(self, link));
    EXPECT_TRUE(KUApplicationExtensions::runningApplicationsWithPath(link).isEmpty());
}

TEST(KUApplicationExtensions, RelaunchStartsTheToolWithProgramAndProcessId)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("relaunch"));
    const QString tool = folder + QStringLiteral("/relaunch.sh");
    const QString out = folder + QStringLiteral("/arguments");
    {
        // The inner scope closes the script before it is started, since Linux refuses to execute a
        // file that is still open for writing.
        QFile f(tool);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$1\" \"$2\" > '%1'\n").arg(out).toUtf8());
    }
    QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A tool path that does not exist must make the relaunch report failure; only then is the
    // working script put in its place.
    qputenv("KORVANE_RELAUNCH_TOOL", QFile::encodeName(folder + QStringLiteral("/missing")));
    EXPECT_FALSE(KUApplicationExtensions::relaunchApplication());
    qputenv("KORVANE_RELAUNCH_TOOL", QFile::encodeName(tool));
    ASSERT_TRUE(KUApplicationExtensions::relaunchApplication());
    // The script runs on its own, so its output is polled for up to 500 times 10 ms, five seconds.
    // The shell creates the file before printf fills it, hence the further 50 ms.
    for (int i = 0; i < 500 && !QFileInfo::exists(out); ++i)
        ::usleep(10000);
    ::usleep(50000);
    qunsetenv("KORVANE_RELAUNCH_TOOL");
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    EXPECT_EQ(lines.value(1), QString::number(::getpid()));
    // The quit request is queued on the event loop, which these tests do not run.
    QCoreApplication::removePostedEvents(QCoreApplication::instance());
}

TEST(KUHostExtensions, AddressesAfterScopedEntries)
{
    const QStringList list = {"fe80::1%en0", "192.168.1.2", "fe80::2%lo", "127.0.0.1", "fe80::3%wlp2s0",
                              "10.0.0.5",    "fe80::4%eth0"};
    EXPECT_EQ(KUHostExtensions::addressesAfterScopedInterfaceEntries(list), (QStringList{"192.168.1.2", "10.0.0.5"}));
    EXPECT_TRUE(KUHostExtensions::addressesAfterScopedInterfaceEntries({}).isEmpty());
    // The machine's own addresses are unknown here, and there may be none, so only their form is
    // checked.
    for (const QString& a : KUHostExtensions::localEthernetAndWiFiAddresses())
        EXPECT_FALSE(a.isEmpty());
}

TEST(KUXMLElementExtensions, AddsChildrenInOrder)
{
    xmlNodePtr entity = xmlNewNode(nullptr, BAD_CAST "entity");
    KUXMLElementExtensions::addChildren(entity, {xmlNewNode(nullptr, BAD_CAST "a"), xmlNewNode(nullptr, BAD_CAST "b")});
    ASSERT_TRUE(entity->children && entity->children->next);
    EXPECT_STREQ(reinterpret_cast<const char*>(entity->children->name), "a");
    EXPECT_STREQ(reinterpret_cast<const char*>(entity->last->name), "b");
    // The added nodes belong to the element by now, so this frees them too; freeing them
    // separately would free them twice.
    xmlFreeNode(entity);
}
