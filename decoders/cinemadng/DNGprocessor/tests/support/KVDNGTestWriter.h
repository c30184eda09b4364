#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// A small DNG writer for tests, written from the TIFF 6.0 and DNG 1.4 specifications: either byte
// order, the raw image in IFD 0 or in a SubIFD behind a small preview, strips of any number of
// rows, 8- to 16-bit CFA samples (packed MSB-first below 16), the DNG tags the reader knows, and
// any tag with any type and count. The image data comes last, so the last row ends the file.
class KVDNGTestWriter
{
public:
    // Values of one tag in host form: integers, floats, or numerator/denominator pairs for the
    // rational types; raw holds the value bytes as stored (in the file's order) and wins if set.
    struct Tag
    {
        uint16_t type = 0;
        uint32_t count = 0;
        std::vector<double> values;
        std::vector<uint8_t> raw;
        bool rawSet = false;
    };

    KVDNGTestWriter(uint32_t width, uint32_t height, int bitsPerSample);

    void setBigEndian(bool big) { bigEndian = big; }
    // The raw image in a SubIFD (NewSubFileType 0) behind a preview in IFD 0 (NewSubFileType 1).
    void setSubIFDLayout(bool sub) { subIFDLayout = sub; }
    // Leaves NewSubFileType out of the raw image's directory.
    void setWriteNewSubFileType(bool write) { writeNewSubFileType = write; }
    // 0: one strip for the whole image.
    void setRowsPerStrip(uint32_t rows) { rowsPerStrip = rows; }
    void setCompression(uint16_t code) { compression = code; }
    // Sample (x, y) of the raw image; the default is a pattern of row, column and CFA phase.
    void setSamples(std::function<uint32_t(uint32_t x, uint32_t y)> sample) { sampleAt = std::move(sample); }

    void setCFAPattern(std::vector<uint8_t> pattern, uint16_t rows = 2, uint16_t cols = 2);
    void setBlackLevel(std::vector<double> levels, uint16_t repeatRows = 1, uint16_t repeatCols = 1);
    void setBlackLevelDeltas(std::vector<double> deltaH, std::vector<double> deltaV);
    void setWhiteLevel(std::vector<uint32_t> levels);
    void setLinearizationTable(std::vector<uint16_t> table);
    void setActiveArea(uint32_t top, uint32_t left, uint32_t bottom, uint32_t right);
    void setDefaultCrop(double originX, double originY, double width, double height);
    void setColorMatrix1(std::vector<double> m) { setSRationals(50721, m, false); }
    void setColorMatrix2(std::vector<double> m) { setSRationals(50722, m, false); }
    void setCameraCalibration1(std::vector<double> m) { setSRationals(50723, m, false); }
    void setCameraCalibration2(std::vector<double> m) { setSRationals(50724, m, false); }
    void setAsShotNeutral(std::vector<double> n);
    void setCalibrationIlluminant1(uint16_t code) { setTag(50778, 3, {double(code)}, false); }
    void setCalibrationIlluminant2(uint16_t code) { setTag(50779, 3, {double(code)}, false); }
    // 8 bytes per SMPTE record.
    void setTimeCodes(std::vector<uint8_t> bytes) { setTag(51043, 1, toDoubles(bytes), false); }
    void setFrameRate(int32_t n, int32_t d) { setTag(51044, 10, {double(n), double(d)}, false); }
    void setImageNumber(uint32_t number) { setTag(37393, 4, {double(number)}, false); }
    void setAscii(uint16_t tag, const std::string& text, bool inRawIFD = false);

    // Any tag with any type; for the rational types values holds count pairs. inRawIFD puts it
    // into the raw image's directory (the same as IFD 0 without SubIFDs). A tag set here replaces
    // the writer's own of the same number.
    void setTag(uint16_t tag, uint16_t type, std::vector<double> values, bool inRawIFD = true);
    void setRawTag(uint16_t tag, uint16_t type, uint32_t count, std::vector<uint8_t> bytes, bool inRawIFD = true);
    void removeTag(uint16_t tag);

    // The packed bytes of stored row y, as they are in the file.
    std::vector<uint8_t> rowBytes(uint32_t y) const;
    uint32_t rowByteCount() const { return (width * uint32_t(bits) + 7) / 8; }
    uint32_t sample(uint32_t x, uint32_t y) const;
    // The file offset of the first image byte (set by bytes()).
    uint64_t imageDataOffset() const { return imageOffset; }

    std::vector<uint8_t> bytes() const;
    std::vector<char> charBytes() const;
    // Writes the file; false when it cannot be written.
    bool write(const std::string& path) const;

    uint32_t width;
    uint32_t height;
    int bits;

private:
    using TagMap = std::map<uint16_t, Tag>;
    static std::vector<double> toDoubles(const std::vector<uint8_t>& bytes);
    void setSRationals(uint16_t tag, const std::vector<double>& values, bool inRawIFD);
    void standardTags(TagMap& raw, TagMap& ifd0, uint64_t imageStart, uint64_t previewStart) const;
    uint32_t stripRows() const { return rowsPerStrip == 0 || rowsPerStrip > height ? height : rowsPerStrip; }

    bool bigEndian = false;
    bool subIFDLayout = false;
    bool writeNewSubFileType = true;
    uint32_t rowsPerStrip = 1;
    uint16_t compression = 1;
    std::function<uint32_t(uint32_t, uint32_t)> sampleAt;
    TagMap userRaw;
    TagMap userIFD0;
    std::vector<uint16_t> removed;
    mutable uint64_t imageOffset = 0;
};
