/*
 * Assembles QuickTime files in memory from nested atoms, so that tests can control each field. The
 * byte helpers write big-endian numbers, the atom helpers put sizes and types in front of
 * payloads, and build() turns a Movie with its Tracks into a whole file that write() stores.
 * Description, user data, reference and metadata bytes are prepared by the caller with the same
 * helpers and put into the Movie or Track before build() runs. Nothing checks that the parts agree
 * with each other.
 */
#pragma once

// Builds small movie files atom by atom, for what FFmpeg cannot write.
#include <QByteArray>
#include <QFile>
#include <QList>

namespace KQAtomBuilder {

inline QByteArray be16(quint16 v)
{
    const char b[2] = {char(v >> 8), char(v)};
    return QByteArray(b, 2);
}
inline QByteArray be32(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}
inline QByteArray be64(quint64 v)
{
    return be32(quint32(v >> 32)) + be32(quint32(v));
}
// The size counts the 8 header bytes too, so a 4-byte payload gives 12. Four characters are read
// from the type, which must have at least that many.
inline QByteArray atom(const char* type, const QByteArray& payload)
{
    return be32(quint32(payload.size() + 8)) + QByteArray(type, 4) + payload;
}
// The version sits in the top byte and the flags in the lower 24 bits, so 3 means version 0 with
// flags 3.
inline QByteArray fullAtom(const char* type, quint32 versionFlags, const QByteArray& payload)
{
    return atom(type, be32(versionFlags) + payload);
}

// A 'tmcd' sample description: 34 bytes, then the extension atoms (the source reference).
inline QByteArray timecodeDescription(qint32 flags, qint32 timeScale, qint32 frameDuration, quint8 frames,
                                      const QByteArray& extensions = {})
{
    // Six reserved bytes, the data reference index 1, which is the one entry build() writes, then
    // 4 + 4 + 4 + 4 + 1 + 1 bytes: 26, and 34 with the header.
    QByteArray body = QByteArray(6, '\0') + be16(1) + be32(0) + be32(quint32(flags)) + be32(quint32(timeScale)) +
                      be32(quint32(frameDuration)) + QByteArray(1, char(frames)) + QByteArray(1, '\0') + extensions;
    return be32(quint32(body.size() + 8)) + QByteArray("tmcd", 4) + body;
}
// A user-data text item: 16-bit length, 16-bit language, text.
inline QByteArray textItem(const char* type, const QByteArray& text, quint16 language = 0)
{
    // The length covers the text alone: "A001" gives length 4 in an atom of 8 + 4 + 4 = 16 bytes.
    return atom(type, be16(quint16(text.size())) + be16(language) + text);
}

// One track whose samples all have the same size and duration. The sample bytes should amount to
// sampleCount × sampleSize, and the media lasts sampleCount × sampleDelta in units of mediaScale.
struct Track
{
    const char* handler = "vide";
    qint32 mediaScale = 600;
    quint32 sampleCount = 1;
    quint32 sampleDelta = 1;
    QByteArray description;
    QByteArray samples;
    quint32 sampleSize = 4;
    qint32 width = 0;
    qint32 height = 0;
    QByteArray userData;
    QByteArray references;
};

// The duration is in units of timeScale and is written for the movie and for each track as it
// stands, not derived from the samples. User data is a bare payload that build() wraps, while meta
// must already be a complete atom.
struct Movie
{
    qint32 timeScale = 600;
    qint64 duration = 600;
    QList<Track> tracks;
    QByteArray userData;
    QByteArray meta;
};

// ftyp, then mdat with every track's samples (one chunk per track), then moov.
inline QByteArray build(const Movie& movie)
{
    const QByteArray ftyp = atom("ftyp", QByteArray("qt  ", 4) + be32(0x200) + QByteArray("qt  ", 4));
    QByteArray data;
    QList<qint64> offsets;
    for (const Track& t : movie.tracks) {
        // Chunk offsets count from the start of the file: 20 bytes of ftyp and 8 of mdat header
        // put the first track at 28, and a second one at 32 if the first holds 4 bytes. With mdat
        // ahead of moov they are known before moov is built.
        offsets.append(ftyp.size() + 8 + data.size());
        data += t.samples;
    }
    // 0x10000 is a rate of 1.0 in 16.16 fixed point and 0x100 a volume of 1.0 in 8.8. The last
    // field is the next free track ID; IDs run from 1, so it is the count plus one.
    QByteArray moov = fullAtom("mvhd", 0, be32(0) + be32(0) + be32(quint32(movie.timeScale)) +
                                              be32(quint32(movie.duration)) + be32(0x10000) + be16(0x100) +
                                              QByteArray(10, '\0') + QByteArray(36, '\0') + QByteArray(24, '\0') +
                                              be32(quint32(movie.tracks.size() + 1)));
    for (qsizetype i = 0; i < movie.tracks.size(); ++i) {
        const Track& t = movie.tracks[i];
        const quint64 mediaDuration = quint64(t.sampleCount) * t.sampleDelta;
        // Flags 3 mark the track as enabled and used in the movie. Width and height are stored
        // unchanged in 16.16 fields, where 32 pixels read as 0x200000.
        const QByteArray tkhd = fullAtom("tkhd", 3, be32(0) + be32(0) + be32(quint32(i + 1)) + be32(0) +
                                                        be32(quint32(movie.duration)) + QByteArray(8, '\0') +
                                                        QByteArray(8, '\0') + QByteArray(36, '\0') +
                                                        be32(quint32(t.width)) + be32(quint32(t.height)));
        const QByteArray mdhd = fullAtom("mdhd", 0, be32(0) + be32(0) + be32(quint32(t.mediaScale)) +
                                                        be32(quint32(mediaDuration)) + be16(0) + be16(0));
        const QByteArray hdlr = fullAtom("hdlr", 0, QByteArray("mhlr", 4) + QByteArray(t.handler, 4) + QByteArray(12, '\0'));
        // Flag 1 on the 'alis' entry says that the media lies in this same file, so no alias data
        // follows.
        const QByteArray dinf = atom("dinf", fullAtom("dref", 0, be32(1) + fullAtom("alis", 1, {})));
        // Each table needs just one entry, as all samples share one duration, one size and one
        // chunk. A sampleSize of 0 would announce a table of sizes, which isn't written.
        const QByteArray stbl =
            atom("stbl", fullAtom("stsd", 0, be32(1) + t.description) +
                             fullAtom("stts", 0, be32(1) + be32(t.sampleCount) + be32(t.sampleDelta)) +
                             fullAtom("stsc", 0, be32(1) + be32(1) + be32(t.sampleCount) + be32(1)) +
                             fullAtom("stsz", 0, be32(t.sampleSize) + be32(t.sampleCount)) +
                             fullAtom("stco", 0, be32(1) + be32(quint32(offsets[i]))));
        const QByteArray mdia = atom("mdia", mdhd + hdlr + atom("minf", dinf + stbl));
        QByteArray trak = tkhd;
        if (!t.references.isEmpty())
            trak += atom("tref", t.references);
        trak += mdia;
        if (!t.userData.isEmpty())
            trak += atom("udta", t.userData);
        moov += atom("trak", trak);
    }
    if (!movie.meta.isEmpty())
        moov += movie.meta;
    if (!movie.userData.isEmpty())
        moov += atom("udta", movie.userData);
    return ftyp + atom("mdat", data) + atom("moov", moov);
}

struct MetaValue
{
    QByteArray key;
    quint32 dataType;
    QByteArray value;
    const char* keyNamespace = "mdta";
};

// A 'meta' atom of 'mdta' keys and their values, as FFmpeg writes it.
inline QByteArray meta(const QList<MetaValue>& values)
{
    QByteArray keys = be32(0) + be32(quint32(values.size()));
    QByteArray items;
    for (qsizetype i = 0; i < values.size(); ++i) {
        // An item names its key by its position in this list, counted from 1, so keys and items
        // must be added in the same order.
        keys += be32(quint32(values[i].key.size() + 8)) + QByteArray(values[i].keyNamespace, 4) + values[i].key;
        const QByteArray data = atom("data", be32(values[i].dataType) + be32(0) + values[i].value);
        items += be32(quint32(data.size() + 8)) + be32(quint32(i + 1)) + data;
    }
    return fullAtom("meta", 0, fullAtom("hdlr", 0, be32(0) + QByteArray("mdta", 4) + QByteArray(12, '\0')) +
                                   atom("keys", keys) + atom("ilst", items));
}

inline bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Opening for writing empties an existing file; a short write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace KQAtomBuilder
