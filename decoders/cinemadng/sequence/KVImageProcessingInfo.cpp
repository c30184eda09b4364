/*
 * Holds three lists of numbers behind one mutex and prints them as text. Getters return a copy
 * made under the lock and setters replace the whole list, so a reader never sees a half-written
 * one. The lock covers one property at a time: a caller that sets several can be observed between
 * two of them.
 */
#include "decoders/cinemadng/sequence/KVImageProcessingInfo.h"

#include <QStringList>

#include <utility>

namespace {

// Numbers are printed with up to 7 significant digits, one to a line.
QString listText(const QVariantList& values)
{
    QStringList parts;
    for (const QVariant& v : values) {
        parts << QString::number(v.toDouble(), 'g', 7);
    }
    return QStringLiteral("(\n    ") + parts.join(QStringLiteral(",\n    ")) + QStringLiteral("\n)");
}

} // namespace

KVImageProcessingInfo::KVImageProcessingInfo(QVariantList camToOutRGBMatrix, QVariantList camToXYZMatrix,
                                             QVariantList cameraMaxValuesRGB)
    : _camToOutRGBMatrix(std::move(camToOutRGBMatrix)), _camToXYZMatrix(std::move(camToXYZMatrix)),
      _cameraMaxValuesRGB(std::move(cameraMaxValuesRGB))
{
}

QVariantList KVImageProcessingInfo::camToOutRGBMatrix() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    return _camToOutRGBMatrix;
}

void KVImageProcessingInfo::setCamToOutRGBMatrix(const QVariantList& value)
{
    std::lock_guard<std::mutex> lock(fMutex);
    _camToOutRGBMatrix = value;
}

QVariantList KVImageProcessingInfo::camToXYZMatrix() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    return _camToXYZMatrix;
}

void KVImageProcessingInfo::setCamToXYZMatrix(const QVariantList& value)
{
    std::lock_guard<std::mutex> lock(fMutex);
    _camToXYZMatrix = value;
}

QVariantList KVImageProcessingInfo::cameraMaxValuesRGB() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    return _cameraMaxValuesRGB;
}

void KVImageProcessingInfo::setCameraMaxValuesRGB(const QVariantList& value)
{
    std::lock_guard<std::mutex> lock(fMutex);
    _cameraMaxValuesRGB = value;
}

// Takes no lock itself, because the getters lock fMutex and a std::mutex can't be locked twice by
// one thread. The three lists can therefore come from different moments if another thread is
// writing.
QString KVImageProcessingInfo::description() const
{
    const QString object = QStringLiteral("<KVImageProcessingInfo: 0x%1>").arg(quintptr(this), 0, 16);
    return QStringLiteral("%1\ncamToOutRGBMatrix: %2 \n\n camToXYZMatrix: %3 \n\n cameraMaxValuesRGB: %4")
        .arg(object, listText(camToOutRGBMatrix()), listText(camToXYZMatrix()), listText(cameraMaxValuesRGB()));
}
