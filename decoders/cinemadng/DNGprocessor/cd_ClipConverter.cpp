/*
 * Takes a frame of a clip from the loader to linear floats: convertImage loads it, convertLoaded
 * finds its rows, and convertImageObjectAsync has linearizeInBands fill the raw buffer. configure
 * must come first. It sets rawImage to null, so the caller assigns a buffer of inputRows ×
 * inputCols floats between configure and the first conversion. Invalid settings and null pointers
 * are thrown as constant texts, other failures come back as a nonzero status. The debayer and
 * writer stages take no part in this path.
 */
#include "decoders/cinemadng/DNGprocessor/cd_ClipConverter.h"

#include "decoders/cinemadng/DNGprocessor/DynamicMetadata.h"
#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_ScanLineAccess.h"
#include "decoders/cinemadng/DNGprocessor/cd_imageLoader.h"
#include "decoders/cinemadng/DNGprocessor/cd_locateRows.h"

#include <algorithm>
#include <sched.h>
#include <thread>

cd_ClipConverter::cd_ClipConverter() : conversionHandle(allocateConversionHandle()) {}

// The object owns its handle, so a copy would delete the same handle twice; copying is disabled in
// the class.
cd_ClipConverter::~cd_ClipConverter()
{
    releaseConversionHandle(conversionHandle);
}

int32_t cd_ClipConverter::configure(MetaConvertClip& meta, cd_DNGTags& tags, bool verboseFlag)
{
    status = 0;
    loader = meta.loader;
    locateRows = meta.locateRows;
    linearizer = meta.linearizer;
    benchmarkRuns = meta.benchmarkRuns;
    verbose = verboseFlag;
    frameCount = meta.frameCount;
    // The clip's length limits the threads: 25 frames allow 25 / 10 + 1 = 3, so a request for 8
    // becomes 3. The reduced number goes back into meta for the caller.
    threadCount = std::min(meta.threadCount, frameCount / 10 + 1);
    meta.threadCount = threadCount;
    inputRows = tags.inputRows;
    inputCols = tags.inputCols;
    outputRows = tags.outputRows;
    outputCols = tags.outputCols;
    // The fields above are already overwritten when one of these checks throws, so after a refusal
    // the object needs a successful configure before further use.
    if (frameCount < 1) {
        throw "cd_ClipConverter - clip duration may not be < 0";
    }
    if (inputRows < 1) {
        throw "cd_ClipConverter - input rows invalid";
    }
    if (inputCols < 1) {
        throw "cd_ClipConverter - input cols invalid";
    }
    if (outputRows < 1) {
        throw "cd_ClipConverter - output rows invalid";
    }
    if (outputCols < 1) {
        throw "cd_ClipConverter - output cols invalid";
    }
    if (threadCount < 0 || threadCount > frameCount) {
        throw "cd_ClipConverter - number of threads invalid";
    }
    // Formed in 64 bits, because 100000 × 100000 would overflow 32 bits and could slip past the
    // limit.
    const int64_t pixels = int64_t(inputRows) * int64_t(inputCols);
    if (pixels < 1 || pixels >= 50000000) {
        throw "cd_ClipConverter - number of raw pixels invalid";
    }
    rawPixels = int32_t(pixels);
    // Three values per output pixel; the limit admits up to 33333 columns, which is 99999 values.
    const int64_t rgb = int64_t(outputCols) * 3;
    if (rgb < 1 || rgb >= 100000) {
        throw "cd_ClipConverter - number of RGB pixels invalid";
    }
    rgbValuesPerRow = int32_t(rgb);
    rawImage = nullptr;

    linearParameters.bitsPerSample = tags.bitsPerSample;
    linearParameters.activeAreaTop = tags.activeAreaTop;
    linearParameters.activeAreaLeft = tags.activeAreaLeft;
    linearParameters.inputRows = tags.inputRows;
    linearParameters.inputCols = tags.inputCols;
    // The stage is configured without a buffer; convertImageObjectAsync hands it the pointer
    // before rows are read.
    linearParameters.rawImage = nullptr;
    linearParameters.linearizationTable = tags.linearizationTable;
    linearParameters.blackLevelRepeatDim = tags.blackLevelRepeatDim;
    linearParameters.blackLevel = tags.blackLevel;
    linearParameters.blackLevelH = tags.blackLevelH;
    linearParameters.blackLevelV = tags.blackLevelV;
    linearParameters.whiteLevel = tags.whiteLevel;
    linearParameters.byteOrder = tags.byteOrder;
    status = linearizer->configure(linearParameters);
    return status;
}

int32_t cd_ClipConverter::convertLoaded(int32_t frame)
{
    DynamicMetadata metadata;
    cd_ScanLineAccess rows;
    status = locateRows->locateRows(loader->currentImage, loader->currentImageSize, rows, metadata);
    if (status != 0) {
        return status;
    }
    metadata.imageNumber = uint32_t(frame);
    // A count of 0 still converts the frame once; a count of 5 linearises the same located rows
    // five times into the same buffer.
    const int32_t runs = benchmarkRuns == 0 ? 1 : benchmarkRuns;
    for (int32_t run = 0; run < runs; ++run) {
        status = convertImageObjectAsync(conversionHandle, frame, rows);
        if (status != 0) {
            return status;
        }
        status = finishConversion(conversionHandle);
        if (status != 0) {
            return status;
        }
    }
    return status;
}

int32_t cd_ClipConverter::convertImage(int32_t frame)
{
    status = loader->getImageObject(frame);
    if (status != 0) {
        return status;
    }
    return convertLoaded(frame);
}

int32_t cd_ClipConverter::convertImageFromImageDataWithIndex(int32_t frame)
{
    loader->getImageObjectFromDataBuffersWithIndex(frame);
    return convertLoaded(frame);
}

int32_t cd_ClipConverter::convertImageObjectAsync(void* handle, int32_t frame, cd_ScanLineAccess& rows)
{
    auto* h = static_cast<cd_conversionHandle*>(handle);
    if (!h) {
        throw "cd_ClipConverter - conversion handle may not be null";
    }
    *h = cd_conversionHandle{frame, -1, false, 0};
    // The handle was reset to pending above, so after this refusal isConversionComplete returns
    // false with status -1.
    if (!rawImage) {
        throw "cd_ClipConverter - the raw image pixel pointer may not be null";
    }
    // The pointer must be in the shared stage before the bands start, because their stages are
    // copies of it.
    linearizer->rawImage = rawImage;
    const int32_t result = linearizeInBands(rows);
    h->status = result;
    h->done = true;
    return result;
}

int32_t cd_ClipConverter::finishConversion(void* handle)
{
    auto* h = static_cast<cd_conversionHandle*>(handle);
    if (!h) {
        throw "cd_ClipConverter - conversion handle may not be null";
    }
    // Conversions run to completion before they return: the handle is always done here.
    return h->status;
}

bool cd_ClipConverter::isConversionComplete(void* handle, int32_t* statusOut)
{
    auto* h = static_cast<cd_conversionHandle*>(handle);
    if (!h) {
        throw "cd_ClipConverter - the conversion handle may not be null";
    }
    if (statusOut) {
        *statusOut = h->status;
    }
    return h->done;
}

int32_t cd_ClipConverter::linearizeInBands(cd_ScanLineAccess& rows)
{
    // Determined at the first call and kept for the life of the process, so a later change of the
    // affinity mask has no effect. If the mask cannot be read, one processor is assumed.
    static const int32_t processors = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        const int allowed = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
        return std::clamp(allowed, 1, 16);
    }();
    // With 8 processors, 1080 rows give min(8, 16) = 8 bands, 200 rows give 3, and fewer than 128
    // rows give one.
    const int32_t bands = std::min(processors, std::max(1, inputRows / 64));
    // A single band works on the shared stage directly, so there are no statistics to merge.
    if (bands <= 1) {
        int32_t result = 0;
        for (int32_t r = 0; r < inputRows && result == 0; ++r) {
            result = linearizer->getRow(rows, r);
        }
        return result;
    }
    // Each band has its own copy of the stage and of the row table (both keep statistics); the
    // copies read the configured constants of the shared stage, which nothing changes meanwhile.
    std::vector<cd_getLinearRaw> stages(size_t(bands), *linearizer);
    std::vector<cd_ScanLineAccess> access(size_t(bands), rows);
    std::vector<int32_t> results(size_t(bands), 0);
    std::vector<const char*> refusals(size_t(bands), nullptr);
    auto work = [&](int32_t band) {
        // A band ends where the next begins, so no row is missed or done twice: 1080 rows in 8
        // bands split at 135, 270 and so on up to 1080.
        const int32_t first = int32_t(int64_t(inputRows) * band / bands);
        const int32_t end = int32_t(int64_t(inputRows) * (band + 1) / bands);
        // An exception leaving a thread's function would end the process, so a thrown text is kept
        // and thrown again on the calling thread after the joins.
        try {
            for (int32_t r = first; r < end && results[size_t(band)] == 0; ++r) {
                results[size_t(band)] = stages[size_t(band)].getRow(access[size_t(band)], r);
            }
        } catch (const char* text) {
            refusals[size_t(band)] = text;
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(size_t(bands - 1));
    for (int32_t band = 1; band < bands; ++band) {
        threads.emplace_back(work, band);
    }
    work(0);
    for (std::thread& thread : threads) {
        thread.join();
    }
    // The copies began with the shared stage's counters, so just their growth is added: from 100
    // bytes, two bands ending at 150 and 130 give 100 + 50 + 30 = 180. Times are summed over the
    // bands and can exceed the elapsed time.
    const IOstats before = linearizer->ioStats;
    for (const cd_getLinearRaw& stage : stages) {
        linearizer->ioStats.bytesProcessed += stage.ioStats.bytesProcessed - before.bytesProcessed;
        linearizer->ioStats.timeOpen += stage.ioStats.timeOpen - before.timeOpen;
        linearizer->ioStats.timeDataProcessing += stage.ioStats.timeDataProcessing - before.timeDataProcessing;
    }
    // A thrown text takes precedence over a status; if several bands failed, the lowest one's
    // result is passed on.
    for (const char* refusal : refusals) {
        if (refusal) {
            throw refusal;
        }
    }
    for (int32_t result : results) {
        if (result != 0) {
            return result;
        }
    }
    return 0;
}
