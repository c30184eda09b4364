#pragma once

#include <QByteArray>
#include <optional>

// NSData(gzip): gzip packing over zlib. Empty data comes back as it is.
namespace KUDataGzip {

// A gzip stream (header and trailer), default level; nothing when zlib cannot start.
std::optional<QByteArray> gzipPackedData(const QByteArray& data);
// Unpacks a gzip or zlib stream; nothing for corrupt, truncated or foreign data.
std::optional<QByteArray> gzipUnpackedData(const QByteArray& data);

} // namespace KUDataGzip
