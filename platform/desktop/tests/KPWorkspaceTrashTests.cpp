/*
 * Sends five real files and one missing path to the Trash in a single call, then checks what came
 * back and what landed on disk. The completion arrives through the event loop, so the test runs
 * that loop itself until the callback sets a flag. The result list is read by index against the
 * list of URLs, so both must keep the same order.
 */
#include "platform/desktop/KPWorkspaceTrash.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Points the data home, and with it the Trash, at a folder of the test.
struct KPTrashHomeScope
{
    // The old value is read in the initialiser list, before the body overwrites the variable, so
    // the destructor has it to put back.
    KPTrashHomeScope() : previous(qgetenv("XDG_DATA_HOME")) { qputenv("XDG_DATA_HOME", home.path().toUtf8()); }
    ~KPTrashHomeScope() { qputenv("XDG_DATA_HOME", previous); }
    QTemporaryDir home;
    QByteArray previous;
};

} // namespace

TEST(KPWorkspaceTrash, EveryFileMovesOnAWorkerAndAMissingOneSaysSo)
{
    KPTrashHomeScope trash;
    // The files live below the data home so that they share its volume.
    const QString folder = trash.home.filePath(QStringLiteral("card/A001"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QList<QUrl> urls;
    for (int i = 0; i < 5; ++i) {
        const QString path = folder + QStringLiteral("/frame_%1.dpx").arg(i, 4, 10, QLatin1Char('0'));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("dpx");
        urls.append(QUrl::fromLocalFile(path));
    }
    // Added last, so that results.back() below is the entry of the file that does not exist.
    urls.append(QUrl::fromLocalFile(folder + QStringLiteral("/missing.dpx")));

    QObject context;
    QList<KPWorkspace::RecycleResult> results;
    bool done = false;
    KPWorkspace::recycleURLs(urls, &context, [&](const QList<KPWorkspace::RecycleResult>& r) {
        results = r;
        done = true;
    });
    QElapsedTimer waited;
    waited.start();
    // A completion that does not come ends the loop after 10 seconds, and the assertion on done
    // fails instead of the test hanging.
    while (!done && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(done);
    ASSERT_EQ(results.size(), urls.size());
    for (int i = 0; i < 5; ++i) {
        const QString path = urls[i].toLocalFile();
        EXPECT_TRUE(results[i].moved) << i;
        EXPECT_FALSE(QFile::exists(path));
        const QString name = QFileInfo(path).fileName();
        EXPECT_TRUE(QFile::exists(trash.home.filePath(QStringLiteral("Trash/files/") + name))) << i;
        // The record beside a trashed file is an INI file whose Path is percent-encoded, so it is
        // decoded before it is compared with the original path.
        const QSettings info(trash.home.filePath(QStringLiteral("Trash/info/") + name + QStringLiteral(".trashinfo")),
                             QSettings::IniFormat);
        EXPECT_EQ(QUrl::fromPercentEncoding(info.value(QStringLiteral("Trash Info/Path")).toByteArray()), path) << i;
    }
    EXPECT_FALSE(results.back().moved);
    EXPECT_TRUE(results.back().trashPath.isEmpty());
}
