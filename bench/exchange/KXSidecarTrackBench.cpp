// Camera files updated in place, against outside tools on the same files in the same run:
// - the timecode-track wizard's work per file (check, replace every timecode track in one save,
//   read back) over 200 movies of 200 MB, against kvntimecode run on them one after another. The
//   movies are a small ffmpeg movie laid out again by hand: its samples at the start of a 64-bit
//   'mdat' whose bulk is a sparse hole, its 'moov' after it with the chunk offsets moved;
// - the RMD writer's merge of 1,000 sidecars of 20 KB (parse, merge, serialise), against one
//   `xmllint --format` over all of them.
#include "app/exchange/formats/KXRMDExporter.h"
#include "bench/KorvaneBenchGoal.h"
#include "bench/KorvaneBenchProcess.h"
#include "platform/core/KPFolders.h"
#include "tools/timecode/KVTimecodeTrack.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <cstdio>

namespace {

constexpr int kSidecarBenchMovies = 200;
// Size of the 'mdat' payload, 209,715,200 bytes. The file is longer by 'ftyp', the 16-byte 'mdat'
// header and 'moov'.
constexpr qint64 kSidecarBenchMovieBytes = 200LL * 1024 * 1024;
constexpr int kSidecarBenchSidecars = 1000;

// Movie atoms store numbers big-endian. There is no bounds check, so callers make sure that four
// bytes are left at this position.
quint32 kxBenchWord(const QByteArray& bytes, qsizetype at)
{
    return qFromBigEndian<quint32>(bytes.constData() + at);
}

// Moves every chunk offset of the 'stco' and 'co64' atoms inside the range by delta.
void kxBenchShiftChunkOffsets(QByteArray& atoms, qsizetype begin, qsizetype end, qint64 delta)
{
    // Atoms that hold other atoms and are walked recursively. Anything else is passed over by its
    // size, apart from the two offset tables.
    static const QByteArray containers[] = {"moov", "trak", "mdia", "minf", "stbl", "edts", "dinf"};
    for (qsizetype at = begin; at + 8 <= end;) {
        const qsizetype size = kxBenchWord(atoms, at);
        // A size below 8 cannot cover the atom's own header, and a size of 0 would keep the loop
        // on the same atom forever. One that reaches past the range would lead to reads outside
        // it.
        if (size < 8 || at + size > end)
            return;
        const QByteArray type = atoms.mid(at + 4, 4);
        if (std::find(std::begin(containers), std::end(containers), type) != std::end(containers)) {
            kxBenchShiftChunkOffsets(atoms, at + 8, at + size, delta);
        } else if (type == "stco") {
            // Layout from the start of the atom: 8 bytes of size and type, 4 of version and flags,
            // the entry count at 12 and the entries from 16 on. An 'stco' entry has 4 bytes, a
            // 'co64' entry 8.
            const quint32 count = kxBenchWord(atoms, at + 12);
            for (quint32 i = 0; i < count; ++i)
                qToBigEndian<quint32>(quint32(kxBenchWord(atoms, at + 16 + 4 * i) + delta), atoms.data() + at + 16 + 4 * i);
        } else if (type == "co64") {
            const quint32 count = kxBenchWord(atoms, at + 12);
            for (quint32 i = 0; i < count; ++i) {
                char* entry = atoms.data() + at + 16 + 8 * i;
                // The delta may be negative. Cast to unsigned it wraps modulo 2^64, so the
                // addition still subtracts: 148 with a delta of -12 gives 136.
                qToBigEndian<quint64>(qFromBigEndian<quint64>(entry) + quint64(delta), entry);
            }
        }
        at += size;
    }
}

// The movie laid out again: 'ftyp', a 64-bit 'mdat' of the samples and a sparse hole, 'moov'.
bool kxBenchWriteLargeMovie(const QByteArray& source, const QString& path)
{
    QByteArray ftyp, moov, samples;
    qint64 samplesAt = 0;
    for (qsizetype at = 0; at + 8 <= source.size();) {
        qint64 size = kxBenchWord(source, at);
        qsizetype header = 8;
        // A 32-bit size of 1 means that the real size follows the type as a 64-bit number, which
        // makes the header 16 bytes long.
        if (size == 1) {
            size = qint64(qFromBigEndian<quint64>(source.constData() + at + 8));
            header = 16;
        }
        // Also refuses a size of 0, so the walk moves forward with each atom it accepts.
        if (size < header || at + size > source.size())
            return false;
        const QByteArray type = source.mid(at + 4, 4);
        if (type == "ftyp")
            ftyp = source.mid(at, size);
        else if (type == "moov")
            moov = source.mid(at, size);
        else if (type == "mdat") {
            samples = source.mid(at + header, size - header);
            // Chunk offsets count from the start of the file, so the old position of the first
            // payload byte is needed to work out how far the samples move.
            samplesAt = at + header;
        }
        at += size;
    }
    if (ftyp.isEmpty() || moov.isEmpty() || samples.isEmpty())
        return false;
    const qint64 newSamplesAt = ftyp.size() + 16;
    // With an 'ftyp' of 20 bytes the samples now start at 36. Had they started at 48, each chunk
    // offset would drop by 12. The offsets have to be moved before 'moov' is written below.
    kxBenchShiftChunkOffsets(moov, 0, moov.size(), newSamplesAt - samplesAt);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray header(16, '\0');
    // The size field of 1 announces the 64-bit size at byte 8. That size counts the header as
    // well: 16 + 209,715,200 = 209,715,216.
    qToBigEndian<quint32>(1, header.data());
    header.replace(4, 4, "mdat");
    qToBigEndian<quint64>(quint64(16 + kSidecarBenchMovieBytes), header.data() + 8);
    file.write(ftyp);
    file.write(header);
    file.write(samples);
    // The bulk: a hole, then the movie atom after it.
    file.seek(newSamplesAt + kSidecarBenchMovieBytes);
    file.write(moov);
    return file.error() == QFileDevice::NoError;
}

// Starts from an emptied folder, so nothing an earlier run did to the movies carries over. An
// empty list means that a movie could not be written.
QStringList kxBenchMakeMovies(const QByteArray& source, const QString& folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < kSidecarBenchMovies; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("A001C%1.mov").arg(i, 3, 10, QLatin1Char('0')));
        if (!kxBenchWriteLargeMovie(source, path))
            return {};
        paths.append(path);
    }
    return paths;
}

QByteArray kxBenchSidecar(int index)
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<sidecar version=\"2.0\" type=\"RSX\">\n  <edits>\n"
                      "    <editlist>\n      <edit id=\"41303032-4331-3030-312D-414243444546\" name=\"\">\n"
                      "        <in type=\"int\" value=\"0\"/>\n        <out type=\"int\" value=\"47\"/>\n"
                      "      </edit>\n    </editlist>\n  </edits>\n  <looks>\n";
    // Adds looks until the text has passed 19 KB; the closing part then brings it to about 20 KB.
    for (int look = 0; text.size() < 19 * 1024; ++look)
        text += "    <look name=\"Look " + QByteArray::number(look) +
                "\" version=\"3\"><iso type=\"int\" value=\"800\"/>"
                "<kelvin type=\"float\" value=\"5600.000000\"/><tint type=\"float\" value=\"0.250000\"/>"
                "<curve points=\"0,0 0.25,0.22 0.5,0.5 0.75,0.79 1,1\"/></look>\n";
    // The index as scene makes the sidecars differ from each other. The merge replaces it with its
    // own scene.
    text += "  </looks>\n  <clipuserinfo>\n    <userinfolist>\n      <userinfo name=\"REDINFO\">\n"
            "        <scene type=\"string\" value=\"" +
            QByteArray::number(index) +
            "\"/>\n"
            "      </userinfo>\n    </userinfolist>\n  </clipuserinfo>\n</sidecar>\n";
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QString root = KPFolders::makeTemporaryFolder(QStringLiteral("sidecartrackbench"));
    bool holds = true;

    // RMD sidecars.
    QStringList sidecars;
    for (int i = 0; i < kSidecarBenchSidecars; ++i) {
        const QString path = QDir(root).filePath(QStringLiteral("A002_C%1_1219AB.RMD").arg(i, 4, 10, QLatin1Char('0')));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        // The file is closed when it leaves scope at the end of each pass, so the contents are
        // written out before the timed runs read them.
        file.write(kxBenchSidecar(i));
        sidecars.append(path);
    }
    const double xmllint = korvaneBenchFastest(3, [&] {
        // All 1,000 paths go to a single process, so the start of xmllint is paid once and not for
        // each sidecar.
        std::vector<std::string> command{"xmllint", "--format"};
        for (const QString& path : sidecars)
            command.push_back(path.toStdString());
        korvaneBenchRunProgram(command);
    });
    qsizetype written = 0;
    const double merge = korvaneBenchFastest(3, [&] {
        // Reset in each run, so the printed number of characters is that of one run and not the
        // sum over all of them.
        written = 0;
        for (const QString& path : sidecars) {
            auto exporter = KXRMDExporter::exporterWithRMDFileAtPath(path);
            // A sidecar that gives no exporter is passed over and adds nothing to the printed
            // total.
            if (!exporter)
                continue;
            exporter->setInPoint(0);
            exporter->setOutPoint(47);
            KIDRMDUserInfo info;
            info.scene = QStringLiteral("12");
            info.notes = QStringLiteral("Notes");
            exporter->setUserInfo(info);
            // The result stays in memory. Adding up its size makes each run build the full text
            // and gives a figure to check the amount of work by.
            written += exporter->xmlString().size();
        }
    });
    std::printf("merge of %d RMD sidecars of 20 KB: %.3f s, xmllint --format over them %.3f s (%lld characters)\n",
                kSidecarBenchSidecars, merge, xmllint, qint64(written));
    // Unlike &&, the &= evaluates its right side even when holds is already false, so each goal is
    // still measured and reported.
    holds &= korvaneBenchGoal("RMD merge / xmllint --format", merge / xmllint, "<=", 2.0);

    // Timecode tracks.
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const QString tool = QStringLiteral(KORVANE_BENCH_TOOLS_DIR "/kvntimecode");
    // Without either tool this part is skipped, and the exit code then depends on the sidecar goal
    // alone.
    if (ffmpeg.isEmpty() || !QFile::exists(tool)) {
        std::printf("timecode tracks: skipped (ffmpeg or kvntimecode missing)\n");
        return holds ? 0 : 1;
    }
    const QString small = QDir(root).filePath(QStringLiteral("small.mov"));
    QProcess make;
    // One second of video, 25 frames at 25 per second. The "-timecode" option gives the movie a
    // timecode track, so that there is one to replace.
    make.start(ffmpeg, {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=s=64x36:r=25", "-frames:v", "25", "-c:v", "mjpeg",
                        "-timecode", "10:00:00:00", small});
    make.waitForFinished(60000);
    QFile smallFile(small);
    smallFile.open(QIODevice::ReadOnly);
    const QByteArray source = smallFile.readAll();
    const QString movies = QDir(root).filePath(QStringLiteral("movies"));
    QStringList paths;
    // Both sides change the movies in place, so the whole set is rebuilt from the same source
    // bytes before a run and the building stays outside the timed part.
    const double tools = korvaneBenchFastestPrepared(
        2, [&] { paths = kxBenchMakeMovies(source, movies); },
        [&] {
            for (const QString& path : paths)
                korvaneBenchRunProgram(
                    {tool.toStdString(), "-f", "25", "-d", "0", "-s", "90000", "-r", "A001", "-m", path.toStdString()});
        });
    int failed = 0;
    const double wizard = korvaneBenchFastestPrepared(
        2, [&] { paths = kxBenchMakeMovies(source, movies); },
        [&] {
            failed = 0;
            for (const QString& path : paths) {
                // A KPError that tests true is a failure. Each step runs only if the one before it
                // succeeded, so a movie adds at most one to the failed count. Rate, start value
                // and reel name match the arguments given to kvntimecode above.
                KPError error = KVTimecodeTrack::checkValues(25.0, false, 90000);
                if (!error)
                    error = KVTimecodeTrack::addTimecodeTrack(path, 25.0, false, 90000, QStringLiteral("A001"), true,
                                                              QStringLiteral("Comment"), true);
                if (!error)
                    error = KVTimecodeTrack::verifyTimecodeTrack(path, 25.0, false, 90000, QStringLiteral("A001"));
                failed += error ? 1 : 0;
            }
        });
    std::printf("timecode tracks on %d movies of 200 MB: %.3f s (%d failed), kvntimecode one after another %.3f s\n",
                kSidecarBenchMovies, wizard, failed, tools);
    // One failed movie in the last run fails the benchmark, however good the ratio is.
    holds &= failed == 0;
    holds &= korvaneBenchGoal("timecode tracks / kvntimecode", wizard / tools, "<=", 1.5);
    QDir(root).removeRecursively();
    return holds ? 0 : 1;
}
