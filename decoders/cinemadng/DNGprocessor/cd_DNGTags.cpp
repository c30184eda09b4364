/*
 * Fills the tag record of one frame by asking the parser for tags one by one and passing the
 * address of the field that receives the value. The full read also replaces fields that stayed
 * zero or empty with defaults, while the three partial readers store values as read and add no
 * defaults. Apart from CFAPattern and the tags with a presence flag, the statuses of the reads are
 * dropped. Both kinds of reader add their running time to the shared ioStats.
 */
#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"

#include "decoders/cinemadng/DNGprocessor/cd_diagnostics.h"
#include "decoders/cinemadng/DNGprocessor/cd_parseTiff.h"
#include "decoders/cinemadng/DNGprocessor/cd_timing.h"

// The defaults at the end build on each other, so their order matters: activeArea takes the image
// size, and defaultCropSize takes activeArea and defaultCropOrigin. CFAPattern and
// CFARepeatPatternDim get no default here.
int32_t cd_DNGTags::readAllTags(cd_parseTiff& parser, bool verbose)
{
    cd_timing timer;
    parser.getTag(ImageDescription, &imageDescription);
    parser.getTag(Make, &make);
    parser.getTag(Model, &model);
    parser.getTag(Orientation, &orientation);
    parser.getTag(Software, &software);
    parser.getTag(DateTime, &dateTime);
    parser.getTag(Artist, &artist);
    parser.getTag(Copyright, &copyright);
    parser.getTag(ExposureTime, &exposureTime);
    parser.getTag(tiffTagCodes::FNumber, &FNumber);
    parser.getTag(TimeZoneOffset, &timeZoneOffset);
    parser.getTag(DateTimeOriginal, &dateTimeOriginal);
    parser.getTag(ShutterSpeedValue, &shutterSpeedValue);
    parser.getTag(ApertureValue, &apertureValue);
    parser.getTag(LightSource, &lightSource);
    parser.getTag(FocalLength, &focalLength);
    parser.getTag(ImageNumber, &imageNumber);
    parser.getTag(UserComment, &userComment);

    // Not a tag: the parser holds the byte order of the file, and it is copied so that the record
    // can outlive the parser.
    byteOrder = parser.byteOrder;

    parser.getTag(SamplesPerPixel, &samplesPerPixel);
    parser.getTag(PlanarConfiguration, &planarConfig);
    parser.getTag(NewSubFileType, &newSubFileType);
    parser.getTag(ImageWidth, &imageWidth);
    parser.getTag(ImageLength, &imageHeight);
    parser.getTag(BitsPerSample, &bitsPerSample);
    parser.getTag(Compression, &compression);
    parser.getTag(PhotometricInterpretation, &photometric);
    parser.getTag(RowsPerStrip, &rowsPerStrip);
    parser.getTag(TileLength, &tileLength);
    parser.getTag(TileWidth, &tileWidth);
    parser.getTag(SubIFDs, &subIFDs);
    parser.getTag(StripOffsets, &stripOffsets);
    parser.getTag(StripByteCounts, &stripByteCounts);

    // The status of this read becomes the return value. A failure is logged but does not stop the
    // reading, so the remaining fields and defaults are still filled when the caller gets a
    // nonzero result.
    int32_t result = parser.getTag(tiffTagCodes::CFAPattern, &CFAPattern);
    if (result != 0) {
        cd_diagnosticLine() << "CFAPattern read error  " << result;
    }
    parser.getTag(tiffTagCodes::CFARepeatPatternDim, &CFARepeatPatternDim);

    // A zero in these fields could be a stored value or a missing tag, so the success of the read
    // is kept beside the value. Later code such as the choice of the colour matrix tests the flag
    // and not the number.
    hasCalibrationIlluminant1 = parser.getTag(CalibrationIlluminant1, &calibrationIlluminant1) == 0;
    hasCalibrationIlluminant2 = parser.getTag(CalibrationIlluminant2, &calibrationIlluminant2) == 0;
    hasCFALayout = parser.getTag(tiffTagCodes::CFALayout, &CFALayout) == 0;
    hasFillOrder = parser.getTag(FillOrder, &fillOrder) == 0;
    hasBayerGreenSplit = parser.getTag(BayerGreenSplit, &bayerGreenSplit) == 0;

    parser.getTag(DNGVersion, &dngVersion);
    parser.getTag(DNGBackwardVersion, &dngBackVersion);
    parser.getTag(tiffTagCodes::CFAPlaneColor, &CFAPlaneColor);
    parser.getTag(BlackLevelRepeatDim, &blackLevelRepeatDim);
    parser.getTag(LinearizationTable, &linearizationTable);
    parser.getTag(ActiveArea, &activeArea);
    parser.getTag(WhiteLevel, &whiteLevel);
    parser.getTag(BlackLevel, &blackLevel);
    parser.getTag(BlackLevelDeltaH, &blackLevelH);
    parser.getTag(BlackLevelDeltaV, &blackLevelV);
    parser.getTag(DefaultCropOrigin, &defaultCropOrigin);
    parser.getTag(DefaultCropSize, &defaultCropSize);
    parser.getTag(AsShotNeutral, &asShotNeutral);
    parser.getTag(CameraCalibration1, &cameraCalibration1);
    parser.getTag(CameraCalibration2, &cameraCalibration2);
    parser.getTag(ColorMatrix1, &xyz2rgbMatrix1);
    parser.getTag(ColorMatrix2, &xyz2rgbMatrix2);
    parser.getTag(LensInfo, &lensInfo);
    parser.getTag(UniqueCameraModel, &cameraModel);
    parser.getTag(CameraSerialNumber, &cameraNumber);
    parser.getTag(LocalizedCameraModel, &localizedCameraModel);

    hasFrameRate = parser.getTag(FrameRate, &frameRate) == 0;
    parser.getTag(TimeCodes, &timeCodes);
    parser.getTag(TStop, &tStop);

    // TIFF's default for RowsPerStrip is the largest 32-bit value, meaning one strip for the whole
    // image. With imageHeight 1080, 4294967295 becomes 1080; smaller values, including 0, stay.
    if (rowsPerStrip > imageHeight) {
        rowsPerStrip = imageHeight;
    }
    // Zero is no valid TIFF orientation; 1 means the first row is the top and the first column the
    // left side.
    if (orientation == 0) {
        orientation = 1;
    }
    if (samplesPerPixel == 0) {
        samplesPerPixel = 1;
    }
    // 1 is the interleaved layout, with the samples of a pixel stored next to each other.
    if (planarConfig == 0) {
        planarConfig = 1;
    }
    // A 1 by 1 repeat means one black level for the whole plane, which matches the single 0
    // supplied below.
    if (blackLevelRepeatDim.empty()) {
        blackLevelRepeatDim = {1, 1};
    }
    if (blackLevel.empty()) {
        blackLevel = {0.0f};
    }
    // The default is the largest value the sample size can hold, for example (1 << 12) - 1 = 4095
    // for 12 bits. The 32-bit case is split off because shifting a 32-bit value by 32 is
    // undefined.
    if (whiteLevel.empty()) {
        // Above 32 bits, which no valid DNG carries, the largest 32-bit value.
        whiteLevel = {bitsPerSample >= 32 ? 0xffffffffu : (1u << bitsPerSample) - 1u};
    }
    // ActiveArea is ordered top, left, bottom, right, so the height comes before the width.
    if (activeArea.empty()) {
        activeArea = {0, 0, imageHeight, imageWidth};
    }
    if (defaultCropOrigin.empty()) {
        defaultCropOrigin = {0.0f, 0.0f};
    }
    // A short ActiveArea or DefaultCropOrigin leaves the size empty: the tag decoder refuses it.
    if (defaultCropSize.empty() && activeArea.size() >= 4 && defaultCropOrigin.size() >= 2) {
        // The crop tags put the horizontal value first, the reverse of ActiveArea. An area of {0,
        // 0, 1080, 1920} with origin {8, 4} gives {1912, 1076}.
        defaultCropSize = {float(activeArea[3] - activeArea[1]) - defaultCropOrigin[0],
                           float(activeArea[2] - activeArea[0]) - defaultCropOrigin[1]};
    }
    // Taken before the printout, so that writing the diagnostics does not count as processing
    // time.
    ioStats.timeDataProcessing += timer.time();
    if (verbose) {
        debugPrintTags();
    }
    return result;
}

// Returns 0 whatever the single reads report, so a caller has to judge the fields themselves.
int32_t cd_DNGTags::readCoreTags(cd_parseTiff& parser)
{
    cd_timing timer;
    byteOrder = parser.byteOrder;
    parser.getTag(ImageWidth, &imageWidth);
    parser.getTag(ImageLength, &imageHeight);
    parser.getTag(BitsPerSample, &bitsPerSample);
    parser.getTag(SamplesPerPixel, &samplesPerPixel);
    parser.getTag(Compression, &compression);
    parser.getTag(PhotometricInterpretation, &photometric);
    ioStats.timeDataProcessing += timer.time();
    return 0;
}

// The fields are reset before reading, so a frame without one of these tags does not inherit the
// number, date or time code of the frame before it.
int32_t cd_DNGTags::readDynamicMetadataTags(cd_parseTiff& parser)
{
    cd_timing timer;
    imageNumber = 0;
    dateTimeOriginal.clear();
    timeCodes.clear();
    parser.getTag(ImageNumber, &imageNumber);
    parser.getTag(DateTimeOriginal, &dateTimeOriginal);
    parser.getTag(TimeCodes, &timeCodes);
    ioStats.timeDataProcessing += timer.time();
    return 0;
}

// Unlike in readAllTags, rowsPerStrip is not limited to imageHeight here, so it may be larger than
// the image.
int32_t cd_DNGTags::readStorageTags(cd_parseTiff& parser)
{
    cd_timing timer;
    parser.getTag(StripOffsets, &stripOffsets);
    parser.getTag(StripByteCounts, &stripByteCounts);
    parser.getTag(RowsPerStrip, &rowsPerStrip);
    ioStats.timeDataProcessing += timer.time();
    return 0;
}
