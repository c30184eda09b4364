/*
 * Declares the enumeration types that describe where clip metadata comes from, along with the
 * frame rates and hash modes. One macro stamps out the classes, each with a static pair for the
 * list and the default and a virtual pair that calls it, so code holding a KUEnum gets the list of
 * the actual type. Inheritance between the classes mirrors how the lists extend one another. The
 * free functions give direct access to single elements without a search through a list.
 */
#pragma once

#include "utilities/values/KUEnum.h"

#include <vector>

// The metadata-source, frame-rate and hash-mode enumerations. Each lists its parent's elements
// first, then its own; the elements are made once per process and are also published as the
// functions named after the constants below.
#define XB_DECLARE_ENUM(Class, Base)                                                                       \
    class Class : public Base                                                                               \
    {                                                                                                       \
        KP_OBJECT(Class)                                                                                    \
    public:                                                                                                 \
        static std::vector<KUEnumElementRef> classElements();                                               \
        static KUEnumElementRef classDefaultElement();                                                      \
        std::vector<KUEnumElementRef> elements() const override { return classElements(); }                \
        KUEnumElementRef defaultElement() const override { return classDefaultElement(); }                 \
    };

// A base must be declared before the classes built on it, so the order of these lines matters. The
// static functions hide the base's: XBEnumReelName::classElements() gives the folder entries
// alone, even though XBEnumReelNameDPX derives from it. A new line here also needs both static
// functions defined in the source file.
XB_DECLARE_ENUM(XBEnumReelName, KUEnum)
XB_DECLARE_ENUM(XBEnumReelNameDPX, XBEnumReelName)
XB_DECLARE_ENUM(XBEnumTimecodeSource, KUEnum)
XB_DECLARE_ENUM(XBEnumTimecodeSourceQT, XBEnumTimecodeSource)
XB_DECLARE_ENUM(XBEnumTimecodeSourceQTTrack, XBEnumTimecodeSourceQT)
XB_DECLARE_ENUM(XBEnumTimecodeSourceDPX, XBEnumTimecodeSource)
XB_DECLARE_ENUM(XBEnumASA, KUEnum)
XB_DECLARE_ENUM(XBEnumFPSSource, KUEnum)
XB_DECLARE_ENUM(XBEnumFPSSourceDPX, XBEnumFPSSource)
XB_DECLARE_ENUM(XBEnumClipNameSourceFileSequence, KUEnum)
XB_DECLARE_ENUM(XBEnumFPS, KUEnum)
XB_DECLARE_ENUM(XBEnumHashMode, KUEnum)

#undef XB_DECLARE_ENUM

class XBEnumColorspace : public KUEnum
{
    // Repeats by hand the four members the macro would generate, because this class has named
    // accessors as well.
    KP_OBJECT(XBEnumColorspace)
public:
    static std::vector<KUEnumElementRef> classElements();
    // Gives the QuickTime metadata entry, whose represented object is a string, unlike the numbers
    // of the other entries.
    static KUEnumElementRef classDefaultElement();
    std::vector<KUEnumElementRef> elements() const override { return classElements(); }
    KUEnumElementRef defaultElement() const override { return classDefaultElement(); }

    // These accessors return refs by value; the free functions for the same elements return
    // references.
    static KUEnumElementRef qtMetadata();
    static KUEnumElementRef cinestyle();
    static KUEnumElementRef sLog();
    static KUEnumElementRef cLog();
    // With the film style matrix; its represented number is 2, that of logCWithoutMatrix() is 1.
    static KUEnumElementRef logC();
    static KUEnumElementRef logCWithoutMatrix();
    static KUEnumElementRef rec709();
    static KUEnumElementRef dciP3();
};

// Reel-name sources.
const KUEnumElementRef& XBReelNameSourceFolderNameOneUp();
// Shares its name "../.." with KXClipNameSourceTwoUp(), so the name does not identify the element.
const KUEnumElementRef& XBReelNameSourceFolderNameTwoUp();
const KUEnumElementRef& XBReelNameSourceFolderNameThreeUp();
// This and the next one are listed by XBEnumReelNameDPX but not by XBEnumReelName; this one is the
// DPX default.
const KUEnumElementRef& KXReelNameSourceDPXHeaderReelName();
const KUEnumElementRef& KXReelNameSourceDPXHeaderInputDevice();
// Timecode sources.
const KUEnumElementRef& XBEnumTimecodeSourceFileCreateDate();
// Listed by XBEnumTimecodeSourceQT and, through inheritance, by XBEnumTimecodeSourceQTTrack.
const KUEnumElementRef& KXTimecodeSourceQTCreateDate();
// Listed by XBEnumTimecodeSourceQTTrack alone, as its default.
const KUEnumElementRef& KXEnumTimecodeSourceTCTrack();
const KUEnumElementRef& XBTimecodeSourceDPXHeader();
const KUEnumElementRef& XBTimecodeSourceFileNumbering();
// Colour spaces.
const KUEnumElementRef& XBEnumColorSpaceRec709();
const KUEnumElementRef& XBEnumColorSpaceLogC();
const KUEnumElementRef& XBEnumColorSpaceLogCWithoutMatrix();
const KUEnumElementRef& XBEnumColorSpaceDciP3();
const KUEnumElementRef& XBEnumColorSpaceCinestyle();
const KUEnumElementRef& XBEnumColorSpaceSLog();
const KUEnumElementRef& XBEnumColorSpaceCLog();
const KUEnumElementRef& XBEnumColorSpaceQTMetadata();
// ASA values.
const KUEnumElementRef& XBManualASA160();
const KUEnumElementRef& XBManualASA200();
const KUEnumElementRef& XBManualASA250();
const KUEnumElementRef& XBManualASA320();
const KUEnumElementRef& XBManualASA400();
const KUEnumElementRef& XBManualASA500();
const KUEnumElementRef& XBManualASA640();
// The default of XBEnumASA.
const KUEnumElementRef& XBManualASA800();
const KUEnumElementRef& XBManualASA1000();
const KUEnumElementRef& XBManualASA1280();
const KUEnumElementRef& XBManualASA1600();
const KUEnumElementRef& XBManualASA2560();
const KUEnumElementRef& XBManualASA3200();
// Frame-rate sources.
const KUEnumElementRef& KXEnumFPSSourceCustom();
// The default of XBEnumFPSSourceDPX, whose list starts with the inherited KXEnumFPSSourceCustom().
const KUEnumElementRef& KXEnumFPSSourceDPXOriginal();
const KUEnumElementRef& KXEnumFPSSourceDPXVideo();
// Clip-name sources of file sequences.
const KUEnumElementRef& KXClipNameSourceFilePrefix();
const KUEnumElementRef& KXClipNameSourceOneUp();
const KUEnumElementRef& KXClipNameSourceTwoUp();
const KUEnumElementRef& KXClipNameSourceThreeUp();
// Frame rates (single-precision floats; the fractional ones are the integer rate ÷ 1.001f).
const KUEnumElementRef& XBEnumFPS2398();
// The default of XBEnumFPS, though second in its list.
const KUEnumElementRef& XBEnumFPS24();
const KUEnumElementRef& XBEnumFPS25();
const KUEnumElementRef& XBEnumFPS2997();
const KUEnumElementRef& XBEnumFPS30();
const KUEnumElementRef& XBEnumFPS50();
const KUEnumElementRef& XBEnumFPS5994();
const KUEnumElementRef& XBEnumFPS60();
// Hash modes.
const KUEnumElementRef& XBEnumHashModeMHL();
const KUEnumElementRef& XBEnumHashModeMD5();
const KUEnumElementRef& XBEnumHashModeSHA1();
