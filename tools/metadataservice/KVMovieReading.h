#pragma once

#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

class KPMovie;

// What the service reads from one open movie file through the QuickTime layer.
namespace KVMovieReading {

enum class Outcome { Values, Refused, Unreadable };

struct Result
{
    Outcome outcome = Outcome::Refused;
    QVariantMap values;
    QString reason;
};

// The values of a "technicalMetadata" request: coded size, rates, codec, frames, audio,
// dates, names, copyright, apertures and the source timecode. fd is the open file, path its name.
QVariantMap technicalMetadata(const std::shared_ptr<KPMovie>& movie, int fd, const QString& path);
// The movie's 'mdta' metadata items under their own keys.
QVariantMap auxiliaryMetadata(const std::shared_ptr<KPMovie>& movie);
// "QTReferencedMovieFilePath" when the first video track's data lies in another file.
QVariantMap redInfo(const std::shared_ptr<KPMovie>& movie, const QString& path);
// The technical and auxiliary values of a file the atom layer refuses, through the libavformat
// probe; technical false gives the auxiliary ones.
std::optional<QVariantMap> probedMetadata(const QString& openPath, const QString& path, bool technical);

// The display name of a video four-character code.
QString codecName(const QString& fourCharCode);

} // namespace KVMovieReading
