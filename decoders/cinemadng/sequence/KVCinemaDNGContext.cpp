/*
 * Builds and owns the chain of stages that decodes a CinemaDNG sequence, from files on disk or in
 * memory. Both factories follow the same path: read the first frame's tags, bind the stages into
 * the conversion record, give the loader its input, then check the compression and configure the
 * row locator and converter. The tag record is the shared source for that configuration, so it
 * must be filled first, and a changed black level is written there before the converter is
 * configured again. Stages refuse by throwing a C string, which is logged and turned into an error
 * text.
 */
#include "decoders/cinemadng/sequence/KVCinemaDNGContext.h"

#include "decoders/cinemadng/DNGprocessor/cd_ClipConverter.h"
#include "decoders/cinemadng/DNGprocessor/cd_CommandLineOptions.h"
#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_getDNGParams.h"
#include "decoders/cinemadng/DNGprocessor/cd_getLinearRaw.h"
#include "decoders/cinemadng/DNGprocessor/cd_imageLoader.h"
#include "decoders/cinemadng/DNGprocessor/cd_locateRows.h"
#include "logging/KULogger.h"
#include "platform/core/KPClassRegistry.h"

#include <cmath>

namespace {

const QString logModule = QStringLiteral("KorvaneCinemaDNGDecoder");

void setError(QString* error, const QString& text)
{
    if (error) {
        *error = text;
    }
}

// The tag reader gave up on the first frame: logged, and the user's text in `error`.
void reportTagReadFailure(QString* error)
{
    const QString text = QStringLiteral("An error occured while reading the DNG tags.");
    KULogger::logMessage(QStringLiteral("\n### KorvaneCinemaDNGDecoder - ") + text, 0, QStringLiteral("error"), logModule);
    setError(error, text);
}

// The conversion record's stages and its frame count.
void bindStages(MetaConvertClip& record, cd_imageLoader* loader, cd_locateRows* locateRows, cd_getLinearRaw* linearizer,
                qsizetype frameCount)
{
    // These are plain pointers into the context, which keeps ownership; the record must not be
    // used after the context is gone.
    record.loader = loader;
    record.locateRows = locateRows;
    record.linearizer = linearizer;
    record.frameCount = int32_t(frameCount);
}

} // namespace

// Known by name; created only through its factories, never bare.
KP_REGISTER_ABSTRACT_CLASS(KVCinemaDNGContext, KPObject);

// The three-argument arg() fills the places in one pass, so a percent sign followed by a digit
// inside the text is not replaced in turn. The caller gets the bare text back, without the class
// and selector prefix that goes to the log.
QString kvLogCinemaDNGException(const char* className, const char* selector, const char* text)
{
    const QString message = QStringLiteral("### %1::%2 ### an exception occured: \n\t%3")
                                .arg(QString::fromUtf8(className), QString::fromUtf8(selector), QString::fromUtf8(text));
    KULogger::logMessage(message, 0, QStringLiteral("error"), logModule);
    return QString::fromUtf8(text);
}

KVCinemaDNGContext::KVCinemaDNGContext()
    : fConverter(std::make_unique<cd_ClipConverter>()), fLoader(std::make_unique<cd_imageLoader>()),
      fLocateRows(std::make_unique<cd_locateRows>()), fLinearizer(std::make_unique<cd_getLinearRaw>()),
      fTags(std::make_unique<cd_DNGTags>()), fConParams(std::make_unique<MetaConvertClip>())
{
}

// Without the explicit resets the members would go in reverse order of declaration, the conversion
// record first. The in-memory files are released after this body, so their bytes outlast the
// loader.
KVCinemaDNGContext::~KVCinemaDNGContext()
{
    // The stages go in the order they were listed: converter, loader, locator, linearisation,
    // tag record, conversion record.
    fConverter.reset();
    fLoader.reset();
    fLocateRows.reset();
    fLinearizer.reset();
    fTags.reset();
    fConParams.reset();
}

// Needs a filled tag record and bound stages, so the factories call it last. Compression 1 is the
// TIFF value for uncompressed data; a clip with 7, for example, is refused before a stage is
// configured.
bool KVCinemaDNGContext::configureStages(const char* selector, QString* error)
{
    // Told once, at open, in the user's words: a compressed clip would fail every frame.
    if (fTags->compression != 1) {
        const QString text =
            QStringLiteral("This CinemaDNG uses compression %1, which is not supported").arg(fTags->compression);
        KULogger::logMessage(text, 0, QStringLiteral("error"), logModule);
        setError(error, text);
        return false;
    }
    try {
        fLocateRows->configure(*fTags);
        fConverter->configure(*fConParams, *fTags, false);
    } catch (const char* text) {
        setError(error, kvLogCinemaDNGException("KVCinemaDNGContext", selector, text));
        return false;
    }
    return true;
}

std::unique_ptr<KVCinemaDNGContext> KVCinemaDNGContext::createWithFilenames(const QStringList& paths, QString* error)
{
    const char* selector = "initWithFilenames:";
    std::unique_ptr<KVCinemaDNGContext> context(new KVCinemaDNGContext);
    if (paths.isEmpty()) {
        setError(error, kvLogCinemaDNGException("KVCinemaDNGContext", selector, "cd_imageLoader - no filenames provided"));
        return nullptr;
    }
    std::vector<std::string> fullPaths;
    for (const QString& path : paths) {
        fullPaths.push_back(path.toStdString());
    }
    cd_CommandLineOptions options;
    // The first path is copied here and the count is taken below, both before the list is moved
    // into the loader and left without its contents.
    options.LookFilename = fullPaths.front();
    try {
        cd_getDNGParams reader;
        if (reader.getParams(options, *context->fTags) != 0) {
            reportTagReadFailure(error);
            return nullptr;
        }
        MetaConvertClip& record = *context->fConParams;
        bindStages(record, context->fLoader.get(), context->fLocateRows.get(), context->fLinearizer.get(),
                   qsizetype(fullPaths.size()));
        record.threadCount = options.Threads;
        record.benchmarkRuns = options.BenchmarkRuns;
        context->fLoader->configureWithPaths(std::move(fullPaths));
    } catch (const char* text) {
        setError(error, kvLogCinemaDNGException("KVCinemaDNGContext", selector, text));
        return nullptr;
    }
    if (!context->configureStages(selector, error)) {
        return nullptr;
    }
    return context;
}

std::unique_ptr<KVCinemaDNGContext> KVCinemaDNGContext::createWithImageData(const QList<QByteArray>& files, QString* error)
{
    const char* selector = "initWithImageData:";
    std::unique_ptr<KVCinemaDNGContext> context(new KVCinemaDNGContext);
    if (files.isEmpty()) {
        setError(error, kvLogCinemaDNGException("KVCinemaDNGContext", selector, "cd_imageLoader - no image data provided"));
        return nullptr;
    }
    // QByteArray shares its data on copy, so keeping the list does not duplicate the files.
    context->fFiles = files;
    try {
        cd_getDNGParams reader;
        const QByteArray& first = context->fFiles.front();
        if (reader.getParamsForImageData(reinterpret_cast<const unsigned char*>(first.constData()), long(first.size()),
                                         *context->fTags) != 0) {
            reportTagReadFailure(error);
            return nullptr;
        }
        bindStages(*context->fConParams, context->fLoader.get(), context->fLocateRows.get(), context->fLinearizer.get(),
                   context->fFiles.size());
        std::vector<cd_dataBlock> blocks;
        for (const QByteArray& file : context->fFiles) {
            cd_dataBlock block;
            // Each block carries its own reference to the file's bytes, which keeps the pointer
            // below valid for as long as the block exists. The pointer is read through
            // constData(), since a non-const data() call could detach and copy the bytes.
            block.owner = std::make_shared<QByteArray>(file);
            block.bytes = static_cast<const QByteArray*>(block.owner.get())->constData();
            block.length = uint64_t(file.size());
            blocks.push_back(block);
        }
        context->fLoader->setImageBuffersForSequence(blocks);
    } catch (const char* text) {
        setError(error, kvLogCinemaDNGException("KVCinemaDNGContext", selector, text));
        return nullptr;
    }
    if (!context->configureStages(selector, error)) {
        return nullptr;
    }
    return context;
}

// With 12 bits the range is 4095, so a stored level of 256 reads as about 0.0625. A clip without
// black levels reads as 0.
double KVCinemaDNGContext::blackLevel() const
{
    if (!fTags || fTags->blackLevel.empty()) {
        return 0.0;
    }
    const float range = float(std::pow(2.0f, float(fTags->bitsPerSample))) - 1.0f;
    return double(fTags->blackLevel[0] / range);
}

// Truncation means a value may not read back unchanged: with 12 bits, 0.0625 × 4095 = 255.94 is
// stored as 255 and reads as about 0.0623. Further black level entries keep their values. A clip
// without black levels gives false and leaves the error text alone.
bool KVCinemaDNGContext::setBlackLevel(double value, QString* error)
{
    if (!fTags || fTags->blackLevel.empty()) {
        return false;
    }
    const float range = float(std::pow(2.0f, float(fTags->bitsPerSample))) - 1.0f;
    const float previous = fTags->blackLevel[0];
    fTags->blackLevel[0] = std::trunc(float(value) * range);
    try {
        fConverter->configure(*fConParams, *fTags, false);
    } catch (const char* text) {
        // The linearisation keeps the black level it had.
        fTags->blackLevel[0] = previous;
        // Configures again from the restored level, because the refused attempt may have left the
        // converter partly changed. A second refusal is dropped so that the caller gets the text
        // of the first.
        try {
            fConverter->configure(*fConParams, *fTags, false);
        } catch (const char*) {
        }
        setError(error, kvLogCinemaDNGException("KVCinemaDNGContext", "setBlackLevel:", text));
        return false;
    }
    return true;
}
