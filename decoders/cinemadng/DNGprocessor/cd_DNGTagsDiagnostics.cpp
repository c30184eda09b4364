/*
 * Prints the tag record as aligned text, one diagnostic line per tag, without changing the record.
 * Two small helpers do the formatting, one for single values and one for lists with a length
 * limit, and the two member functions choose which fields go through them. The full printout runs
 * at the end of readAllTags in verbose mode, after the defaults are set, so it shows the values in
 * use and not just those stored in the frame. Presence flags are not printed or consulted, so a
 * field whose tag was absent still gets its line.
 */
#include "decoders/cinemadng/DNGprocessor/cd_DNGTags.h"

#include "decoders/cinemadng/DNGprocessor/cd_SMPTETimeCode.h"
#include "decoders/cinemadng/DNGprocessor/cd_diagnostics.h"

#include <iomanip>

namespace {

// The width applies to the next item written, here the label, so the value itself is not padded. A
// label longer than 24 characters is printed in full and shifts its line.
template <typename T> void printValue(const char* label, const T& value)
{
    cd_diagnosticLine() << std::setw(24) << label << "   = " << value;
}

// For a uint16_t field this plain function is preferred over the template, as both match exactly.
// A uint32_t field such as imageWidth still takes the template, since this overload would need a
// conversion.
void printValue(const char* label, uint16_t value)
{
    cd_diagnosticLine() << std::setw(24) << label << "   = " << unsigned(value);
}

// The number in brackets is the full size of the list, even when fewer entries are shown. An empty
// list prints as [0]={  }.
template <typename V> void printList(const char* label, const V& values, size_t limit)
{
    cd_diagnosticLine line;
    line << std::setw(24) << label << "[" << values.size() << "]={ ";
    for (size_t i = 0; i < values.size() && i < limit; ++i) {
        if (i > 0) {
            line << ", ";
        }
        // The conversion to float makes uint8_t entries such as those of CFAPattern appear as
        // numbers and not as characters, and lets one template serve integers, floats and
        // rationals.
        line << float(values[i]);
    }
    // Dots mark a list that was cut: with a limit of 20, 25 strip offsets print 20 values and the
    // dots, while exactly 20 print without them.
    if (values.size() > limit) {
        line << " ...";
    }
    line << " }";
}

}

// Lists that can grow with the image get small limits, 20 for the strips and 10 for the
// linearization table and black levels; the others stop at 100.
int32_t cd_DNGTags::debugPrintTags() const
{
    cd_writeDiagnosticLine("Display of important tags: ");
    printValue("byteOrder", byteOrder);
    printValue("newSubFileType", newSubFileType);
    printValue("imageWidth", imageWidth);
    printValue("imageHeight", imageHeight);
    printValue("bitsPerSample", bitsPerSample);
    printValue("compression", compression);
    printValue("photometric", photometric);
    printValue("fillOrder", fillOrder);
    printValue("imageDescription", imageDescription);
    printValue("make", make);
    printValue("model", model);
    printList("stripOffsets", stripOffsets, 20);
    printValue("orientation", orientation);
    printValue("samplesPerPixel", samplesPerPixel);
    printValue("rowsPerStrip", rowsPerStrip);
    printList("stripByteCounts", stripByteCounts, 20);
    printValue("planarConfig", planarConfig);
    printValue("tileWidth", tileWidth);
    printValue("tileLength", tileLength);
    printValue("software", software);
    printValue("dateTime", dateTime);
    printValue("artist", artist);
    printList("subIFDs", subIFDs, 100);
    printList("CFARepeatPatternDim", CFARepeatPatternDim, 100);
    printList("CFAPattern", CFAPattern, 100);
    printList("timeZoneOffset", timeZoneOffset, 100);
    printValue("dateTimeOriginal", dateTimeOriginal);
    printList("shutterSpeedValue", shutterSpeedValue, 100);
    printList("apertureValue", apertureValue, 100);
    printValue("lightSource", lightSource);
    printList("focalLength", focalLength, 100);
    printValue("imageNumber", imageNumber);
    printValue("userComment", userComment);
    printList("dngVersion", dngVersion, 100);
    printList("dngBackVersion", dngBackVersion, 100);
    printValue("cameraModel", cameraModel);
    printValue("localizedCameraModel", localizedCameraModel);
    printList("CFAPlaneColor", CFAPlaneColor, 100);
    printValue("CFALayout", CFALayout);
    printList("linearizationTable", linearizationTable, 10);
    printList("blackLevelRepeatDim", blackLevelRepeatDim, 100);
    printList("blackLevel", blackLevel, 10);
    printList("blackLevelH", blackLevelH, 10);
    printList("blackLevelV", blackLevelV, 10);
    printList("whiteLevel", whiteLevel, 100);
    printList("defaultCropOrigin", defaultCropOrigin, 100);
    printList("defaultCropSize", defaultCropSize, 100);
    printList("xyz2rgbMatrix1", xyz2rgbMatrix1, 100);
    printList("xyz2rgbMatrix2", xyz2rgbMatrix2, 100);
    printList("cameraCalibration1", cameraCalibration1, 100);
    printList("cameraCalibration2", cameraCalibration2, 100);
    printList("asShotNeutral", asShotNeutral, 100);
    printValue("bayerGreenSplit", bayerGreenSplit);
    printValue("cameraNumber", cameraNumber);
    printList("lensInfo", lensInfo, 100);
    printValue("calibrationIlluminant1", calibrationIlluminant1);
    printValue("calibrationIlluminant2", calibrationIlluminant2);
    printList("activeArea", activeArea, 100);
    printList("timeCodes", timeCodes, 100);
    // cd_timeCode receives a bare pointer without a length, so the size has to be tested here. One
    // SMPTE time code takes 8 bytes; the raw bytes of the list are printed above in either case.
    if (timeCodes.size() >= 8) {
        cd_timeCode tc(timeCodes.data(), float(frameRate));
        printValue("tc", tc.strExt());
    }
    printValue("frameRate", frameRate);
    printList("tStop", tStop, 100);
    return 0;
}

// Covers the fields that the three partial readers refresh for each frame, apart from byteOrder.
// The time codes appear as raw bytes and are not decoded here.
int32_t cd_DNGTags::debugImageTags() const
{
    cd_writeDiagnosticLine("Display of image-specific tags: ");
    printValue("imageWidth", imageWidth);
    printValue("imageHeight", imageHeight);
    printValue("bitsPerSample", bitsPerSample);
    printValue("samplesPerPixel", samplesPerPixel);
    printValue("compression", compression);
    printValue("photometric", photometric);
    printList("stripOffsets", stripOffsets, 20);
    printValue("rowsPerStrip", rowsPerStrip);
    printList("stripByteCounts", stripByteCounts, 20);
    printValue("dateTimeOriginal", dateTimeOriginal);
    printValue("imageNumber", imageNumber);
    printList("timeCodes", timeCodes, 100);
    return 0;
}
