#pragma once

#include "decoders/cinemadng/DNGprocessor/cd_genericStructs.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

enum tiffTypeCodes : uint16_t {
    TIFF_NOTYPE = 0,
    TIFF_BYTE = 1,
    TIFF_ASCII = 2,
    TIFF_SHORT = 3,
    TIFF_LONG = 4,
    TIFF_RATIONAL = 5,
    TIFF_SBYTE = 6,
    TIFF_UNDEFINED = 7,
    TIFF_SSHORT = 8,
    TIFF_SLONG = 9,
    TIFF_SRATIONAL = 10,
    TIFF_FLOAT = 11,
    TIFF_DOUBLE = 12,
    TIFF_IFD = 13
};

// The TIFF, EXIF, DNG and CinemaDNG tag numbers the reader knows.
enum tiffTagCodes : uint16_t {
    NewSubFileType = 254,
    ImageWidth = 256,
    ImageLength = 257,
    BitsPerSample = 258,
    Compression = 259,
    PhotometricInterpretation = 262,
    FillOrder = 266,
    ImageDescription = 270,
    Make = 271,
    Model = 272,
    StripOffsets = 273,
    Orientation = 274,
    SamplesPerPixel = 277,
    RowsPerStrip = 278,
    StripByteCounts = 279,
    PlanarConfiguration = 284,
    Software = 305,
    DateTime = 306,
    Artist = 315,
    TileWidth = 322,
    TileLength = 323,
    TileOffsets = 324,
    TileByteCounts = 325,
    SubIFDs = 330,
    CFARepeatPatternDim = 33421,
    CFAPattern = 33422,
    Copyright = 33432,
    ExposureTime = 33434,
    FNumber = 33437,
    ExifIFD = 34665,
    TimeZoneOffset = 34858,
    DateTimeOriginal = 36867,
    ShutterSpeedValue = 37377,
    ApertureValue = 37378,
    LightSource = 37384,
    FocalLength = 37386,
    ImageNumber = 37393,
    UserComment = 37510,
    DNGVersion = 50706,
    DNGBackwardVersion = 50707,
    UniqueCameraModel = 50708,
    LocalizedCameraModel = 50709,
    CFAPlaneColor = 50710,
    CFALayout = 50711,
    LinearizationTable = 50712,
    BlackLevelRepeatDim = 50713,
    BlackLevel = 50714,
    BlackLevelDeltaH = 50715,
    BlackLevelDeltaV = 50716,
    WhiteLevel = 50717,
    DefaultScale = 50718,
    DefaultCropOrigin = 50719,
    DefaultCropSize = 50720,
    ColorMatrix1 = 50721,
    ColorMatrix2 = 50722,
    CameraCalibration1 = 50723,
    CameraCalibration2 = 50724,
    AnalogBalance = 50727,
    AsShotNeutral = 50728,
    BaselineExposure = 50730,
    BayerGreenSplit = 50733,
    CameraSerialNumber = 50735,
    LensInfo = 50736,
    CalibrationIlluminant1 = 50778,
    CalibrationIlluminant2 = 50779,
    ActiveArea = 50829,
    TimeCodes = 51043,
    FrameRate = 51044,
    TStop = 51058
};

// The entry of the last tag looked up.
struct localIFDEntry
{
    uint16_t Tag = 0;
    uint16_t Type = 0;
    uint32_t Count = 0;
    uint32_t FieldSize = 0;
    const char* pValue = nullptr;
    // The bytes of the buffer from pValue on (the entry printer shows at most 32 of them).
    uint64_t bytesAvailable = 0;
};

std::ostream& operator<<(std::ostream& os, const localIFDEntry& entry);

// Reads the structure of a TIFF file held whole in memory: the header, IFD 0 and the directory
// of the main image, and typed tag values. It never copies or owns the buffer. Structural errors
// are thrown as constant texts; lookups return 0, 1003 (no value), 1010 (absent) or 1011 (not
// exactly one value). Every offset and value range is checked against the buffer before it is
// read. The IFD chain and the EXIF directory are not followed; SubIFDs are read one level deep.
class cd_parseTiff
{
public:
    using IFD = const char;

    cd_parseTiff() = default;

    int32_t configure(const char* buffer, unsigned long long size);

    int32_t getTag(tiffTagCodes tag, std::vector<uint32_t>* value);
    int32_t getTag(tiffTagCodes tag, std::vector<uint16_t>* value);
    int32_t getTag(tiffTagCodes tag, std::vector<uint8_t>* value);
    int32_t getTag(tiffTagCodes tag, std::string* value);
    int32_t getTag(tiffTagCodes tag, std::vector<urational>* value);
    int32_t getTag(tiffTagCodes tag, std::vector<int16_t>* value);
    int32_t getTag(tiffTagCodes tag, std::vector<int32_t>* value);
    int32_t getTag(tiffTagCodes tag, std::vector<srational>* value);
    int32_t getTag(tiffTagCodes tag, std::vector<float>* value);
    int32_t getTag(tiffTagCodes tag, std::vector<double>* value);

    int32_t getTag(tiffTagCodes tag, uint32_t* value);
    int32_t getTag(tiffTagCodes tag, uint16_t* value);
    int32_t getTag(tiffTagCodes tag, int16_t* value);
    int32_t getTag(tiffTagCodes tag, int32_t* value);
    int32_t getTag(tiffTagCodes tag, urational* value);
    int32_t getTag(tiffTagCodes tag, srational* value);
    int32_t getTag(tiffTagCodes tag, float* value);
    int32_t getTag(tiffTagCodes tag, double* value);

    int32_t getlocalIFDEntry(int tagCode);
    const char* locateTag(int tagCode);
    const char* searchIFD(int tagCode, IFD* ifd) const;

    static uint16_t getNativeByteOrder() { return 0x4949; }
    uint16_t byteSwap(uint16_t v) const;
    uint32_t byteSwap(uint32_t v) const;
    double byteSwap(double v) const;

    uint8_t getBYTE(const char* p) const { return uint8_t(*p); }
    uint8_t getASCII(const char* p) const { return uint8_t(*p); }
    uint8_t getUNDEFINED(const char* p) const { return uint8_t(*p); }
    int8_t getSBYTE(const char* p) const { return int8_t(*p); }
    uint16_t getSHORT(const char* p) const;
    int16_t getSSHORT(const char* p) const { return int16_t(getSHORT(p)); }
    uint32_t getLONG(const char* p) const;
    uint32_t getOFFSET(const char* p) const { return getLONG(p); }
    int32_t getSLONG(const char* p) const { return int32_t(getLONG(p)); }
    float getFLOAT(const char* p) const;
    double getDOUBLE(const char* p) const;
    urational getRATIONAL(const char* p) const;
    srational getSRATIONAL(const char* p) const;

    IOstats stats() const { return ioStats; }

    const char* imageBuffer = nullptr;
    uint64_t imageBufferSize = 0;
    IFD* ifd0 = nullptr;
    IFD* mainIFD = nullptr;
    localIFDEntry tag;
    std::vector<int32_t> typeSizes;
    IOstats ioStats;
    int32_t errorCode = 0;
    uint16_t byteOrder = 0;
    bool swapBytes = false;

private:
    IFD* checkedIFD(uint32_t offset) const;
    void refuseType(const char* text) const;
    template <typename T, typename Convert> int32_t readList(tiffTagCodes tag, std::vector<T>* value, Convert convert);
    template <typename T, typename List> int32_t readSingle(tiffTagCodes tag, T* value, T zero);
};
