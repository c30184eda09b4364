#pragma once

#include "mediafiles/XBHeaderLayout.h"

// The fields of a DPX header (SMPTE 268M) that the reader reads: the file information, image
// information, orientation, film and television headers of the first 2048 bytes. Integers are
// in the byte order that the magic gives; texts are 8-bit C strings.
namespace XBDPXLayout {
constexpr int kHeaderSize = 2048;

// File information header.
constexpr XBHeaderField kMagic{0, 4};
constexpr XBHeaderField kImageDataOffset{4, 4};
constexpr XBHeaderField kVersion{8, 8};
constexpr XBHeaderField kTotalFileSize{16, 4};
constexpr XBHeaderField kImageFileName{36, 100};
constexpr XBHeaderField kCreationDateTime{136, 24};
constexpr XBHeaderField kCreator{160, 100};
constexpr XBHeaderField kProjectName{260, 200};

// Image information header: pixels per line, lines per element, then image element 1.
constexpr XBHeaderField kPixelsPerLine{772, 4};
constexpr XBHeaderField kLinesPerElement{776, 4};
constexpr XBHeaderField kElementDescriptor{800, 1};
constexpr XBHeaderField kElementBitSize{803, 1};
constexpr XBHeaderField kElementPacking{804, 2};
constexpr XBHeaderField kElementEncoding{806, 2};
constexpr XBHeaderField kElementDescription{820, 32};

// Orientation header.
constexpr XBHeaderField kXOffset{1408, 4};
constexpr XBHeaderField kYOffset{1412, 4};
constexpr XBHeaderField kXOriginalSize{1424, 4};
constexpr XBHeaderField kYOriginalSize{1428, 4};
constexpr XBHeaderField kInputDeviceName{1556, 32};

// Film information header: the key code parts (text of exactly their widths), the film format.
constexpr XBHeaderField kFilmManufacturerID{1664, 2};
constexpr XBHeaderField kFilmType{1666, 2};
constexpr XBHeaderField kFilmPerforationOffset{1668, 2};
constexpr XBHeaderField kFilmPrefix{1670, 6};
constexpr XBHeaderField kFilmCount{1676, 4};
constexpr XBHeaderField kFilmFormat{1680, 32};
constexpr XBHeaderField kFramePosition{1712, 4};
constexpr XBHeaderField kFrameRateOfOriginal{1724, 4};
constexpr XBHeaderField kSlateInformation{1764, 100};

// Television information header: the BCD time code, the frame rate, and the reel name that
// some writers keep in the reserved area.
constexpr XBHeaderField kSMPTETimecode{1920, 4};
constexpr XBHeaderField kTemporalSamplingRate{1940, 4};
constexpr XBHeaderField kReelName{1972, 76};
} // namespace XBDPXLayout
