/*
 * Packs and unpacks whole byte arrays in memory with zlib. Both directions write into a buffer
 * that grows when it is full, and both give a result only after zlib has reported the end of the
 * stream.
 */
#include "extensions/files/KUDataGzip.h"

#include <zlib.h>

namespace KUDataGzip {

std::optional<QByteArray> gzipPackedData(const QByteArray& data)
{
    if (data.isEmpty())
        return data;
    z_stream stream{};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    // 31 is the largest window, 15, plus 16, which asks zlib for a gzip header and trailer.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    const qsizetype chunk = 16384;
    QByteArray out(chunk, Qt::Uninitialized);
    int status = Z_OK;
    do {
        if (stream.total_out >= uLong(out.size()))
            out.resize(out.size() + chunk);
        // Worked out anew from total_out on each turn, because resizing may move the buffer.
        stream.next_out = reinterpret_cast<Bytef*>(out.data()) + stream.total_out;
        stream.avail_out = uInt(out.size() - qsizetype(stream.total_out));
        // With Z_FINISH a full buffer means there may be more output, so the loop goes on until
        // some space is left over.
        status = deflate(&stream, Z_FINISH);
    } while (stream.avail_out == 0 && status != Z_STREAM_ERROR);
    const bool ended = status == Z_STREAM_END;
    deflateEnd(&stream);
    if (!ended)
        return std::nullopt;
    out.truncate(qsizetype(stream.total_out));
    return out;
}

std::optional<QByteArray> gzipUnpackedData(const QByteArray& data)
{
    if (data.isEmpty())
        return data;
    // At least 1, so that growing always makes progress: one byte of input gives half 0, raised to
    // 1, and a first buffer of 2.
    const qsizetype half = std::max<qsizetype>(data.size() / 2, 1);
    QByteArray out(data.size() + half, Qt::Uninitialized);
    z_stream stream{};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    stream.avail_in = uInt(data.size());
    // 47 is the largest window, 15, plus 32, which lets zlib detect a gzip or zlib header by
    // itself.
    if (inflateInit2(&stream, 47) != Z_OK)
        return std::nullopt;
    bool done = false;
    while (!done) {
        if (stream.total_out >= uLong(out.size()))
            out.resize(out.size() + half);
        stream.next_out = reinterpret_cast<Bytef*>(out.data()) + stream.total_out;
        stream.avail_out = uInt(out.size() - qsizetype(stream.total_out));
        const int status = inflate(&stream, Z_SYNC_FLUSH);
        // Truncated input never gets here: inflate runs out of bytes, returns an error status and
        // the loop ends with done still false.
        if (status == Z_STREAM_END)
            done = true;
        else if (status != Z_OK)
            break;
    }
    const bool closed = inflateEnd(&stream) == Z_OK;
    if (!done || !closed)
        return std::nullopt;
    out.truncate(qsizetype(stream.total_out));
    return out;
}

} // namespace KUDataGzip
