/*
 * Supplies MXF test input in two ways: clips encoded by ffmpeg and kept in a fixture folder, and
 * files put together byte by byte in memory. The ffmpeg clips go through ffmpegFixture, while
 * ffprobePackets and ffmpegFrameMD5s ask the same tools for reference values to compare against.
 * The byte builders stack up: be and ul make raw fields, klv and item wrap them, partitionPack and
 * headerMetadata form whole structures, and buildC300File joins these into a complete file with
 * known picture positions. Failures come back as null or empty values, so a caller has to check
 * for them before using a result.
 */
#include "decoders/mxf/tests/KvnMXFTestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace KvnTest {

QString fixtureDir()
{
    // The folder comes from a build-time macro; mkpath does nothing when the folder is already
    // there, so each call may repeat it.
    const QString dir = QStringLiteral(KVN_MXF_FIXTURE_DIR);
    QDir().mkpath(dir);
    return dir;
}

bool haveFFmpeg()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty();
}

// A null array means the program did not start, crashed or returned a non-zero code. An empty but
// non-null array means it succeeded and printed nothing, so callers that only need success test
// isNull, not isEmpty.
QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return {};
    // Closing standard input gives the program an end of file, so it cannot sit waiting for typed
    // input.
    process.closeWriteChannel();
    QByteArray out;
    // Output is gathered after each 100 ms slice. There is no overall limit, so a long encode may
    // take the time it needs.
    while (!process.waitForFinished(100))
        out += process.readAllStandardOutput();
    // Takes what arrived between the last slice and the exit.
    out += process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    // ffmpeg writing to a file prints nothing, which would leave the array null and look like a
    // failure; the empty literal keeps the two apart.
    return out.isNull() ? QByteArray("") : out;
}

// The file is looked up by name alone. Changing the arguments under an existing name has no effect
// until the old file is deleted, so different content needs a different name.
QString ffmpegFixture(const QString& name, const QStringList& arguments)
{
    const QString path = fixtureDir() + QLatin1Char('/') + name;
    if (QFile::exists(path))
        return path;
    // Made under a name of its own and renamed, so that test processes running side by side
    // never see half a file.
    const QString partial = path + QStringLiteral(".%1.part.mxf").arg(QCoreApplication::applicationPid());
    QStringList args{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
    args += arguments;
    // The output path goes last because ffmpeg applies the options before a file name to that
    // file.
    args.append(partial);
    if (run(QStringLiteral("ffmpeg"), args).isNull()) {
        QFile::remove(partial);
        return {};
    }
    // QFile::rename does not overwrite. If another process has put its file in place first, the
    // rename fails, this copy is removed, and the check below still finds and returns the other
    // one.
    if (!QFile::rename(partial, path))
        QFile::remove(partial);
    return QFile::exists(path) ? path : QString();
}

namespace {
// The first four entries describe the input and the last two limit the output. soundFixture relies
// on this order when it takes the first four alone.
QStringList testsrc(const QString& size, int frames)
{
    return {QStringLiteral("-f"),        QStringLiteral("lavfi"),
            QStringLiteral("-i"),        QStringLiteral("testsrc2=size=%1:rate=25").arg(size),
            QStringLiteral("-frames:v"), QString::number(frames)};
}
// These are output options, so they have to follow every input in the argument list. They end by
// naming the mxf format, which leaves room only for the output path.
QStringList mpeg2(int gop, int bframes)
{
    return {QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv422p"),
            QStringLiteral("-b:v"), QStringLiteral("5M"),         QStringLiteral("-g"),       QString::number(gop),
            QStringLiteral("-bf"),  QString::number(bframes),     QStringLiteral("-f"),       QStringLiteral("mxf")};
}
} // namespace

// With at most 12 frames to a group, 30 frames need at least three key frames. The B-frames make
// the stored order differ from the display order.
QString gopFixture()
{
    return ffmpegFixture(QStringLiteral("gop.mxf"), testsrc(QStringLiteral("320x240"), 30) + mpeg2(12, 2));
}

QString hdFixture()
{
    // 250 frames at 25 per second make ten seconds of video.
    return ffmpegFixture(QStringLiteral("hd.mxf"), testsrc(QStringLiteral("1920x1080"), 250) + mpeg2(12, 2));
}

QString intraFixture()
{
    // A group length of 1 without B-frames makes each of the 20 frames a key frame.
    return ffmpegFixture(QStringLiteral("intra.mxf"), testsrc(QStringLiteral("320x240"), 20) + mpeg2(1, 0));
}

QString soundFixture()
{
    // Only the input part of testsrc is taken here. The frame limit has to come after the second
    // input, or ffmpeg would read it as an option of the sound source.
    QStringList args = testsrc(QStringLiteral("320x240"), 25).mid(0, 4);
    // The sine source has no end of its own, so -shortest stops the sound with the picture, after
    // 25 frames or one second.
    args += {QStringLiteral("-f"),        QStringLiteral("lavfi"),
             QStringLiteral("-i"),        QStringLiteral("sine=sample_rate=48000"),
             QStringLiteral("-frames:v"), QStringLiteral("25"),
             QStringLiteral("-map"),      QStringLiteral("0:v"),
             QStringLiteral("-map"),      QStringLiteral("1:a"),
             QStringLiteral("-c:a"),      QStringLiteral("pcm_s16le"),
             QStringLiteral("-shortest")};
    return ffmpegFixture(QStringLiteral("sound.mxf"), args + mpeg2(12, 2));
}

// Only the fixture folder itself is created on the way, and ffmpeg makes no directories, so the
// subfolder has to exist before this is called.
QString spanFixture(const QString& folder, const QString& name, int frames, const QString& timecode)
{
    QStringList args = testsrc(QStringLiteral("320x240"), frames);
    args += {QStringLiteral("-timecode"), timecode};
    return ffmpegFixture(folder + QLatin1Char('/') + name, args + mpeg2(12, 2));
}

std::vector<Packet> ffprobePackets(const QString& path)
{
    const QByteArray out =
        run(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v"),
             QStringLiteral("-show_entries"), QStringLiteral("packet=pts,flags,pos,size"), QStringLiteral("-of"),
             QStringLiteral("json"), path});
    std::vector<Packet> packets;
    // A small reader of ffprobe's JSON: one object per packet.
    for (const QByteArray& chunk : out.split('{')) {
        // Splitting at each opening brace also yields the text before the first packet, which has
        // no position and is passed over. A packet printed without a position is left out in the
        // same way.
        if (!chunk.contains("\"pos\""))
            continue;
        Packet packet;
        // Finds the quoted name with its colon and reads up to a comma, line end or closing brace,
        // then drops the quotes. From "flags": "K__", it returns K__. The closing quote in the key
        // keeps pts from matching a longer name that begins the same way.
        auto field = [&chunk](const char* name) -> QByteArray {
            const QByteArray key = QByteArray("\"") + name + "\": ";
            const qsizetype at = chunk.indexOf(key);
            if (at < 0)
                return {};
            qsizetype end = at + key.size();
            while (end < chunk.size() && chunk[end] != ',' && chunk[end] != '\n' && chunk[end] != '}')
                ++end;
            return chunk.mid(at + key.size(), end - at - key.size()).replace('"', "").trimmed();
        };
        const QByteArray pts = field("pts");
        // A missing time becomes -1, since 0 is a valid time for the first frame. A missing size,
        // in contrast, turns into 0.
        packet.pts = pts.isEmpty() || pts == "N/A" ? -1 : pts.toLongLong();
        packet.size = field("size").toLongLong();
        packet.pos = field("pos").toLongLong();
        packet.key = field("flags").startsWith('K');
        packets.push_back(packet);
    }
    return packets;
}

QStringList ffmpegFrameMD5s(const QString& path)
{
    // With -c copy the packets are hashed as they are stored, without decoding, so the sums can be
    // compared with bytes read straight from the file.
    const QByteArray out = run(QStringLiteral("ffmpeg"),
                               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-c"), QStringLiteral("copy"),
                                QStringLiteral("-f"), QStringLiteral("framemd5"), QStringLiteral("-")});
    QStringList sums;
    for (const QByteArray& line : out.split('\n')) {
        if (line.startsWith('#') || line.trimmed().isEmpty())
            continue;
        // "stream, dts, pts, duration, size, hash" and, for some packets, side data after it.
        const QList<QByteArray> fields = line.split(',');
        // The hash is the sixth field, index 5. A line with fewer fields is skipped, so the list
        // can be shorter than the output.
        if (fields.size() >= 6)
            sums.append(QString::fromLatin1(fields[5].trimmed()));
    }
    return sums;
}

QString md5(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Writes the value big-endian, filling from the last byte backwards. be(25, 4) gives 00 00 00 19.
// High bytes that do not fit are dropped without notice, so be(300, 1) gives 2C.
QByteArray be(std::uint64_t value, int bytes)
{
    QByteArray out(bytes, '\0');
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        out[i] = char(value & 0xFF);
    return out;
}

// Turns dotted hex into bytes: sixteen pairs give the 16 bytes of a label. The length is not
// checked, so the text has to hold all the pairs.
QByteArray ul(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace('.', ""));
}

QByteArray klv(const QByteArray& key, const QByteArray& value, int berBytes)
{
    QByteArray out = key;
    // berBytes counts the whole length field, its first byte included. The default of 4 writes 83
    // and three length bytes even for short values, so 104 becomes 83 00 00 68. This fixed width
    // is what the sums with 20 (16 of key, 4 of length) elsewhere depend on, and it limits a value
    // to less than 16 MiB.
    if (berBytes <= 1 && value.size() < 0x80)
        out.append(char(value.size()));
    else
        out += char(0x80 | (berBytes - 1)) + be(std::uint64_t(value.size()), berBytes - 1);
    return out + value;
}

// The total includes the 16-byte key and 4-byte length, so it has to be at least 20. fill(100)
// carries 80 zero bytes, and fill(20) has an empty value.
QByteArray fill(qsizetype total)
{
    return klv(ul("06.0E.2B.34.01.01.01.02.03.01.02.10.01.00.00.00"), QByteArray(total - 20, '\0'));
}

// The length has two bytes, so a value may hold at most 65,535 bytes.
QByteArray item(std::uint16_t tag, const QByteArray& value)
{
    return be(tag, 2) + be(std::uint64_t(value.size()), 2) + value;
}

// The size is written as given and not compared with the items, so each item has to be exactly
// that long. An empty list still produces the 8-byte head with a count of 0.
QByteArray batch(const QList<QByteArray>& items, int size)
{
    QByteArray out = be(std::uint64_t(items.size()), 4) + be(std::uint64_t(size), 4);
    for (const QByteArray& i : items)
        out += i;
    return out;
}

// Two bytes per UTF-16 unit, high byte first, without a terminator: "C300 clip" takes 18 bytes. A
// character outside the basic plane takes two units.
QByteArray utf16(const QString& text)
{
    QByteArray out;
    for (QChar c : text)
        out += be(c.unicode(), 2);
    return out;
}

// Every pack has the same size whatever its fields hold: 104 bytes of value after 20 of key and
// length, 124 in all. buildC300File needs this, because it fills in the links on a second pass
// without moving anything.
QByteArray partitionPack(const PartitionFields& f)
{
    QByteArray key = ul("06.0E.2B.34.02.05.01.01.0D.01.02.01.01.00.00.00");
    key[13] = char(f.kind);
    key[14] = char(f.status);
    QByteArray value = be(1, 2) + be(3, 2) + be(1, 4) + be(f.thisPartition, 8) + be(f.previousPartition, 8) +
                       be(f.footerPartition, 8) + be(f.headerByteCount, 8) + be(f.indexByteCount, 8) + be(f.indexSID, 4) +
                       be(f.bodyOffset, 8) + be(f.bodySID, 4) + ul("06.0E.2B.34.04.01.01.01.0D.01.02.01.01.01.09.00") +
                       batch({ul("06.0E.2B.34.04.01.01.02.0D.01.03.01.02.04.60.01")}, 16);
    return klv(key, value);
}

QByteArray randomIndexPack(const QList<std::pair<std::uint32_t, std::uint64_t>>& entries)
{
    QByteArray value;
    for (const auto& [sid, offset] : entries)
        value += be(sid, 4) + be(offset, 8);
    // The closing number is the size of the whole pack, itself included, so a reader can step back
    // from the end of the file to its start. Four entries give 16 + 4 + 48 + 4 = 72.
    const std::uint64_t total = 16 + 4 + std::uint64_t(value.size()) + 4;
    value += be(total, 4);
    return klv(ul("06.0E.2B.34.02.05.01.01.0D.01.02.01.01.11.01.00"), value);
}

namespace {
// Property ULs of the local tags the fixtures use; tags from 0x8000 on get made-up ULs.
const QHash<std::uint16_t, const char*>& tagULs()
{
    static const QHash<std::uint16_t, const char*> table = {
        {0x3C0A, "06.0E.2B.34.01.01.01.01.01.01.15.02.00.00.00.00"},
        {0x3B02, "06.0E.2B.34.01.01.01.02.07.02.01.10.02.04.00.00"},
        {0x3B05, "06.0E.2B.34.01.01.01.02.03.01.02.01.05.00.00.00"},
        {0x3B06, "06.0E.2B.34.01.01.01.02.06.01.01.04.06.04.00.00"},
        {0x3B03, "06.0E.2B.34.01.01.01.02.06.01.01.04.02.01.00.00"},
        {0x3B08, "06.0E.2B.34.01.01.01.04.06.01.01.04.01.08.00.00"},
        {0x3B09, "06.0E.2B.34.01.01.01.05.01.02.02.03.00.00.00.00"},
        {0x3B0A, "06.0E.2B.34.01.01.01.05.01.02.02.10.02.01.00.00"},
        {0x3B0B, "06.0E.2B.34.01.01.01.05.01.02.02.10.02.02.00.00"},
        {0x3C02, "06.0E.2B.34.01.01.01.02.05.20.07.01.03.01.00.00"},
        {0x1901, "06.0E.2B.34.01.01.01.02.06.01.01.04.05.01.00.00"},
        {0x1902, "06.0E.2B.34.01.01.01.02.06.01.01.04.05.02.00.00"},
        {0x2701, "06.0E.2B.34.01.01.01.02.06.01.01.06.01.00.00.00"},
        {0x3F06, "06.0E.2B.34.01.01.01.04.01.03.04.05.00.00.00.00"},
        {0x3F07, "06.0E.2B.34.01.01.01.04.01.03.04.04.00.00.00.00"},
        {0x4401, "06.0E.2B.34.01.01.01.01.01.01.15.10.00.00.00.00"},
        {0x4402, "06.0E.2B.34.01.01.01.01.01.03.03.02.01.00.00.00"},
        {0x4403, "06.0E.2B.34.01.01.01.02.06.01.01.04.06.05.00.00"},
        {0x4701, "06.0E.2B.34.01.01.01.02.06.01.01.04.02.03.00.00"},
        {0x4801, "06.0E.2B.34.01.01.01.02.01.07.01.01.00.00.00.00"},
        {0x4804, "06.0E.2B.34.01.01.01.02.01.04.01.03.00.00.00.00"},
        {0x4B01, "06.0E.2B.34.01.01.01.02.05.30.04.05.00.00.00.00"},
        {0x4B02, "06.0E.2B.34.01.01.01.02.07.02.01.03.01.03.00.00"},
        {0x4803, "06.0E.2B.34.01.01.01.02.06.01.01.04.02.04.00.00"},
        {0x0201, "06.0E.2B.34.01.01.01.02.04.07.01.00.00.00.00.00"},
        {0x0202, "06.0E.2B.34.01.01.01.02.07.02.02.01.01.03.00.00"},
        {0x1001, "06.0E.2B.34.01.01.01.02.06.01.01.04.06.09.00.00"},
        {0x1201, "06.0E.2B.34.01.01.01.02.07.02.01.03.01.04.00.00"},
        {0x1101, "06.0E.2B.34.01.01.01.02.06.01.01.03.01.00.00.00"},
        {0x1102, "06.0E.2B.34.01.01.01.02.06.01.01.03.02.00.00.00"},
        {0x3006, "06.0E.2B.34.01.01.01.05.06.01.01.03.05.00.00.00"},
        {0x3001, "06.0E.2B.34.01.01.01.01.04.06.01.01.00.00.00.00"},
        {0x3002, "06.0E.2B.34.01.01.01.01.04.06.01.02.00.00.00.00"},
        {0x3004, "06.0E.2B.34.01.01.01.02.06.01.01.04.01.02.00.00"},
        {0x3203, "06.0E.2B.34.01.01.01.01.04.01.05.02.02.00.00.00"},
        {0x3202, "06.0E.2B.34.01.01.01.01.04.01.05.02.01.00.00.00"},
        {0x320C, "06.0E.2B.34.01.01.01.01.04.01.03.01.04.00.00.00"},
        {0x320E, "06.0E.2B.34.01.01.01.01.04.01.01.01.01.00.00.00"},
    };
    return table;
}
} // namespace

// The primer can only be written once all sets have been searched for tags, and it goes in front
// of them so that a reader knows the tags before meeting them.
QByteArray headerMetadata(const QList<LocalSet>& sets)
{
    // The map holds each tag once, in ascending order, however many sets use it.
    QMap<std::uint16_t, QByteArray> used;
    for (const LocalSet& set : sets)
        for (const auto& [tag, value] : set.items) {
            Q_UNUSED(value);
            // A tag missing from the table yields a null pointer. Its made-up label ends in the
            // tag itself, 80 01 for tag 0x8001, so two unknown tags never share a label.
            if (const char* known = tagULs().value(tag))
                used.insert(tag, ul(known));
            else
                used.insert(tag, ul("06.0E.2B.34.01.01.01.0E.0F.0F.0F.0F.00.00.00.00").replace(14, 2, be(tag, 2)));
        }
    // Each primer entry takes 18 bytes: 2 for the tag and 16 for its label.
    QByteArray primer = be(std::uint64_t(used.size()), 4) + be(18, 4);
    for (auto it = used.cbegin(); it != used.cend(); ++it)
        primer += be(it.key(), 2) + it.value();
    QByteArray out = klv(ul("06.0E.2B.34.02.05.01.01.0D.01.02.01.01.05.01.00"), primer);
    for (const LocalSet& set : sets) {
        QByteArray value;
        for (const auto& [tag, bytes] : set.items)
            value += item(tag, bytes);
        out += klv(set.key, value);
    }
    return out;
}

// The byte at index 14 alone selects the kind of set; the rest of the key is the same for all.
QByteArray setKey(int byte14)
{
    QByteArray key = ul("06.0E.2B.34.02.53.01.01.0D.01.01.01.01.01.00.00");
    key[14] = char(byte14);
    return key;
}

// The number fills the last four bytes, so equal numbers give equal identifiers. The references
// between sets rest on this: a set stored as uid(10) is found by another set that holds uid(10).
QByteArray uid(int n)
{
    return ul("AD.AB.44.24.2F.25.4D.C7.92.FF.00.00.00.00.00.00").replace(12, 4, be(std::uint64_t(n), 4));
}

// Joins 16 fixed bytes to a uid, 32 bytes in all. Adding 1000 keeps the second half apart from the
// small numbers used to identify sets.
QByteArray umid(int n)
{
    return ul("06.0A.2B.34.01.01.01.05.01.01.0D.00.13.00.00.00") + uid(1000 + n);
}

QList<QByteArray> mpeg2Frames(int count, int gop)
{
    // Without B-frames the stream order is also the display order, so index i in the result is
    // frame i of the test picture.
    const QByteArray stream =
        run(QStringLiteral("ffmpeg"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
             QStringLiteral("-i"), QStringLiteral("testsrc2=size=320x240:rate=25"), QStringLiteral("-frames:v"),
             QString::number(count), QStringLiteral("-c:v"), QStringLiteral("mpeg2video"), QStringLiteral("-pix_fmt"),
             QStringLiteral("yuv422p"), QStringLiteral("-g"), QString::number(gop), QStringLiteral("-bf"),
             QStringLiteral("0"), QStringLiteral("-f"), QStringLiteral("mpeg2video"), QStringLiteral("-")});
    QList<QByteArray> frames;
    qsizetype start = 0;
    // Set once the current frame has picture data. Until then, further headers belong to the same
    // frame.
    bool sawSlice = false;
    for (qsizetype at = 0; at + 3 < stream.size(); ++at) {
        if (stream[at] != 0 || stream[at + 1] != 0 || stream[at + 2] != 1)
            continue;
        const auto code = std::uint8_t(stream[at + 3]);
        // A header after a slice starts the next frame. In B3 B8 00 01..0F 00, the sequence, group
        // and picture headers stay with the 15 slices that follow, and the cut falls before the
        // last 00. Other codes, such as extensions, never cut.
        if ((code == 0xB3 || code == 0xB8 || code == 0x00) && sawSlice) {
            frames.append(stream.mid(start, at - start));
            start = at;
            sawSlice = false;
        } else if (code >= 0x01 && code <= 0xAF) {
            sawSlice = true;
        }
    }
    // No header follows the last frame, so it runs to the end of the stream. A failed ffmpeg run
    // gives an empty stream and thus an empty list.
    if (sawSlice)
        frames.append(stream.mid(start));
    return frames;
}

// framesPerPartition has to be at least 1, because the partition loop advances by it. Seven frames
// at 3 per partition give bodies of 3, 3 and 1. No frames give a file without body partitions.
C300File buildC300File(const C300Layout& layout)
{
    const int n = int(layout.frames.size());
    // The last four bytes, 15 01 05 00, return as the value of tag 0x4804 in set uid(20), which
    // ties that track to these picture elements.
    const QByteArray pictureKey = ul("06.0E.2B.34.01.02.01.01.0D.01.03.01.15.01.05.00");
    const QByteArray systemKey = ul("06.0E.2B.34.02.43.01.01.0D.01.03.01.04.01.02.02");
    const QByteArray picture = ul("06.0E.2B.34.04.01.01.01.01.03.02.02.01.00.00.00");
    const QByteArray container = ul("06.0E.2B.34.04.01.01.02.0D.01.03.01.02.04.60.01");
    const QByteArray rate = be(25, 4) + be(1, 4);
    const QByteArray stamp = be(2014, 2) + QByteArray::fromHex("0601100000"
                                                               "00");
    // The sets form a tree through their identifiers: 1 points to 2, which lists 3, 4 and 5. Set 3
    // leads through 10 and 11 to 12, whose umid(2) names package 4, and that leads through 20 and
    // 21 to 22 and also to descriptor 30. Set 5 repeats the numbers 2 and 1 that the body
    // partitions use for index and essence. Changing one number means changing its partners.
    const QList<LocalSet> sets = {
        {setKey(0x2F),
         {{0x3C0A, uid(1)},
          {0x3B02, stamp},
          {0x3B05, be(0x0103, 2)},
          {0x3B03, uid(2)},
          {0x3B09, ul("06.0E.2B.34.04.01.01.01.0D.01.02.01.01.01.09.00")},
          {0x3B0A, batch({container}, 16)},
          {0x3B0B, batch({}, 16)}}},
        {setKey(0x18), {{0x3C0A, uid(2)}, {0x1901, batch({uid(3), uid(4)}, 16)}, {0x1902, batch({uid(5)}, 16)}}},
        {setKey(0x23), {{0x3C0A, uid(5)}, {0x2701, umid(2)}, {0x3F06, be(2, 4)}, {0x3F07, be(1, 4)}}},
        {setKey(0x36),
         {{0x3C0A, uid(3)}, {0x4401, umid(1)}, {0x4402, utf16(QStringLiteral("C300 clip"))}, {0x4403, batch({uid(10)}, 16)}}},
        {setKey(0x3B),
         {{0x3C0A, uid(10)}, {0x4801, be(1, 4)}, {0x4804, be(0, 4)}, {0x4B01, rate}, {0x4B02, be(0, 8)}, {0x4803, uid(11)}}},
        {setKey(0x0F),
         {{0x3C0A, uid(11)}, {0x0201, picture}, {0x0202, be(std::uint64_t(n), 8)}, {0x1001, batch({uid(12)}, 16)}}},
        {setKey(0x11),
         {{0x3C0A, uid(12)},
          {0x0201, picture},
          {0x0202, be(std::uint64_t(n), 8)},
          {0x1201, be(0, 8)},
          {0x1101, umid(2)},
          {0x1102, be(1, 4)}}},
        {setKey(0x37), {{0x3C0A, uid(4)}, {0x4401, umid(2)}, {0x4403, batch({uid(20)}, 16)}, {0x4701, uid(30)}}},
        {setKey(0x3B),
         {{0x3C0A, uid(20)}, {0x4801, be(1, 4)}, {0x4804, be(0x15010500, 4)}, {0x4B01, rate}, {0x4B02, be(0, 8)}, {0x4803, uid(21)}}},
        {setKey(0x0F),
         {{0x3C0A, uid(21)}, {0x0201, picture}, {0x0202, be(std::uint64_t(n), 8)}, {0x1001, batch({uid(22)}, 16)}}},
        {setKey(0x11),
         {{0x3C0A, uid(22)},
          {0x0201, picture},
          {0x0202, be(std::uint64_t(n), 8)},
          {0x1201, be(0, 8)},
          {0x1101, QByteArray(32, '\0')},
          {0x1102, be(0, 4)}}},
        {setKey(0x51),
         {{0x3C0A, uid(30)},
          {0x3006, be(1, 4)},
          {0x3001, rate},
          {0x3002, be(std::uint64_t(n), 8)},
          {0x3004, container},
          {0x3203, be(320, 4)},
          {0x3202, be(240, 4)},
          {0x320C, be(0, 1)},
          {0x320E, be(4, 4) + be(3, 4)}}},
    };
    const QByteArray metadata = headerMetadata(sets);

    QByteArray systemValue(std::max(0, layout.systemItemLength), '\0');
    // Index 91 of the value lies 16 + 4 + 91 = 111 bytes from the start of the key. A package too
    // long for the room left is cut, so the value keeps its length: 160 leaves 69 bytes, 141
    // exactly 50, and 120 only 29. Below 91 nothing is copied.
    if (systemValue.size() >= 91)
        systemValue.replace(91, std::min<qsizetype>(layout.privatePackage.size(), systemValue.size() - 91),
                            layout.privatePackage.left(systemValue.size() - 91));
    const QByteArray systemItem = layout.systemItemLength > 0 ? klv(systemKey, systemValue) : QByteArray();

    // Two passes: the first finds where the partitions go, the second writes their links.
    C300File result;
    std::vector<std::uint64_t> bodies;
    std::uint64_t footerAt = 0;
    for (int pass = 0; pass < 2; ++pass) {
        QByteArray out;
        // Both lists are filled anew on each pass; without clearing, every picture would appear
        // twice.
        result.pictureOffsets.clear();
        result.pictureLengths.clear();
        PartitionFields header;
        header.kind = 2;
        // Still 0 on the first pass. The second writes the offset found by the first, which holds
        // because the field is 8 bytes wide either way.
        header.footerPartition = layout.footer ? footerAt : 0;
        header.headerByteCount = std::uint64_t(metadata.size());
        out += partitionPack(header) + metadata;
        std::vector<std::uint64_t> placed;
        std::uint64_t essence = 0;
        std::uint64_t previous = 0;
        for (int first = 0, k = 0; first < n; first += layout.framesPerPartition, ++k) {
            const int count = std::min(layout.framesPerPartition, n - first);
            QByteArray packages;
            QByteArray entries;
            std::vector<std::int64_t> within;
            for (int i = first; i < first + count; ++i) {
                // An entry has 11 bytes. The second counts back to the last key frame, so frames
                // 0, 1 and 2 get 00, FF and FE. Both it and the flags follow from the frame number
                // alone, which assumes groups of three whatever the frames contain. The offset is
                // taken before the system item is added, so it marks the start of the content
                // package.
                entries += be(0, 1) + be(std::uint64_t(-(i % 3)) & 0xFF, 1) + be(i % 3 == 0 ? 0xC0 : 0x22, 1) +
                           be(essence + std::uint64_t(packages.size()), 8);
                packages += systemItem;
                // Skips the picture's own key and length, so the recorded place is the first byte
                // of the frame itself.
                within.push_back(packages.size() + 20);
                packages += klv(pictureKey, layout.frames[i]);
            }
            // The two delta entries place the parts of a package: the system item at 0 and the
            // picture right after it, at 180 for the default length of 160. The entry array shares
            // the 65,535-byte limit of an item, which allows 5,957 frames per partition.
            const QByteArray segment =
                klv(ul("06.0E.2B.34.02.53.01.01.0D.01.02.01.01.10.01.00"),
                    item(0x3C0A, uid(100 + k)) + item(0x3F0B, rate) + item(0x3F0C, be(std::uint64_t(first), 8)) +
                        item(0x3F0D, be(std::uint64_t(count), 8)) + item(0x3F05, be(0, 4)) + item(0x3F06, be(2, 4)) +
                        item(0x3F07, be(1, 4)) + item(0x3F08, be(0, 1)) + item(0x3F0E, be(0, 1)) +
                        item(0x3F09, batch({be(0, 1) + be(0, 1) + be(0, 4),
                                            be(0, 1) + be(0, 1) + be(std::uint64_t(systemItem.size()), 4)},
                                           6)) +
                        item(0x3F0A, be(std::uint64_t(count), 4) + be(11, 4) + entries));
            PartitionFields body;
            body.kind = 3;
            body.thisPartition = std::uint64_t(out.size());
            body.previousPartition = previous;
            body.footerPartition = layout.footer ? footerAt : 0;
            // The segment is built before the partition pack because its size is needed here.
            body.indexByteCount = std::uint64_t(segment.size());
            body.indexSID = 2;
            body.bodyOffset = essence;
            body.bodySID = 1;
            previous = body.thisPartition;
            placed.push_back(body.thisPartition);
            const QByteArray pack = partitionPack(body);
            // Has to add up the parts in the order they are appended below: pack, segment,
            // packages. Moving one of them would shift every recorded picture offset.
            const std::int64_t base = out.size() + pack.size() + segment.size();
            for (size_t i = 0; i < within.size(); ++i) {
                result.pictureOffsets.push_back(base + within[i]);
                result.pictureLengths.push_back(std::uint32_t(layout.frames[first + int(i)].size()));
            }
            out += pack + segment + packages;
            // Counts package bytes over all partitions, leaving out packs and index segments. It
            // grows only now, because the index entries and bodyOffset above need the value from
            // before this partition.
            essence += std::uint64_t(packages.size());
        }
        if (layout.footer) {
            // Carried into the second pass, where the header and body packs point to it.
            footerAt = std::uint64_t(out.size());
            PartitionFields footer;
            footer.kind = 4;
            footer.thisPartition = footerAt;
            footer.previousPartition = previous;
            footer.footerPartition = footerAt;
            out += partitionPack(footer);
        }
        if (layout.randomIndexPack) {
            // The header at offset 0 and the footer are listed with stream number 0, the bodies
            // with 1, in file order.
            QList<std::pair<std::uint32_t, std::uint64_t>> entries{{0, 0}};
            for (std::uint64_t at : placed)
                entries.append({1, at});
            if (layout.footer)
                entries.append({0, footerAt});
            out += randomIndexPack(entries);
        }
        bodies = placed;
        result.bytes = out;
    }
    return result;
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so after a failed
// or short write an earlier file at this path is still whole.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

// An unreadable file and an empty one both give an empty array, so a test that must tell them
// apart has to check for the file itself.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace KvnTest
