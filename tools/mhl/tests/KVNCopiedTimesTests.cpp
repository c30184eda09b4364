// The copy tool hands the source's times on to every copy, so that the manifest the mhl tool writes
// over the copies records the source's modification dates. `stat` and `date` are the oracles.
#include "tools/mhl/tests/KXMHLTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

QString run(const QString& program, const QStringList& arguments, int* status)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    process.waitForFinished(120000);
    if (status)
        *status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

// The modification time as `stat` prints it, to the nanosecond.
QString statModified(const QString& path)
{
    return run(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%.9Y"), path}, nullptr).trimmed();
}

QString utcDate(qint64 seconds)
{
    return run(QStringLiteral("date"),
               {QStringLiteral("-u"), QStringLiteral("-d"), QStringLiteral("@%1").arg(seconds),
                QStringLiteral("+%Y-%m-%dT%H:%M:%SZ")},
               nullptr)
        .trimmed();
}

} // namespace

TEST(KVNCopiedTimes, CopiesKeepTheSourcesTimesAndTheManifestRecordsThem)
{
    QTemporaryDir dir;
    const QString card = dir.filePath(QStringLiteral("card"));
    const QString dest = dir.filePath(QStringLiteral("dest"));
    ASSERT_TRUE(QDir().mkpath(card) && QDir().mkpath(dest));
    // A movie and a five-frame sequence, each file with its own time well in the past, with nanoseconds.
    QStringList names = {QStringLiteral("A001C001.mov")};
    for (int frame = 10; frame <= 14; ++frame)
        names << QStringLiteral("A001C002.%1.dpx").arg(frame, 7, 10, QLatin1Char('0'));
    qint64 seconds = 1500000000;
    for (const QString& name : names) {
        KXMHLTestSupport::writeFile(card + QLatin1Char('/') + name, QByteArray(3000, char('a' + seconds % 7)));
        const struct timespec times[2] = {{seconds + 100, 987654321}, {seconds, 123456789 + (seconds % 13)}};
        ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(card + QLatin1Char('/') + name).constData(), times, 0), 0);
        seconds += 86400 + 17;
    }
    const QString copyTool = QStringLiteral(KORVANE_TOOLS_BUILD_DIR "/kvncopy");
    int status = -1;
    QString output = run(copyTool, {card + QStringLiteral("/A001C001.mov"), dest + QLatin1Char('/')}, &status);
    ASSERT_EQ(status, 0) << output.toStdString();
    output =
        run(copyTool, {QStringLiteral("-s"), card + QStringLiteral("/A001C002.10-14#######.dpx"), dest + QLatin1Char('/')},
            &status);
    ASSERT_EQ(status, 0) << output.toStdString();

    QStringList lines;
    for (const QString& name : names) {
        const QString copy = dest + QLatin1Char('/') + name;
        ASSERT_TRUE(QFile::exists(copy)) << copy.toStdString();
        EXPECT_EQ(statModified(copy), statModified(card + QLatin1Char('/') + name)) << name.toStdString();
        lines << KXMHLTestSupport::inputLine(copy);
    }
    ASSERT_EQ(KXMHLTestSupport::runTool({"file", "-v", "-f", KXMHLTestSupport::writeInput(dir.path(), lines), "-o", dest},
                                        &output),
              0)
        << output.toStdString();
    const QStringList manifests = KXMHLTestSupport::manifests(dest);
    ASSERT_EQ(manifests.size(), 1);
    QFile manifest(manifests.first());
    ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(manifest.readAll());
    for (const QString& name : names) {
        const QRegularExpression entry(
            QStringLiteral("lastmodificationdate=\"([^\"]+)\">%1<").arg(QRegularExpression::escape(name)));
        const QRegularExpressionMatch match = entry.match(text);
        ASSERT_TRUE(match.hasMatch()) << name.toStdString();
        const qint64 sourceSeconds = statModified(card + QLatin1Char('/') + name).section(QLatin1Char('.'), 0, 0).toLongLong();
        EXPECT_EQ(match.captured(1), utcDate(sourceSeconds)) << name.toStdString();
    }
}
