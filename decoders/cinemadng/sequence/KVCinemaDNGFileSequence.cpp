/*
 * Gives access to the frames, metadata and colour matrices of an opened CinemaDNG sequence. A
 * sequence comes from paths or from in-memory files, and which of the two lists is filled decides
 * how frames are counted and converted. Frame reads, black level changes and the metadata cache
 * share one mutex, since they use the same converter, tags and error text. Changing the black
 * level marks the cached metadata as stale, and the next request rebuilds it. The colour methods
 * report a refusal by returning null and logging the reason, without touching the stored error
 * text.
 */
#include "decoders/cinemadng/sequence/KVCinemaDNGFileSequence.h"

#include "decoders/cinemadng/DNGprocessor/KRColorTemperature.h"
#include "decoders/cinemadng/DNGprocessor/KRXYCoordinate.h"
#include "decoders/cinemadng/DNGprocessor/cd_ClipConverter.h"
#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_fullColorMatrix.h"
#include "decoders/cinemadng/DNGprocessor/matrixOps.h"
#include "decoders/cinemadng/sequence/KVCinemaDNGContext.h"
#include "decoders/cinemadng/sequence/KVDataTypeConverter.h"
#include "decoders/cinemadng/sequence/KVImageProcessingInfo.h"
#include "extensions/foundation/KUTypedValues.h"
#include "platform/core/KPClassRegistry.h"

#include <QStringDecoder>

#include <cmath>

// Known by name; opened only through its factories.
KP_REGISTER_ABSTRACT_CLASS(KVCinemaDNGFileSequence, KPObject);

namespace {

// The bytes as UTF-8; the empty string when they are not valid UTF-8.
QString utf8OrEmpty(const std::string& bytes)
{
    // Stateless makes a character cut off at the end count as an error instead of being held back
    // for a next call. A lone Latin-1 byte such as 0xE9 therefore gives an empty string.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() returns a lazy object, and the work is done on conversion to QString. With auto
    // here, hasError() would be asked before anything was decoded.
    QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
    return decoder.hasError() ? QString() : text;
}

} // namespace

KVCinemaDNGFileSequence::~KVCinemaDNGFileSequence()
{
    fContext.reset();
    fFilenames.clear();
    fImageData.clear();
    fMetaDataDict.reset();
}

// Drops the half-built sequence when the context could not be made. A sequence that reaches a
// caller therefore has a context, and the other methods use it without a null check.
std::shared_ptr<KVCinemaDNGFileSequence> KVCinemaDNGFileSequence::opened(std::shared_ptr<KVCinemaDNGFileSequence> sequence,
                                                                         std::unique_ptr<KVCinemaDNGContext> context)
{
    if (!context) {
        return nullptr;
    }
    sequence->fContext = std::move(context);
    return sequence;
}

std::shared_ptr<KVCinemaDNGFileSequence> KVCinemaDNGFileSequence::sequenceWithFilenames(const QStringList& paths,
                                                                                        QString* error)
{
    std::shared_ptr<KVCinemaDNGFileSequence> sequence(new KVCinemaDNGFileSequence);
    sequence->fFilenames = paths;
    return opened(sequence, KVCinemaDNGContext::createWithFilenames(paths, error));
}

std::shared_ptr<KVCinemaDNGFileSequence> KVCinemaDNGFileSequence::sequenceWithImageData(const QList<QByteArray>& files,
                                                                                        QString* error)
{
    std::shared_ptr<KVCinemaDNGFileSequence> sequence(new KVCinemaDNGFileSequence);
    sequence->fImageData = files;
    return opened(sequence, KVCinemaDNGContext::createWithImageData(files, error));
}

// Takes no lock, and must not: writeRawImageDataForIndex() calls it while holding the mutex, which
// is not recursive.
int KVCinemaDNGFileSequence::frameCount() const
{
    return int(fFilenames.isEmpty() ? fImageData.size() : fFilenames.size());
}

// This is the size from the image tags. Frame buffers are sized by inputCols() × inputRows()
// instead, which can be smaller, so do not use this one to allocate them.
QSizeF KVCinemaDNGFileSequence::rawImageSize()
{
    const QVariantMap& tags = metadata();
    return QSizeF(tags.value(QStringLiteral("imageWidth")).toFloat(), tags.value(QStringLiteral("imageHeight")).toFloat());
}

int KVCinemaDNGFileSequence::inputRows() const
{
    return fContext->dngTags()->inputRows;
}

int KVCinemaDNGFileSequence::inputCols() const
{
    return fContext->dngTags()->inputCols;
}

// The buffer must hold inputCols() × inputRows() floats. The lock is held for the whole conversion
// because the target pointer is a field of the shared converter; two calls at once would write
// into each other's buffer. A success does not clear an older error text, so read lastError() only
// after a false return.
bool KVCinemaDNGFileSequence::writeRawImageDataForIndex(int index, float* buffer)
{
    std::lock_guard<std::mutex> lock(fMutex);
    cd_ClipConverter& converter = *fContext->converter();
    converter.rawImage = buffer;
    int32_t status = 0;
    try {
        // Thrown so that a bad index takes the same logging and cleanup path as a refusal by a
        // stage. With 24 frames, 0 to 23 are accepted.
        if (index < 0 || index >= frameCount()) {
            throw "cd_imageLoader - imageNumber is not in a legal range";
        }
        status = fImageData.isEmpty() ? converter.convertImage(index) : converter.convertImageFromImageDataWithIndex(index);
    } catch (const char* text) {
        converter.rawImage = nullptr;
        fLastError = kvLogCinemaDNGException("KVCinemaDNGFileSequence", "writeRawImageDataForIndex:intoBuffer:", text);
        return false;
    }
    // The converter must not keep the caller's buffer after the call, so the pointer is cleared
    // here as well as in the handler.
    converter.rawImage = nullptr;
    if (status != 0) {
        fLastError = QStringLiteral("ERROR: %1").arg(status);
        kvLogCinemaDNGException("KVCinemaDNGFileSequence",
                                "writeRawImageDataForIndex:intoBuffer:", fLastError.toUtf8().constData());
        return false;
    }
    return true;
}

// Leaves the locking to writeRawImageDataForIndex(); taking the mutex here too would deadlock.
std::optional<std::vector<float>> KVCinemaDNGFileSequence::rawImageDataForIndex(int index)
{
    std::vector<float> frame(size_t(inputRows()) * size_t(inputCols()));
    if (!writeRawImageDataForIndex(index, frame.data())) {
        return std::nullopt;
    }
    return frame;
}

QString KVCinemaDNGFileSequence::lastError() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    return fLastError;
}

double KVCinemaDNGFileSequence::blackLevel() const
{
    std::lock_guard<std::mutex> lock(fMutex);
    return fContext->blackLevel();
}

// Locked because it configures the converter that frame reads use. The metadata is marked stale
// even after a refusal, which costs one rebuild and nothing else.
bool KVCinemaDNGFileSequence::setBlackLevel(double value)
{
    std::lock_guard<std::mutex> lock(fMutex);
    QString error;
    const bool changed = fContext->setBlackLevel(value, &error);
    if (!changed) {
        fLastError = error;
    }
    fMetaDataChanged = true;
    return changed;
}

// Returns a reference into the cache. A rebuild after setBlackLevel() destroys the old map, so a
// caller that keeps values across such a change must copy them.
const QVariantMap& KVCinemaDNGFileSequence::metadata()
{
    std::lock_guard<std::mutex> lock(fMutex);
    if (fMetaDataDict && !fMetaDataChanged) {
        return *fMetaDataDict;
    }
    fMetaDataChanged = false;
    fMetaDataDict.emplace();
    QVariantMap& d = *fMetaDataDict;
    const cd_DNGTags& t = *fContext->dngTags();
    namespace C = KVDataTypeConverter;

    // Both the neutral and the derived white point must have three values; otherwise the two
    // as-shot entries are left out, and readers must expect them to be absent.
    if (t.asShotNeutral.size() == 3 && t.CameraXYZWhitePoint.size() == 3) {
        const matrixOps::floatArray xy = matrixOps::XYZToxy(t.CameraXYZWhitePoint);
        KRColorTemperature temperature(KRXYCoordinateMake(double(xy[0]), double(xy[1])));
        // Rounds to the nearest 50 K: 5523 / 50 = 110.46 becomes 110, giving 5500, while 5530
        // gives 5550. The tint is stored unrounded.
        d.insert(QStringLiteral("asShotWhiteBalance"), std::round(temperature.temperature() / 50.0) * 50.0);
        d.insert(QStringLiteral("asShotCCShift"), temperature.tint());
    }

    auto put = [&d](const char* call, auto value) {
        d.insert(C::parameterNameFromCall(QString::fromLatin1(call)), QVariant::fromValue(value));
    };
// The field name itself becomes text, from which the key is derived. Renaming a field in the tag
// record thus renames its metadata key and breaks lookups by string, such as imageWidth in
// rawImageSize() or CFAPattern in the auto detection.
#define KV_TAG(field) "dngTags->" #field
    put(KV_TAG(imageDescription), utf8OrEmpty(t.imageDescription));
    put(KV_TAG(make), utf8OrEmpty(t.make));
    put(KV_TAG(model), utf8OrEmpty(t.model));
    // The casts on numeric tags fix the integer type stored in the QVariant, whatever type the
    // field has.
    put(KV_TAG(orientation), quint32(t.orientation));
    put(KV_TAG(software), utf8OrEmpty(t.software));
    put(KV_TAG(dateTime), utf8OrEmpty(t.dateTime));
    put(KV_TAG(artist), utf8OrEmpty(t.artist));
    put(KV_TAG(copyright), utf8OrEmpty(t.copyright));
    put(KV_TAG(exposureTime), C::rationalArrayFromVector(t.exposureTime));
    put(KV_TAG(FNumber), C::rationalArrayFromVector(t.FNumber));
    put(KV_TAG(timeZoneOffset), C::signedShortArrayFromVector(t.timeZoneOffset));
    put(KV_TAG(dateTimeOriginal), utf8OrEmpty(t.dateTimeOriginal));
    put(KV_TAG(shutterSpeedValue), C::signedRationalArrayFromVector(t.shutterSpeedValue));
    put(KV_TAG(apertureValue), C::rationalArrayFromVector(t.apertureValue));
    put(KV_TAG(lightSource), quint16(t.lightSource));
    put(KV_TAG(focalLength), C::rationalArrayFromVector(t.focalLength));
    put(KV_TAG(imageNumber), quint32(t.imageNumber));
    put(KV_TAG(userComment), utf8OrEmpty(t.userComment));
    put(KV_TAG(byteOrder), quint16(t.byteOrder));
    put(KV_TAG(bitsPerSample), quint16(t.bitsPerSample));
    put(KV_TAG(compression), quint16(t.compression));
    put(KV_TAG(fillOrder), quint16(t.fillOrder));
    put(KV_TAG(photometric), quint16(t.photometric));
    put(KV_TAG(planarConfig), quint16(t.planarConfig));
    put(KV_TAG(samplesPerPixel), quint16(t.samplesPerPixel));
    put(KV_TAG(newSubFileType), quint32(t.newSubFileType));
    put(KV_TAG(imageWidth), quint32(t.imageWidth));
    put(KV_TAG(imageHeight), quint32(t.imageHeight));
    put(KV_TAG(rowsPerStrip), quint32(t.rowsPerStrip));
    put(KV_TAG(tileLength), quint32(t.tileLength));
    put(KV_TAG(tileWidth), quint32(t.tileWidth));
    put(KV_TAG(stripByteCounts), C::longArrayFromVector(t.stripByteCounts));
    put(KV_TAG(stripOffsets), C::longArrayFromVector(t.stripOffsets));
    put(KV_TAG(subIFDs), C::longArrayFromVector(t.subIFDs));
    put(KV_TAG(CFAPattern), C::byteArrayFromVector(t.CFAPattern));
    put(KV_TAG(CFARepeatPatternDim), C::shortArrayFromVector(t.CFARepeatPatternDim));
    put(KV_TAG(calibrationIlluminant1), quint16(t.calibrationIlluminant1));
    put(KV_TAG(calibrationIlluminant2), quint16(t.calibrationIlluminant2));
    put(KV_TAG(CFALayout), quint16(t.CFALayout));
    put(KV_TAG(bayerGreenSplit), quint32(t.bayerGreenSplit));
    put(KV_TAG(dngVersion), C::byteArrayFromVector(t.dngVersion));
    put(KV_TAG(dngBackVersion), C::byteArrayFromVector(t.dngBackVersion));
    put(KV_TAG(CFAPlaneColor), C::byteArrayFromVector(t.CFAPlaneColor));
    put(KV_TAG(blackLevelRepeatDim), C::shortArrayFromVector(t.blackLevelRepeatDim));
    put(KV_TAG(linearizationTable), C::shortArrayFromVector(t.linearizationTable));
    put(KV_TAG(activeArea), C::longArrayFromVector(t.activeArea));
    put(KV_TAG(whiteLevel), C::longArrayFromVector(t.whiteLevel));
    KUTypedValues::setNSPoint(d, C::pointFromVector(t.defaultCropOrigin),
                              C::parameterNameFromCall(QStringLiteral(KV_TAG(defaultCropOrigin))));
    KUTypedValues::setNSSize(d, C::sizeFromVector(t.defaultCropSize),
                             C::parameterNameFromCall(QStringLiteral(KV_TAG(defaultCropSize))));
    // This entry follows setBlackLevel(), which is why the cache has a stale flag at all.
    put(KV_TAG(blackLevel), C::floatArrayFromVector(t.blackLevel));
    put(KV_TAG(blackLevelH), C::floatArrayFromVector(t.blackLevelH));
    put(KV_TAG(blackLevelV), C::floatArrayFromVector(t.blackLevelV));
    put(KV_TAG(asShotNeutral), C::floatArrayFromVector(t.asShotNeutral));
    put(KV_TAG(cameraCalibration1), C::floatArrayFromVector(t.cameraCalibration1));
    put(KV_TAG(cameraCalibration2), C::floatArrayFromVector(t.cameraCalibration2));
    put(KV_TAG(xyz2rgbMatrix1), C::floatArrayFromVector(t.xyz2rgbMatrix1));
    put(KV_TAG(xyz2rgbMatrix2), C::floatArrayFromVector(t.xyz2rgbMatrix2));
    put(KV_TAG(lensInfo), C::rationalArrayFromVector(t.lensInfo));
    put(KV_TAG(cameraModel), utf8OrEmpty(t.cameraModel));
    put(KV_TAG(cameraNumber), utf8OrEmpty(t.cameraNumber));
    put(KV_TAG(localizedCameraModel), utf8OrEmpty(t.localizedCameraModel));
    put(KV_TAG(timeCodes), C::byteArrayFromVector(t.timeCodes));
    put(KV_TAG(frameRate), C::stringFromSignedRational(t.frameRate));
    put(KV_TAG(tStop), C::floatArrayFromVector(t.tStop));
#undef KV_TAG
    return d;
}

// Spreads the mosaic over RGBA without interpolating: each sample lands in one colour channel, the
// other two stay 0 and alpha is 1. The layout is fixed as green, red over blue, green. Samples
// 0.1, 0.2 over 0.3, 0.4 become (0, 0.1, 0, 1), (0.2, 0, 0, 1) over (0, 0, 0.3, 1), (0, 0.4, 0,
// 1). The input must hold width × height floats.
std::vector<float> KVCinemaDNGFileSequence::rgbBufferFromRawBuffer(const float* raw, QSizeF size)
{
    const int w = int(float(size.width()));
    const int h = int(float(size.height()));
    // Factors are widened before multiplying so that large frames do not overflow int. A negative
    // side gives an empty result, and the loops do not run.
    std::vector<float> rgba(size_t(std::max(w, 0)) * size_t(std::max(h, 0)) * 4, 0.0f);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float sample = raw[size_t(y) * size_t(w) + size_t(x)];
            float* pixel = rgba.data() + (size_t(y) * size_t(w) + size_t(x)) * 4;
            const int channel = (y % 2 == 0) ? (x % 2 == 0 ? 1 : 0) : (x % 2 == 0 ? 2 : 1);
            pixel[channel] = sample;
            pixel[3] = 1.0f;
        }
    }
    return rgba;
}

std::shared_ptr<KVImageProcessingInfo> KVCinemaDNGFileSequence::imageProcessingInfoWithCustomWhiteBalance(float kelvin)
{
    using namespace matrixOps;
    // A negative temperature selects the 5000 K default; 0 is passed on unchanged.
    if (kelvin < 0) {
        kelvin = 5000.0f;
    }
    try {
        cd_DNGTags& tags = *fContext->dngTags();
        MetaWriteClip record;
        determineNetColorMatrixNonEXRWithCustomWB(tags, record, false, kelvin);
        const floatArray N = record.colorMatrixFromSourceRGBToOutputRGB;
        // Solves for the camera RGB that the matrix sends to output white (1, 1, 1), then scales
        // it so the largest channel is 1. For a diagonal matrix of 1, 0.5 and 0.8 the inverse
        // gives (1, 2, 1.25), which becomes (0.5, 1, 0.625).
        floatArray m = multiplyMatrix(invertMatrix(N), floatArray{1.0f, 1.0f, 1.0f}, 3);
        m /= m.max();
        auto info = std::make_shared<KVImageProcessingInfo>();
        info->setCamToOutRGBMatrix(KVDataTypeConverter::floatArrayFromValarray(N));
        info->setCamToXYZMatrix(KVDataTypeConverter::floatArrayFromValarray(tags.CameraToXYZMtx));
        info->setCameraMaxValuesRGB(KVDataTypeConverter::floatArrayFromValarray(m));
        return info;
    } catch (const char* text) {
        kvLogCinemaDNGException("KVCinemaDNGFileSequence", "imageProcessingInfoWithCustomWhiteBalance:", text);
        return nullptr;
    }
}

// Works from the given matrix and temperature alone, without the clip's tags. The pointer must
// give nine floats, and unlike the method above a negative temperature gets no default.
std::shared_ptr<KVImageProcessingInfo>
KVCinemaDNGFileSequence::cameraToOutputRGBMatrixWithCustomWhiteBalance(float kelvin, const float* xyzToCamera)
{
    using namespace matrixOps;
    try {
        const floatArray P = matrixAppleGenericRGBToXYZ();
        const floatArray W = ColorTemperatureToXYZ(kelvin);
        const floatArray X(xyzToCamera, 9);
        const floatArray C = invertMatrix(X);
        const floatArray ones = {1.0f, 1.0f, 1.0f};
        // P times (1, 1, 1) is the XYZ of output white, so this matrix adapts the white at the
        // given temperature to the white of the output space.
        const floatArray A = matrixChromaticAdaptation(W, multiplyMatrix(P, ones, 3));
        // Read from right to left: camera to XYZ by C, white adaptation by A, then XYZ to output
        // RGB by the inverse of P. Changing the order changes the result.
        floatArray N = multiplyMatrix(multiplyMatrix(invertMatrix(P), A, 3), C, 3);
        // Multiplying by ones gives the row sums. Dividing by the largest keeps camera (1, 1, 1)
        // from exceeding 1 in a channel: sums of 1.6, 2 and 1.2 become 0.8, 1 and 0.6.
        N /= multiplyMatrix(N, ones, 3).max();
        // The camera's response to the chosen white, scaled to a largest channel of 1: (0.6, 1.2,
        // 0.9) becomes (0.5, 1, 0.75).
        floatArray c = multiplyMatrix(X, W, 3);
        c /= c.max();
        auto info = std::make_shared<KVImageProcessingInfo>();
        info->setCamToOutRGBMatrix(KVDataTypeConverter::floatArrayFromValarray(N));
        info->setCamToXYZMatrix(KVDataTypeConverter::floatArrayFromValarray(C));
        info->setCameraMaxValuesRGB(KVDataTypeConverter::floatArrayFromValarray(c));
        return info;
    } catch (const char* text) {
        kvLogCinemaDNGException("KVCinemaDNGFileSequence",
                                "cameraToOutputRGBMatrixWithCustomWhiteBalance:andXYZtoCamMatrix:", text);
        return nullptr;
    }
}
