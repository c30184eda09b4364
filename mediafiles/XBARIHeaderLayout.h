#pragma once

#include "mediafiles/XBHeaderLayout.h"

// The fields of an ARRIRAW frame header (the first 4096 bytes of an ".ari" file) that the reader
// reads; every integer and float is little-endian, texts are UTF-8 of the field's width.
namespace XBARILayout {
constexpr int kHeaderSize = 4096;

constexpr XBHeaderField kMagic{0, 4};
constexpr XBHeaderField kVersion{12, 4};

// Version 1.
namespace V1 {
constexpr XBHeaderField kWidth{16, 4};
constexpr XBHeaderField kHeight{20, 4};
constexpr XBHeaderField kProjectFps{64, 4};
constexpr XBHeaderField kTimecode{68, 4};
constexpr XBHeaderField kTakeNumber{76, 4};
constexpr XBHeaderField kProductionName{80, 32};
} // namespace V1

// Version 3: image data information.
constexpr XBHeaderField kWidth{20, 4};
constexpr XBHeaderField kHeight{24, 4};
constexpr XBHeaderField kDataType{28, 4};
constexpr XBHeaderField kDataSpace{32, 4};
constexpr XBHeaderField kActiveImageLeft{36, 4};
constexpr XBHeaderField kActiveImageTop{40, 4};
constexpr XBHeaderField kActiveImageWidth{44, 4};
constexpr XBHeaderField kActiveImageHeight{48, 4};
constexpr XBHeaderField kFullImageLeft{52, 4};
constexpr XBHeaderField kFullImageTop{56, 4};
constexpr XBHeaderField kFullImageWidth{60, 4};
constexpr XBHeaderField kFullImageHeight{64, 4};

// Image content information.
constexpr XBHeaderField kWhiteBalance{92, 4};
constexpr XBHeaderField kGreenTintFactor{96, 4};
// Three floats: the red, green and blue white-balance factors.
constexpr XBHeaderField kWhiteBalanceFactor{100, 4};
constexpr XBHeaderField kWBApplied{112, 4};
constexpr XBHeaderField kExposureIndex{116, 4};
constexpr XBHeaderField kBlackLevel{120, 4};
constexpr XBHeaderField kWhiteLevel{124, 4};
// Twelve floats.
constexpr XBHeaderField kColorMatrix{128, 48};
constexpr XBHeaderField kDesaturationHigh{176, 4};
constexpr XBHeaderField kDesaturationLow{180, 4};
constexpr XBHeaderField kHLDesaturation{184, 4};
constexpr XBHeaderField kSharpness{192, 4};
constexpr XBHeaderField kPixelAspectRatio{196, 4};
constexpr XBHeaderField kFlip{200, 4};
constexpr XBHeaderField kLookFile{204, 32};
// Nine floats each: the look's CDL slope, offset and power for red, green and blue.
constexpr XBHeaderField kCDLSlopeR{256, 4};
constexpr XBHeaderField kCDLOffsetR{268, 4};
constexpr XBHeaderField kCDLPowerR{280, 4};

// Camera data information.
constexpr XBHeaderField kCameraType{356, 4};
constexpr XBHeaderField kCameraRevision{360, 4};
constexpr XBHeaderField kFirmwareVersion{364, 4};
constexpr XBHeaderField kCameraSerialNumber{368, 4};
constexpr XBHeaderField kCameraID{372, 4};
constexpr XBHeaderField kCameraIndex{376, 4};
constexpr XBHeaderField kExposureTime{396, 4};
// The shutter angle times 1000.
constexpr XBHeaderField kShutterAngle{400, 4};
constexpr XBHeaderField kSensorFps{416, 4};
constexpr XBHeaderField kProjectFps{420, 4};
// Eight 16-byte time code records from here (master, LTC, VITC, ToD, user, edge, clip, run):
// the BCD time code word, a word not read, the drop flag (bit 31) with the rate times 1000,
// and a word not read.
constexpr XBHeaderField kTimecodeRecord{424, 16};
constexpr int kTimecodeRecords = 8;
constexpr int kRecordTimecode = 0;
constexpr int kRecordRateAndDrop = 8;
constexpr XBHeaderField kMagazineSerialNumber{616, 4};
constexpr XBHeaderField kContentCameraType{668, 8};
constexpr XBHeaderField kRecorderType{676, 8};

// Lens data information.
constexpr XBHeaderField kFocusUnit{884, 4};
constexpr XBHeaderField kFocusDistance{888, 4};
constexpr XBHeaderField kFocalLength{892, 4};
constexpr XBHeaderField kLensSerialNumber{896, 4};
constexpr XBHeaderField kAperture{900, 4};
constexpr XBHeaderField kNDFilter{904, 4};
constexpr XBHeaderField kUVFilter{908, 4};
constexpr XBHeaderField kIRFilter{912, 4};
constexpr XBHeaderField kIRBlackFilter{916, 4};
constexpr XBHeaderField kLensModel{920, 32};

// Clip information.
constexpr XBHeaderField kCircleTake{1268, 4};
constexpr XBHeaderField kReelName{1272, 8};
constexpr XBHeaderField kSceneName{1280, 16};
constexpr XBHeaderField kTakeName{1296, 8};
constexpr XBHeaderField kDirector{1304, 32};
constexpr XBHeaderField kDoP{1336, 32};
constexpr XBHeaderField kProductionName{1368, 32};
constexpr XBHeaderField kCompany{1400, 32};
constexpr XBHeaderField kNotes{1432, 256};

// Sound information.
constexpr XBHeaderField kSoundFileName{1836, 32};
constexpr XBHeaderField kSoundRollName{1868, 32};
constexpr XBHeaderField kSceneFileName{1900, 32};
constexpr XBHeaderField kTakeFileName{1932, 32};
constexpr XBHeaderField kSoundInfo{1964, 32};
} // namespace XBARILayout
