#pragma once

#include "decoders/mxf/klv/KvnKLVReader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace KvnTest {

// The build tree's fixture folder (made on first use).
QString fixtureDir();
bool haveFFmpeg();
// Runs a program; its standard output, or a null array when it fails.
QByteArray run(const QString& program, const QStringList& arguments);
// The file made once by ffmpeg with the arguments (output path appended), or "" on failure.
QString ffmpegFixture(const QString& name, const QStringList& arguments);
// The standard fixtures: 320x240 30 frames -bf 2 -g 12, 1920x1080 250 frames, intra-only, with
// sound.
QString gopFixture();
QString hdFixture();
QString intraFixture();
QString soundFixture();
// Two runs of 100 and 50 frames, the second with its timecode continuing.
QString spanFixture(const QString& folder, const QString& name, int frames, const QString& timecode);

struct Packet
{
    // -1 where ffprobe has none.
    std::int64_t pts = 0;
    std::int64_t size = 0;
    std::int64_t pos = 0;
    bool key = false;
};
std::vector<Packet> ffprobePackets(const QString& path);
// The MD5 of every video packet, as ffmpeg's framemd5 prints them.
QStringList ffmpegFrameMD5s(const QString& path);
QString md5(const QByteArray& bytes);

// Bytes of the file format.
QByteArray be(std::uint64_t value, int bytes);
QByteArray ul(const char* text);
QByteArray klv(const QByteArray& key, const QByteArray& value, int berBytes = 4);
QByteArray fill(qsizetype total);
// A local item (2-byte tag and length).
QByteArray item(std::uint16_t tag, const QByteArray& value);
QByteArray batch(const QList<QByteArray>& items, int size);
QByteArray utf16(const QString& text);

// A partition pack: kind 2 header, 3 body, 4 footer; status 1 to 4.
struct PartitionFields
{
    int kind = 2;
    int status = 4;
    std::uint64_t thisPartition = 0;
    std::uint64_t previousPartition = 0;
    std::uint64_t footerPartition = 0;
    std::uint64_t headerByteCount = 0;
    std::uint64_t indexByteCount = 0;
    std::uint32_t indexSID = 0;
    std::uint64_t bodyOffset = 0;
    std::uint32_t bodySID = 0;
};
QByteArray partitionPack(const PartitionFields& fields);
QByteArray randomIndexPack(const QList<std::pair<std::uint32_t, std::uint64_t>>& entries);

// Header metadata: a primer of every tag the sets use and local sets.
struct LocalSet
{
    QByteArray key;
    QList<std::pair<std::uint16_t, QByteArray>> items;
};
QByteArray headerMetadata(const QList<LocalSet>& sets);
QByteArray setKey(int byte14);
QByteArray uid(int n);
QByteArray umid(int n);

// MPEG-2 frames cut from an elementary stream made by ffmpeg (each from its sequence or GOP
// header or picture start code up to the next frame).
QList<QByteArray> mpeg2Frames(int count, int gop);

// A C300-shaped stream file: header partition with a minimal header metadata, body partitions
// each holding one index table segment of framesPerPartition edit units and the content
// packages (a system item carrying the private package 111 bytes after its key, then the
// picture element), a footer and a random index pack.
struct C300Layout
{
    QList<QByteArray> frames;
    int framesPerPartition = 3;
    QByteArray privatePackage = QByteArray(50, '\0');
    // The system item's value length (141 holds the package exactly); 0 leaves it out.
    int systemItemLength = 160;
    bool footer = true;
    bool randomIndexPack = true;
};
struct C300File
{
    QByteArray bytes;
    std::vector<std::int64_t> pictureOffsets;
    std::vector<std::uint32_t> pictureLengths;
};
C300File buildC300File(const C300Layout& layout);
bool writeFile(const QString& path, const QByteArray& bytes);
QByteArray readFile(const QString& path);

} // namespace KvnTest
