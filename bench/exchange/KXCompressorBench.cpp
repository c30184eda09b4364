// Compressor presets and submissions: the scan of a preset folder of 2,000 ".setting" files of
// 40 KB in 50 groups against a hand-written walk that reads each file and runs libxml2's reader
// over it, building nothing; and 200 job runs of a python3 stub through the command-line runner
// against a shell loop that runs the same stub with the same arguments 200 times.
#include "app/exchange/formats/KXCompressorCommandLine.h"
#include "app/exchange/formats/KXCompressorPresetElement.h"
#include "bench/KorvaneBenchGoal.h"
#include "platform/core/KPFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <libxml/xmlreader.h>

namespace {

// The 2,000 presets spread over 50 groups by index modulo 50, so each group folder holds 40 files.
constexpr int kCompressorBenchGroups = 50;
constexpr int kCompressorBenchPresets = 2000;
constexpr int kCompressorBenchJobs = 200;

// Whole parameter lines are added until the text reaches 40 * 1024 = 40,960 bytes, so the size
// passes that mark by less than one line before the closing tags go on. The names carry "%2520", a
// percent escape that is itself escaped: one decoding gives "%20", a second gives a space.
QByteArray kxBenchSetting(int index)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xmeml version=\"1\"><setting name=\"Preset%2520" +
                      QByteArray::number(index) +
                      "\"><description>A%2520preset</description>"
                      "<encoder name=\"QuickTime\"><file-extension>mov</file-extension>\n";
    int parameter = 0;
    while (text.size() < 40 * 1024)
        text += "<parameter name=\"p" + QByteArray::number(parameter++) + "\" value=\"0.5\" type=\"float\"/>\n";
    return text + "</encoder></setting></xmeml>\n";
}

// Counts the nodes the reader steps through in all files below root. A file that can't be opened
// adds nothing and doesn't end the walk.
qint64 kxBenchHandWalk(const QString& root)
{
    qint64 nodes = 0;
    QDirIterator it(root, {QStringLiteral("*.setting")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        // The reader works on the memory of bytes, so bytes has to live until the reader is freed
        // below. XML_PARSE_NONET keeps the parser off the network.
        xmlTextReaderPtr reader = xmlReaderForMemory(bytes.constData(), int(bytes.size()), nullptr, "UTF-8", XML_PARSE_NONET);
        // xmlTextReaderRead answers 1 for a node, 0 at the end and -1 on an error, so a malformed
        // file ends its own loop and keeps the nodes counted so far. A null reader skips the loop.
        while (reader && xmlTextReaderRead(reader) == 1)
            ++nodes;
        xmlFreeTextReader(reader);
    }
    return nodes;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString root = KPFolders::makeTemporaryFolder(QStringLiteral("compressorbench"));
    bool holds = true;

    const QString presets = QDir(root).filePath(QStringLiteral("presets"));
    // Preset 0, 50, 100 and so on land in "Group 0". mkpath also succeeds for a folder that
    // exists, so it can run for each file. The QFile closes at the end of each pass, which puts
    // its bytes on disk before the timings start.
    for (int i = 0; i < kCompressorBenchPresets; ++i) {
        const QString group = QDir(presets).filePath(QStringLiteral("Group %1").arg(i % kCompressorBenchGroups));
        QDir().mkpath(group);
        QFile file(QDir(group).filePath(QStringLiteral("preset %1.setting").arg(i)));
        file.open(QIODevice::WriteOnly);
        file.write(kxBenchSetting(i));
    }
    qint64 nodes = 0;
    const double walk = korvaneBenchFastest(3, [&] { nodes = kxBenchHandWalk(presets); });
    int groups = 0;
    const double scan =
        korvaneBenchFastest(3, [&] { groups = int(KXCompressorPresets::scanFolder(presets)->children().size()); });
    std::printf("preset scan of %d files in %d groups: %.3f s, hand-written walk %.3f s (%lld nodes)\n",
                kCompressorBenchPresets, groups, scan, walk, qint64(nodes));
    // The &= evaluates its right side even when holds is already false, so each goal is still
    // measured against its limit. A scan of 0.30 s over a walk of 0.24 s gives 1.25, under the
    // limit of 1.5.
    holds &= korvaneBenchGoal("preset scan / reader walk", scan / walk, "<=", 1.5);

    const QString log = QDir(root).filePath(QStringLiteral("jobs.jsonl"));
    const QString stub = QDir(root).filePath(QStringLiteral("compressor-stub"));
    QFile stubFile(stub);
    stubFile.open(QIODevice::WriteOnly);
    // The log's path as a python literal (the folder name holds no quote).
    stubFile.write("#!/usr/bin/python3\nimport json, sys\nwith open('" + QFile::encodeName(log) +
                   "', 'a') as log:\n    log.write(json.dumps(sys.argv[1:]) + '\\n')\n");
    // Closed before the first start, so that the interpreter finds the complete script on disk.
    stubFile.close();
    // The stub is started by its own path, which needs the execute bit; a newly created file
    // doesn't have it.
    QFile::setPermissions(stub, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QStringList arguments = KXCompressorCommandLine::jobArguments(
        QStringLiteral("/media/A/A001C001.mov"), QStringLiteral("/presets/ProRes.setting"),
        QStringLiteral("/out/A001C001_ProRes.mov"), QStringLiteral("Day 1"), QStringLiteral("127.0.0.1:50000"),
        QStringLiteral("high"));
    // Never reset between passes of the timed block, so the printed number adds up the failures of
    // all passes.
    int failures = 0;
    const double runs = korvaneBenchFastest(2, [&] {
        for (int i = 0; i < kCompressorBenchJobs; ++i)
            failures += KXCompressorCommandLine::run(stub, arguments).status != 0;
    });
    // Single quotes keep "Day 1" one shell word. This works because none of the arguments holds a
    // single quote itself.
    QStringList quoted;
    for (const QString& argument : arguments)
        quoted.append(QLatin1Char('\'') + argument + QLatin1Char('\''));
    // The job count fills %1 first; the stub and the arguments then go in through one two-value
    // call, so a percent sign inside either isn't taken for a placeholder. The loop stops at the
    // first run that fails.
    const QString loop = QStringLiteral("i=0; while [ $i -lt %1 ]; do '%2' %3 || exit 1; i=$((i+1)); done")
                             .arg(kCompressorBenchJobs)
                             .arg(stub, quoted.join(QLatin1Char(' ')));
    const double shell = korvaneBenchFastest(2, [&] {
        QProcess process;
        process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), loop});
        // Ten minutes in milliseconds, since the default wait of 30 seconds could cut a slow loop
        // short.
        process.waitForFinished(600000);
    });
    std::printf("%d job runs of the stub: %.3f s (%d failed), a shell loop %.3f s\n", kCompressorBenchJobs, runs, failures,
                shell);
    holds &= korvaneBenchGoal("job runs / shell loop", runs / shell, "<=", 1.2);
    return holds ? 0 : 1;
}
