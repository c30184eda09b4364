#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <cstdint>

// Frames are unsigned 32-bit indexes; this value stands for no such frame.
inline constexpr std::uint32_t KRFrameIndexNotFound = 2147483647u;

// The error domain of the rendering layer and its codes.
inline const QString KVErrorDomainKorvaneRendering = QStringLiteral("KVErrorDomainKorvaneRendering");
enum KRRenderingErrorCode : qint64 {
    KRRenderingErrorFileSystem = 1,       // a folder or file could not be made, written or read
    KRRenderingErrorDamagedBundle = 2,    // the bundle's property list is missing or damaged
    KRRenderingErrorUnknownVersion = 3,   // a bundle of a version this layer does not read
    KRRenderingErrorSideFile = 4,         // a side file is missing or of the wrong size
    KRRenderingErrorUnknownClass = 5,     // a class the registry cannot make
    KRRenderingErrorUnsupportedValue = 6, // a value that a bundle cannot hold
    KRRenderingErrorNoDecoder = 7,        // no frame source takes the playable
    KRRenderingErrorDecoding = 8,         // a file or frame that cannot be decoded
    KRRenderingErrorFileExists = 9        // the export path was taken before the movie could go there
};

// A frame rate as the render settings carry it: frames per second and the drop-frame flag.
struct KRFrameRate
{
    double framesPerSecond = 24.0;
    bool dropFrame = false;

    bool operator==(const KRFrameRate&) const = default;
};
Q_DECLARE_METATYPE(KRFrameRate)

// A rendering-layer error with its reason.
class KPError;
KPError krRenderingError(qint64 code, const QString& reason);
