/*
 * Turns one CinemaDNG file into a suggested exposure factor and colour temperature. The file
 * operation opens the clip, gets a colour matrix for 5000 K, maps the CFA tags to a bayer code,
 * reads frame 0 as floats and debayers it. The debayered image and the matrix go to the detection
 * operation, which converts the image and measures white balance, then exposure, on the same
 * converted pixels. A step that fails ends the run with its error.
 */
#include "decoders/cinemadng/sequence/KRCinemaDNGAutoDetection.h"

#include "decoders/cinemadng/sequence/KVCinemaDNGContext.h"
#include "decoders/cinemadng/sequence/KVCinemaDNGFileSequence.h"
#include "decoders/cinemadng/sequence/KVImageProcessingInfo.h"
#include "extensions/foundation/KUErrorInitializers.h"
#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"

#include <QFileInfo>

#include <cstdlib>
#include <memory>
#include <vector>

KP_REGISTER_CLASS(KR_CinemaDNGAutoDetectionOperation, KPObject);
KP_REGISTER_CLASS(KRCinemaDNGAutoDetectionFromFileOperation, KUOperation);

namespace {

const QString detectionLogModule = QStringLiteral("KorvaneCinemaDNGDecoder");
using KUErrorInitializers::errorWithDomain;

const QString decodeDomain = QStringLiteral("DNGDecode");

void logError(const QString& text)
{
    KULogger::logMessage(text, 0, QStringLiteral("error"), detectionLogModule);
}

// The record and its buffer are separate C allocations, so both need free() and not delete. The
// buffer goes first because its pointer is read from the record.
void releaseImage(KR_CinemaDNGDebayeringImage* image)
{
    if (image) {
        std::free(image->imageBuffer);
        std::free(image);
    }
}

} // namespace

// Joins the pattern values into a text and uses its position in the list as the code: 1,0,2,1
// gives 0 and 2,1,1,0 gives 3. The order of the list is therefore part of the result, and moving
// an entry changes the code handed to the debayer step.
std::optional<int> kvBayerPatternCode(const QVariantList& pattern, const QVariantList& repeatDim, QString* error)
{
    // A missing repeat size counts as 2 × 2; another size, such as 6 × 6, is refused whatever the
    // pattern values are.
    const bool twoByTwo =
        repeatDim.isEmpty() || (repeatDim.size() == 2 && repeatDim[0].toInt() == 2 && repeatDim[1].toInt() == 2);
    QStringList joined;
    for (const QVariant& v : pattern) {
        joined << QString::number(v.toInt());
    }
    const QString key = joined.join(QLatin1Char(','));
    static const QStringList codes = {QStringLiteral("1,0,2,1"), QStringLiteral("0,1,1,2"), QStringLiteral("1,2,0,1"),
                                      QStringLiteral("2,1,1,0")};
    const qsizetype code = twoByTwo ? codes.indexOf(key) : -1;
    if (code < 0) {
        if (error) {
            *error = QStringLiteral("KVCinemaDNG - unsupported CFA pattern");
        }
        return std::nullopt;
    }
    return int(code);
}

KR_CinemaDNGAutoDetectionOperation::KR_CinemaDNGAutoDetectionOperation(const KR_CinemaDNGDebayeringImage& image,
                                                                       float userWhiteColorTemp,
                                                                       std::optional<QVariantList> colorConvMatrix)
    : fInput(image), fInputUserWB(userWhiteColorTemp), fMatrix(std::move(colorConvMatrix))
{
}

// Clears the flag first, so a run that stops early cannot leave an older result marked as
// available. The two result values are written only after both measurements succeed; after a
// failure they may still hold older numbers, so check the flag before reading them.
void KR_CinemaDNGAutoDetectionOperation::detect()
{
    fResultAvailable = false;
    fLastError.clear();
    // This exit leaves the error text empty; the file operation then reports its own general text.
    if (!fInput.imageBuffer) {
        return;
    }
    KR_CinemaDNGDebayeringImage* converted =
        KR_CinemaDNGColorConvUtil::applyColorConvMatrix(fMatrix ? &*fMatrix : nullptr, &fInput);
    if (!converted) {
        fLastError = QStringLiteral("the colour conversion gave no image");
        return;
    }
    // A converted image made afresh belongs to this call; the input record stays the caller's.
    std::unique_ptr<KR_CinemaDNGDebayeringImage, void (*)(KR_CinemaDNGDebayeringImage*)> owned(
        converted == &fInput ? nullptr : converted, releaseImage);
    KPError error;
    float kelvin = 0;
    try {
        kelvin = fWB.computeAutoWBForInputImage(converted, &error);
    } catch (const char* text) {
        fLastError = kvLogCinemaDNGException(className().toUtf8().constData(), "detect", text);
        return;
    }
    if (error) {
        fLastError = error.localizedDescription();
        logError(QStringLiteral("\n\nERROR in AutoWB iterative component: %1").arg(fLastError));
        return;
    }
    // A set error has already returned above, so the same variable can serve this second
    // measurement.
    const float factor = fExposure.computeAutoExposureFactorForImage(converted, &error);
    if (error) {
        fLastError = error.localizedDescription();
        logError(QStringLiteral("\n\nERROR in Auto exposure gray world component: %1").arg(fLastError));
        return;
    }
    fWBResult = kelvin;
    fExposureResult = factor;
    fResultAvailable = true;
}

KRCinemaDNGAutoDetectionFromFileOperation::KRCinemaDNGAutoDetectionFromFileOperation(const QString& filePath)
    : fFilePath(filePath)
{
}

QString KRCinemaDNGAutoDetectionFromFileOperation::filePath() const
{
    std::lock_guard<std::mutex> lock(fPathMutex);
    return fFilePath;
}

void KRCinemaDNGAutoDetectionFromFileOperation::setFilePath(const QString& path)
{
    std::lock_guard<std::mutex> lock(fPathMutex);
    fFilePath = path;
}

// Reports code 1 for a missing file, 2 when detection gives no result, and 3 for refusals in
// between. An error set by the debayer step is passed on as it is.
void KRCinemaDNGAutoDetectionFromFileOperation::main()
{
    // One locked copy serves the whole run, so a setFilePath() from another thread cannot change
    // the path between the check and the opening.
    const QString path = filePath();
    if (!QFileInfo(path).isFile()) {
        fail(errorWithDomain(decodeDomain, 1, QStringLiteral("file does not exist at path: %1").arg(path)));
        return;
    }
    // A file that is no CinemaDNG sequence fails here with the sequence's text: no later step
    // runs on an empty frame.
    QString openError;
    std::shared_ptr<KVCinemaDNGFileSequence> sequence = KVCinemaDNGFileSequence::sequenceWithFilenames({path}, &openError);
    if (!sequence) {
        fail(errorWithDomain(decodeDomain, 3, openError));
        return;
    }
    std::shared_ptr<KVImageProcessingInfo> info = sequence->imageProcessingInfoWithCustomWhiteBalance(5000.0f);
    if (!info) {
        fail(errorWithDomain(decodeDomain, 3, QStringLiteral("KVCinemaDNG - no colour matrix for this clip")));
        return;
    }
    const QVariantMap& metadata = sequence->metadata();
    QString patternError;
    const std::optional<int> code =
        kvBayerPatternCode(metadata.value(QStringLiteral("CFAPattern")).toList(),
                           metadata.value(QStringLiteral("CFARepeatPatternDim")).toList(), &patternError);
    if (!code) {
        fail(errorWithDomain(decodeDomain, 3, patternError));
        return;
    }
    // The frame covers the active area: its size is inputCols × inputRows, not the image's.
    const int width = sequence->inputCols();
    const int height = sequence->inputRows();
    // Negative sizes are clamped before the cast, because size_t(-1) would ask for a huge buffer.
    // A zero side gives an empty vector, which is refused before the frame is read.
    std::vector<float> raw(size_t(std::max(0, width)) * size_t(std::max(0, height)));
    if (raw.empty() || !sequence->writeRawImageDataForIndex(0, raw.data())) {
        fail(errorWithDomain(decodeDomain, 3, sequence->lastError()));
        return;
    }
    KR_CinemaDNGDebayeringImage record{width, height, 1, 32, *code, 0, raw.data()};
    KR_CinemaDNGDebayeringVCD vcd;
    KPError error;
    std::unique_ptr<KR_CinemaDNGDebayeringImage, void (*)(KR_CinemaDNGDebayeringImage*)> debayered(
        vcd.debayerInputImage(&record, &error), releaseImage);
    if (!debayered) {
        fail(error ? error : errorWithDomain(decodeDomain, 3, QStringLiteral("KVCinemaDNG - the frame cannot be debayered")));
        return;
    }
    // Swapping with an empty vector gives the memory back, which clear() would not do; a 4096 ×
    // 2160 frame takes about 35 MB. The input record still points at the old buffer and must not
    // be used from here on.
    std::vector<float>().swap(raw);
    // Detection holds the image record but not its own copy of the pixels, so the debayered image
    // must outlive it. The order of declaration ensures that.
    KR_CinemaDNGAutoDetectionOperation detection(*debayered, 5000.0f, info->camToOutRGBMatrix());
    detection.detect();
    if (!detection.isResultAvailable()) {
        // The measurement's own reason (say, no usable sample) where it has one.
        const QString reason =
            detection.lastError().isEmpty() ? QStringLiteral("No Auto Detection Result available") : detection.lastError();
        fail(errorWithDomain(decodeDomain, 2, reason));
        return;
    }
    fExposure = detection.autoExposureFactor();
    fWhiteBalance = detection.autoWhiteBalanceColorTemp();
}
