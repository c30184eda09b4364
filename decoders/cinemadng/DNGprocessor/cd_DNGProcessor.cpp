/*
 * Converts a folder of DNG files to one output image per selected frame. DNGProcessor picks the
 * frames, reads the look (size, crop, colour) from one file, checks the output names and starts
 * the workers. convertFrames then takes a frame through loading, row location, linearisation,
 * debayering and writing. The workers share a Clip, from whose counter they draw frame indices,
 * but have their own stages and buffers, so pixel data needs no lock. A failed frame is reported
 * and passed over, and the result is 0 only if all selected frames were written.
 */
#include "decoders/cinemadng/DNGprocessor/cd_DNGProcessor.h"
#include "decoders/cinemadng/DNGprocessor/DynamicMetadata.h"
#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"
#include "decoders/cinemadng/DNGprocessor/cd_Debayer.h"
#include "decoders/cinemadng/DNGprocessor/cd_ScanLineAccess.h"
#include "decoders/cinemadng/DNGprocessor/cd_directory.h"
#include "decoders/cinemadng/DNGprocessor/cd_fullColorMatrix.h"
#include "decoders/cinemadng/DNGprocessor/cd_getDNGParams.h"
#include "decoders/cinemadng/DNGprocessor/cd_getLinearRaw.h"
#include "decoders/cinemadng/DNGprocessor/cd_imageLoader.h"
#include "decoders/cinemadng/DNGprocessor/cd_locateRows.h"
#include "decoders/cinemadng/DNGprocessor/cd_timing.h"
#include "decoders/cinemadng/DNGprocessor/cd_writeOpenEXR.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <iostream>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Held for a whole message, so that lines from several workers do not mix.
std::mutex reportLock;

void reportError(const std::string& text)
{
    std::lock_guard<std::mutex> lock(reportLock);
    std::cerr << "ERROR: " << text << std::endl;
}

// stat follows symbolic links, so a link to a regular file counts as a frame; a path that cannot
// be examined does not.
bool isRegularFile(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Leaves rawImage unset, because the look has no buffer; each worker adds its own before it
// configures its linearizer.
linearParams linearParamsFor(const cd_DNGTags& tags)
{
    linearParams p;
    p.bitsPerSample = tags.bitsPerSample;
    p.activeAreaTop = tags.activeAreaTop;
    p.activeAreaLeft = tags.activeAreaLeft;
    p.inputRows = tags.inputRows;
    p.inputCols = tags.inputCols;
    p.linearizationTable = tags.linearizationTable;
    p.blackLevelRepeatDim = tags.blackLevelRepeatDim;
    p.blackLevel = tags.blackLevel;
    p.blackLevelH = tags.blackLevelH;
    p.blackLevelV = tags.blackLevelV;
    p.whiteLevel = tags.whiteLevel;
    p.byteOrder = tags.byteOrder;
    return p;
}

// What every worker shares: read-only after set-up, apart from the frame counter.
struct Clip
{
    std::string folder;
    std::vector<std::string> names;
    // This pointer and the next refer to locals of DNGProcessor, which stay alive because it joins
    // the workers before it returns.
    const cd_DNGTags* look = nullptr;
    const MetaWriteClip* writeParams = nullptr;
    bool overwrite = false;
    // The atomic increment gives an index to one worker only. The counter runs past the number of
    // names, since each worker draws one index too many before it stops.
    std::atomic<int32_t> next{0};
    std::atomic<int32_t> written{0};
    // Set by the first worker whose set-up fails, so that a cause common to several workers is
    // reported once.
    std::atomic<bool> setupReported{false};
};

struct WorkerStats
{
    IOstats loader, locator, linearizer, debayer, writer;
};

// One worker: its own loader, locator, linearisation, debayer and writer buffer; frames are taken
// from the shared counter until none is left.
void convertFrames(Clip& clip, WorkerStats& out)
{
    const cd_DNGTags& look = *clip.look;
    cd_imageLoader loader;
    cd_locateRows locator;
    cd_getLinearRaw linearizer;
    cd_Debayer debayer;
    cd_openEXRWriter writer;
    std::vector<float> raw;
    std::vector<float> rgb;
    try {
        loader.configure(clip.folder, clip.names);
        // The look is shared by the workers and read-only, so the locator is configured from a
        // private copy.
        cd_DNGTags lookCopy = look;
        locator.configure(lookCopy);
        // One full active area of samples and a single output row of three floats per pixel. The
        // stages below keep pointers into both vectors, which therefore must not be resized
        // afterwards.
        raw.assign(size_t(look.inputRows) * size_t(look.inputCols), 0.0f);
        rgb.assign(size_t(look.outputCols) * 3, 0.0f);
        linearParams lp = linearParamsFor(look);
        lp.rawImage = raw.data();
        linearizer.configure(lp);
        linearizer.rawImage = raw.data();
        debayerParams dp;
        dp.inputRows = look.inputRows;
        dp.inputCols = look.inputCols;
        dp.pRawImagePixels = raw.data();
        dp.cropTop = look.cropTop;
        dp.cropLeft = look.cropLeft;
        dp.outputRows = look.outputRows;
        dp.outputCols = look.outputCols;
        dp.pOutputRowData = rgb.data();
        dp.CFARepeatPatternDim = look.CFARepeatPatternDim;
        dp.CFAPattern = look.CFAPattern;
        debayer.configure(dp);
        MetaWriteClip params = *clip.writeParams;
        writer.configure(params, clip.overwrite);
    } catch (const char* text) {
        // This worker takes no frame; the others go on. Frames nobody wrote count as failed.
        if (!clip.setupReported.exchange(true)) {
            reportError(text);
        }
        return;
    } catch (const std::exception& e) {
        // Out of memory, mostly: a thread must not end the process.
        if (!clip.setupReported.exchange(true)) {
            reportError(std::string("a worker cannot be set up: ") + e.what());
        }
        return;
    }
    for (int32_t i = clip.next++; i < int32_t(clip.names.size()); i = clip.next++) {
        const std::string path = clip.folder + clip.names[size_t(i)];
        try {
            int32_t status = loader.getImageObject(i);
            if (status != 0) {
                // Status 1005 from the loader is reported as a failure to open, other nonzero
                // values as a failure to read.
                throw status == 1005 ? "the file cannot be opened" : "the file cannot be read";
            }
            DynamicMetadata dm;
            cd_ScanLineAccess rows;
            locator.locateRows(loader.currentImage, loader.currentImageSize, rows, dm);
            // The tags are read again for each frame, because the buffers and stages were sized
            // for the look's geometry and do not fit a frame with another active area or crop.
            cd_DNGTags tags;
            cd_getDNGParams reader;
            if (reader.getParamsForImageData(reinterpret_cast<const unsigned char*>(loader.currentImage),
                                             long(loader.currentImageSize), tags) != 0) {
                throw "the tags cannot be read";
            }
            if (tags.activeArea != look.activeArea || tags.defaultCropOrigin != look.defaultCropOrigin ||
                tags.defaultCropSize != look.defaultCropSize) {
                throw "active area differs from the first frame's";
            }
            // The whole frame is linearised before the first output row, as debayering a row also
            // needs samples from neighbouring rows of the raw buffer.
            for (int32_t r = 0; r < look.inputRows; ++r) {
                if (linearizer.getRow(rows, r) != 0) {
                    throw "the frame cannot be linearised";
                }
            }
            // The number is the position among the selected names, not one taken from the file
            // name; with SkipFrames 2 the fourth file becomes image 1.
            dm.imageNumber = uint32_t(i);
            // With fewer than 8 entries in the tag there is no complete time code, so a default
            // one replaces whatever the metadata held.
            if (tags.timeCodes.size() < 8) {
                dm.timeCode = timecode();
            }
            writer.newImageObject(dm);
            // rgb holds one row and is overwritten by the next getRow, so a row has to be stored
            // before the following one is debayered.
            for (int32_t r = 0; r < look.outputRows; ++r) {
                debayer.getRow(r);
                writer.storeImageRow(rgb.data(), r);
            }
            // A frame counts as written only after a successful save. A failed save is reported
            // and the loop goes on to the next frame.
            if (writer.saveImageObject() != 0) {
                reportError(writer.failureReason);
            } else {
                ++clip.written;
            }
        } catch (const char* text) {
            reportError(path + ": " + text);
        } catch (const std::exception& e) {
            reportError(path + ": " + e.what());
        }
    }
    // The order must match the members of WorkerStats. A worker whose set-up failed has returned
    // earlier and contributes nothing.
    out = {loader.stats(), locator.stats(), linearizer.stats(), debayer.stats(), writer.stats()};
}

// Adds the counters of one worker to the sum. Workers run at the same time, so the summed times
// are thread time and can exceed the elapsed time.
void add(IOstats& sum, const IOstats& s)
{
    sum.bytesProcessed += s.bytesProcessed;
    sum.timeConfigure += s.timeConfigure;
    sum.timeOpen += s.timeOpen;
    sum.timeDataProcessing += s.timeDataProcessing;
    sum.timeClose += s.timeClose;
}

// Prints a stage's averages over q files: 48,000,000 bytes and 2 seconds over 4 files appear as 12
// MB and 500 ms. The labels are taken in the order bytes, configure, open, process, close, total.
void printStage(const IOstats& s, float q, const char* const labels[6])
{
    const auto ms = [q](float seconds) { return seconds * 1000.0f / q; };
    std::cout << labels[0] << double(s.bytesProcessed / uint64_t(std::max(1.0f, q))) / 1e6 << "\n"
              << labels[1] << ms(s.timeConfigure) << "\n"
              << labels[2] << ms(s.timeOpen) << "\n"
              << labels[3] << ms(s.timeDataProcessing) << "\n"
              << labels[4] << ms(s.timeClose) << "\n"
              << labels[5] << ms(s.timeClose + s.timeDataProcessing + s.timeOpen + s.timeConfigure) << "\n";
}

} // namespace

// Works in phases: select the frames, check the output side, read the look, derive the colour
// matrix, convert, print statistics. Refusals before the workers start leave no frame converted.
// The options are changed on the way: both folder names are normalised and an empty LookFilename
// is filled in.
int32_t cd_DNGProcessor::DNGProcessor(cd_CommandLineOptions& options)
{
    cd_timing watch;
    cd_directory::cleanupFolderName(options.InputFolder);
    cd_directory::cleanupFolderName(options.OutputFolder);

    // Sorted by name: the file system's order is not stable. Only regular files are frames.
    std::vector<std::string> all = cd_directory::getAllFileNames(options.InputFolder, ".dng");
    std::erase_if(all, [&](const std::string& name) { return !isRegularFile(options.InputFolder + name); });
    std::sort(all.begin(), all.end());
    if (all.empty()) {
        std::cerr << "No dng files in input folder" << std::endl;
        return 1;
    }
    // SkipFrames is the number of files left out between two frames: 2 gives a step of 3 and
    // selects files 0, 3, 6. Negative values count as 0.
    const size_t step = size_t(std::max(0, options.SkipFrames)) + 1;
    std::vector<std::string> names;
    for (size_t i = 0; i < all.size(); i += step) {
        names.push_back(all[i]);
    }
    // Applied after the skipping, so it limits the converted frames. A negative value means no
    // limit; 0 selects nothing and ends in the refusal below.
    if (options.MaxDuration >= 0 && names.size() > size_t(options.MaxDuration)) {
        names.resize(size_t(options.MaxDuration));
    }
    if (names.empty()) {
        reportError("no frame selected");
        return 1;
    }
    if (!cd_validFrameNameTemplate(options.OutputFilenameTemplate)) {
        reportError("the output file name template may hold one %d or %0Nd and nothing else");
        return 1;
    }
    // Creating files in a folder needs both write and search permission on it.
    if (!cd_directory::validFolderName(options.OutputFolder) || ::access(options.OutputFolder.c_str(), W_OK | X_OK) != 0) {
        reportError("the output folder " + options.OutputFolder + " cannot be written");
        return 1;
    }

    // Without a look file the first selected frame supplies the look. The path is stored in the
    // options because getParams reads it from there.
    if (options.LookFilename.empty()) {
        options.LookFilename = options.InputFolder + names.front();
    }
    cd_DNGTags look;
    cd_getDNGParams lookSource;
    int32_t lookStatus = 0;
    try {
        lookStatus = lookSource.getParams(options, look);
    } catch (const char* text) {
        reportError(options.LookFilename + ": " + text);
        return 1;
    }
    // This status is handed to the caller unchanged, whereas the other refusals return 1.
    if (lookStatus != 0) {
        std::cerr << "error reading look source, lookSource.getParams returns " << lookStatus << std::endl;
        return lookStatus;
    }
    // The size is tested before the sum, so nine coefficients are present when they are added.
    // Written as !(sum > 0), the test also refuses a NaN, for which a comparison is false.
    if (look.outputRows < 1 || look.outputCols < 1 || look.CameraToXYZMtx.size() != 9 || !(look.CameraToXYZMtx.sum() > 0.0f)) {
        reportError(options.LookFilename + ": no image size or no camera colour matrix");
        return 1;
    }

    MetaWriteClip writeParams;
    cd_openEXRWriter probe;
    writeParams.headerInfo = probe.query();
    determineNetColorMatrix(look, writeParams, options.VerboseMode);
    // A NaN or infinite coefficient makes the sum non-finite, so one test covers all nine; the
    // zero test catches a matrix of zeros.
    if (writeParams.colorMatrixFromSourceRGBToOutputRGB.size() != 9 ||
        writeParams.colorMatrixFromSourceRGBToOutputRGB.sum() == 0.0f ||
        !std::isfinite(writeParams.colorMatrixFromSourceRGBToOutputRGB.sum())) {
        reportError(options.LookFilename + ": the colour matrix to ACES is not usable");
        return 1;
    }
    writeParams.frameCount = int32_t(names.size());
    writeParams.outputRows = look.outputRows;
    writeParams.outputCols = look.outputCols;
    writeParams.outputFolder = options.OutputFolder;
    writeParams.outputFilenameTemplate = options.OutputFilenameTemplate;
    writeParams.headerInfo.software = "DNGprocessor";
    // Without a positive numerator and denominator in the look, the header gets 25 frames per
    // second.
    writeParams.headerInfo.framesPerSecond = look.frameRate.n > 0 && look.frameRate.d > 0 ? look.frameRate : srational(25, 1);

    // Every name this run writes is checked before any frame is converted.
    probe.configure(writeParams, options.Overwrite);
    // From here on the probe just forms file names, so it needs no pixel buffer; the workers have
    // writers of their own.
    probe.pOutputBuffer = {};
    if (!options.Overwrite) {
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string path = probe.pathForFrame(int64_t(i));
            struct stat st
            {
            };
            // lstat does not follow links, so even a link whose target is gone counts as an
            // existing output.
            if (::lstat(path.c_str(), &st) == 0) {
                reportError(path + " exists");
                return 1;
            }
        }
    }

    Clip clip;
    clip.folder = options.InputFolder;
    clip.names = names;
    clip.look = &look;
    clip.writeParams = &writeParams;
    clip.overwrite = options.Overwrite;
    // No more threads than frames: 8 requested for 3 frames gives 3. A request below 1 becomes 1.
    const int32_t threads = std::clamp(options.Threads < 1 ? 1 : options.Threads, 1, int32_t(names.size()));
    // Sized before the threads start, because each worker keeps a reference to its element and a
    // growing vector would move them.
    std::vector<WorkerStats> stats(static_cast<size_t>(threads));

    watch.time("preparing conversion");
    std::vector<std::thread> workers;
    for (int32_t t = 1; t < threads; ++t) {
        workers.emplace_back(convertFrames, std::ref(clip), std::ref(stats[size_t(t)]));
    }
    // The calling thread is worker 0, so one thread fewer than the count is started.
    convertFrames(clip, stats[0]);
    // The statistics and the written count are complete only after these joins.
    for (std::thread& w : workers) {
        w.join();
    }
    const float T = watch.time("completing conversion");

    WorkerStats sum;
    for (const WorkerStats& s : stats) {
        add(sum.loader, s.loader);
        add(sum.locator, s.locator);
        add(sum.linearizer, s.linearizer);
        add(sum.debayer, s.debayer);
        add(sum.writer, s.writer);
    }
    // Counts the selected frames, including those that failed, and so do the averages based on it.
    const float F = float(names.size());
    std::cout << "\nSTATISTICS \n"
              << "Frame rate (fps)        " << F / T << "\n"
              << "Clip Duration (frames)  " << F << "\n"
              << "Clip Duration (seconds) " << T << "\n"
              << "Image size W x H        " << look.outputCols << " x " << look.outputRows << "\n"
              << "Threads used            " << threads << "\n";
    if (options.VerboseMode) {
        // The counters of all workers together, per converted file.
        const float Q = F;
        const double readMB = double(sum.loader.bytesProcessed) / 1e6;
        const double writtenMB = double(sum.writer.bytesProcessed) / 1e6;
        // The frame duration is thread time per frame: 100 frames in 10 s on 8 threads give 10 ×
        // 1000 / 100 × 8 = 800 ms.
        std::cout << "\nFor all threads: \n"
                  << "Bytes Read (MB)                  " << readMB << "\n"
                  << "Bytes Written (MB)               " << writtenMB << "\n"
                  << "I/O rate (MBps)\t\t\t\t  " << (readMB + writtenMB) / T << "\n"
                  << "Frame duration (ms)\t\t\t  " << T * 1000.0f / Q * float(threads) << "\n";
        // This table and the four after it must keep the label order that printStage expects.
        static const char* const loaderLabels[6] = {
            " Input file size (MB)\t\t\t  ",     " Get input file size (ms)        ", " Open input file (ms)            ",
            " Read input file (ms)            ", " Close input file (ms)           ", " Input file total (ms)           "};
        static const char* const writerLabels[6] = {
            " Output bytes processed (MB)     ", " Prepare for new file (ms)       ", " Create output file (ms)         ",
            " Process output file (ms)        ", " Close output file (ms)          ", " Output file total (ms)          "};
        static const char* const readerLabels[6] = {
            " Bytes read in (MB)              ", " Configure reader (ms)           ", " Open reader (ms)                ",
            " Process reader (ms)             ", " Close reader (ms)               ", " Reader total (ms)               "};
        static const char* const linearLabels[6] = {
            " Bytes Linearized (MB)           ", " Configure Linearizer (ms)       ",  " Open Linearizer (ms)            ",
            " Process Linearizer (ms)         ", " Close Linearizer (ms)\t          ", " Linearizer total (ms)           "};
        static const char* const debayerLabels[6] = {
            " Bytes Debayered (MB)            ", " Configure Debayer (ms)          ", " Open Debayer (ms)               ",
            " Process Debayer (ms)            ", " Close Debayer (ms)              ", " Debayer total (ms)              "};
        std::cout << "\nFile operations (times per file) \n";
        printStage(sum.loader, Q, loaderLabels);
        std::cout << "\n";
        printStage(sum.writer, Q, writerLabels);
        std::cout << "\nByte loading \n";
        printStage(sum.locator, Q, readerLabels);
        std::cout << "\nLinearization \n";
        printStage(sum.linearizer, Q, linearLabels);
        std::cout << "\nDebayering \n";
        printStage(sum.debayer, Q, debayerLabels);
    }
    std::cout.flush();
    // Taken as a difference, this covers both frames that failed and frames no worker took because
    // set-up failed: 100 selected and 97 written give 3 and a return value of 1.
    const int32_t failed = int32_t(names.size()) - clip.written.load();
    if (failed > 0) {
        reportError(std::to_string(failed) + " of " + std::to_string(names.size()) + " frames were not converted");
        return 1;
    }
    return 0;
}
