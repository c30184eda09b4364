/*
 * Supplies the fixed lists of choices behind the enumeration classes, and the functions that hand
 * out single choices. The own elements of each type sit in one table, built by a function in the
 * unnamed namespace; classElements() copies the parent's list and appends that table, while
 * classDefaultElement() and the constants pick from it by position. Table order is therefore part
 * of the contract: moving an entry changes what a constant or a default returns. Hash modes differ
 * in that their constants are read from named struct members, and only list and default depend on
 * the table.
 */
#include "mediafiles/XBEnumerations.h"

// The elements of each type are made together, in the order of their table, on first use of
// the type or of one of its constants, and kept for the life of the process.
namespace {

// Both narrow strings are decoded as UTF-8. The represented object is a string in some tables and
// a number in others, so code reading it has to know which type it is dealing with.
KUEnumElementRef xbEnumElement(const char* identifier, const char* name, const QVariant& representedObject)
{
    return KUEnumElementRef(KUEnumElement::sourceWithIdentifier(QString::fromUtf8(identifier), QString::fromUtf8(name), representedObject));
}

// Positions 0 to 2 are hard-wired in the accessors further down. An entry put in front of ".."
// would turn up as XBReelNameSourceFolderNameOneUp() and as the default, so a new one goes at the
// end, or the indices move with it.
const std::vector<KUEnumElementRef>& xbEnumOwnElementsReelName()
{
    // A function-local static is built once, on the first call, even when several threads arrive
    // together, and it works during the static initialisation of other source files. The vector is
    // const and never grows, which keeps the references handed out by the accessors valid.
    static const std::vector<KUEnumElementRef> elements{
        xbEnumElement("com.korvane.metadataSource.reelname.dpx.folderNameOneUp", "..", QStringLiteral("KXReelNameSourceFolderNameOneUp")),
        xbEnumElement("com.korvane.metadataSource.reelname.dpx.folderNameTwoUp", "../..", QStringLiteral("KXReelNameSourceFolderNameTwoUp")),
        xbEnumElement("com.korvane.metadataSource.reelname.dpx.folderNameThreeUp", "../../..", QStringLiteral("KXReelNameSourceFolderNameThreeUp")),
    };
    return elements;
}

// Holds just the two entries added to the folder entries of XBEnumReelName. The folder identifiers
// contain "reelname.dpx" as well, so the identifier prefix does not tell which of the two classes
// an element comes from.
const std::vector<KUEnumElementRef>& xbEnumOwnElementsReelNameDPX()
{
    static const std::vector<KUEnumElementRef> elements{
        xbEnumElement("com.korvane.metadataSource.reelname.dpx.reelname", "DPX Reel Name", QStringLiteral("KXReelNameSourceDPXHeaderReelName")),
        xbEnumElement("com.korvane.metadataSource.reelname.dpx.inputDevice", "DPX Input Device", QStringLiteral("KXReelNameSourceDPXHeaderInputDevice")),
    };
    return elements;
}

// The represented string is spelled KX... while the accessor for this element starts with XB. The
// strings are independent literals, so renaming a function must not lead to renaming them.
const std::vector<KUEnumElementRef>& xbEnumOwnElementsTimecodeSource()
{
    static const std::vector<KUEnumElementRef> elements{
        xbEnumElement("com.korvane.metadataSource.timecode.fileCreateDate", "File create date", QStringLiteral("KXEnumTimecodeSourceFileCreateDate")),
    };
    return elements;
}

const std::vector<KUEnumElementRef>& xbEnumOwnElementsTimecodeSourceQT()
{
    static const std::vector<KUEnumElementRef> elements{
        xbEnumElement("com.korvane.metadataSource.timecode.quicktime.headerCreateDate", "Quicktime header create date", QStringLiteral("KXTimecodeSourceQTCreateDate")),
    };
    return elements;
}

const std::vector<KUEnumElementRef>& xbEnumOwnElementsTimecodeSourceQTTrack()
{
    static const std::vector<KUEnumElementRef> elements{
        xbEnumElement("com.korvane.metadataSource.timecode.tctrack", "Timecode track", QStringLiteral("KXEnumTimecodeSourceTCTrack")),
    };
    return elements;
}

// Position 0 is the header entry, which is also the default of the DPX type; position 1 is file
// numbering.
const std::vector<KUEnumElementRef>& xbEnumOwnElementsTimecodeSourceDPX()
{
    static const std::vector<KUEnumElementRef> elements{
        xbEnumElement("com.korvane.metadataSource.timecode.dpx.header", "DPX Header", QStringLiteral("KXTimecodeSourceDPXHeader")),
        xbEnumElement("com.korvane.metadataSource.timecode.dpx.fileNumbering", "File Numbering", QStringLiteral("KXTimecodeSourceFileNumbering")),
    };
    return elements;
}

// Positions and represented numbers are two separate numberings: position 1 carries 2 and position
// 2 carries 1. Use the accessors for elements and the represented object for the number, never one
// in place of the other.
const std::vector<KUEnumElementRef>& xbEnumOwnElementsColorspace()
{
    // Seven entries carry an int and the last one a string. Check the type before converting:
    // toInt() on "QTMetadata" fails and yields 0, which is also the number of Rec. 709.
    static const std::vector<KUEnumElementRef> elements{
        xbEnumElement("com.korvane.metadataSource.colorspace.userSelection.rec709", "Rec. 709", QVariant(0)),
        xbEnumElement("com.korvane.metadataSource.colorspace.userSelection.logc", "LogC with Film Style Matrix", QVariant(2)),
        xbEnumElement("com.korvane.metadataSource.colorspace.userSelection.logcNoMatrix", "LogC", QVariant(1)),
        xbEnumElement("com.korvane.metadataSource.colorspace.userSelection.dcip3", "Dci P3", QVariant(3)),
        xbEnumElement("com.korvane.metadataSource.colorspace.userSelection.cinestyle", "Cinestyle", QVariant(4)),
        xbEnumElement("com.korvane.metadataSource.colorspace.userSelection.sLog", "SLog", QVariant(5)),
        xbEnumElement("com.korvane.metadataSource.colorspace.userSelection.cLog", "CLog", QVariant(6)),
        xbEnumElement("com.korvane.metadataSource.colorspace.alexa.qtmetadata", "Quicktime metadata", QStringLiteral("QTMetadata")),
    };
    return elements;
}

// The number is carried as an int and repeated as text in name and identifier, so the three have
// to be changed together. A value between the steps, such as 2000, has no element.
const std::vector<KUEnumElementRef>& xbEnumOwnElementsASA()
{
    static const std::vector<KUEnumElementRef> elements{
        xbEnumElement("com.korvane.metadataSource.asa.userSelection.160", "160", QVariant(160)),
        xbEnumElement("com.korvane.metadataSource.asa.userSelection.200", "200", QVariant(200)),
        xbEnumElement("com.korvane.metadataSource.asa.userSelection.250", "250", QVariant(250)),
        xbEnumElement("com.korvane.metadataSource.asa.userSelection.320", "320", QVariant(320)),
        xbEnumElement("com.korvane.metadataSource.asa.userSelection.400", "400", QVariant(400)),
        xbEnumElement("com.korvane.metadataSource.asa.userSelection.500", "500", QVariant(500)),
        xbEnumElement("com.korvane.metadataSource.asa.userSelection.640", "640", QVariant(640)),
        xbEnumElement("com.korvane.metadataSource.asa.userSelection.800", "800", QVariant(800)),
        xbEnumElement("com.korvane.metadataSource.asa.userSelection.1000", "1000", QVariant(1000)),
        xbEnumElement("com.korvane.metadataSource.asa.userSelection.1280", "1280", QVariant(1280)),
        xbEnumElement("com.korvane.metadataSource.asa.userSelection.1600", "1600", QVariant(1600)),
        xbEnumElement("com.korvane.metadataSource.asa.userSelection.2560", "2560", QVariant(2560)),
        xbEnumElement("com.korvane.metadataSource.asa.userSelection.3200", "3200", QVariant(3200)),
    };
    return elements;
}

// These entries name where a rate comes from and carry strings; the rates themselves, as floats,
// are in xbEnumOwnElementsFPS().
const std::vector<KUEnumElementRef>& xbEnumOwnElementsFPSSource()
{
    static const std::vector<KUEnumElementRef> elements{
        xbEnumElement("com.korvane.metadataSource.framesPerSecond.custom", "Custom", QStringLiteral("KXEnumFPSSourceCustom")),
    };
    return elements;
}

const std::vector<KUEnumElementRef>& xbEnumOwnElementsFPSSourceDPX()
{
    static const std::vector<KUEnumElementRef> elements{
        xbEnumElement("com.korvane.metadataSource.framesPerSecond.dpx.original", "DPX Original", QStringLiteral("KXEnumFPSSourceDPXOriginal")),
        xbEnumElement("com.korvane.metadataSource.framesPerSecond.dpx.video", "DPX Video", QStringLiteral("KXEnumFPSSourceDPXVideo")),
    };
    return elements;
}

// Three names, "..", "../.." and "../../..", also occur in the reel-name table. Identifier and
// represented object differ, so an element must not be looked up by its name alone.
const std::vector<KUEnumElementRef>& xbEnumOwnElementsClipNameSource()
{
    static const std::vector<KUEnumElementRef> elements{
        xbEnumElement("com.korvane.metadataSource.clipName.fileSequence.prefix", "File prefix", QStringLiteral("KXClipNameSourceFilePrefix")),
        xbEnumElement("com.korvane.metadataSource.clipName.fileSequence.oneFolderUp", "..", QStringLiteral("KXClipNameSourceOneUp")),
        xbEnumElement("com.korvane.metadataSource.clipName.fileSequence.twoFolderUp", "../..", QStringLiteral("KXClipNameSourceTwoUp")),
        xbEnumElement("com.korvane.metadataSource.clipName.fileSequence.threeFolderUp", "../../..", QStringLiteral("KXClipNameSourceThreeUp")),
    };
    return elements;
}

const std::vector<KUEnumElementRef>& xbEnumOwnElementsFPS()
{
    // The names are rounded while the values are not: 24 / 1.001 is about 23.976, shown as 23.98.
    // As the variants hold floats, comparing a fractional one for equality with the same quotient
    // computed in double fails; whole rates such as 25 compare equal.
    static const std::vector<KUEnumElementRef> elements{
        xbEnumElement("com.korvane.fps.2398", "23.98 fps", QVariant(float(24.0f / 1.001f))),
        xbEnumElement("com.korvane.fps.24", "24 fps", QVariant(float(24.0f))),
        xbEnumElement("com.korvane.fps.25", "25 fps", QVariant(float(25.0f))),
        xbEnumElement("com.korvane.fps.2997", "29.97 fps", QVariant(float(30.0f / 1.001f))),
        xbEnumElement("com.korvane.fps.30", "30 fps", QVariant(float(30.0f))),
        xbEnumElement("com.korvane.fps.50", "50 fps", QVariant(float(50.0f))),
        xbEnumElement("com.korvane.fps.5994", "59.94 fps", QVariant(float(60.0f / 1.001f))),
        xbEnumElement("com.korvane.fps.60", "60 fps", QVariant(float(60.0f))),
    };
    return elements;
}

// Keeps the hash elements under member names, so that the constants do not depend on the order of
// the list. The members are initialised in declaration order, MD5 first, although the list starts
// with MHL.
struct XBHashModeElements
{
    KUEnumElementRef md5 = xbEnumElement("com.korvane.copyOption.hashMode.md5", "MD 5 (Legacy)", QStringLiteral("md5"));
    KUEnumElementRef sha1 = xbEnumElement("com.korvane.copyOption.hashMode.sha1", "SHA 1 (Legacy)", QStringLiteral("sha1"));
    KUEnumElementRef mhl = xbEnumElement("com.korvane.copyOption.hashMode.mhl", "MHL (Recommended)", QStringLiteral("mhl"));
};

const XBHashModeElements& xbHashModeElements()
{
    // The single instance from which both the table and the three constants are served.
    static const XBHashModeElements elements;
    return elements;
}

// Reordering this table changes the listing and the default, which is position 0, but leaves the
// constants alone.
const std::vector<KUEnumElementRef>& xbEnumOwnElementsHashMode()
{
    // Calling xbHashModeElements() here builds the struct first if no constant has been asked for
    // yet, so the order of first use does not matter.
    static const std::vector<KUEnumElementRef> elements{xbHashModeElements().mhl, xbHashModeElements().md5,
                                                        xbHashModeElements().sha1};
    return elements;
}

// Takes the parent list by value because it is extended in place; a temporary from a parent's
// classElements() can be moved in. The tables are only read, so a caller may change the returned
// vector without affecting later calls.
std::vector<KUEnumElementRef> xbEnumJoined(std::vector<KUEnumElementRef> parent, const std::vector<KUEnumElementRef>& own)
{
    parent.insert(parent.end(), own.begin(), own.end());
    return parent;
}

} // namespace

// The empty first argument marks a type at the top of its chain: nothing is taken over from
// KUEnum.
std::vector<KUEnumElementRef> XBEnumReelName::classElements()
{
    return xbEnumJoined(std::vector<KUEnumElementRef>(), xbEnumOwnElementsReelName());
}

// The default is the folder one level up, the same entry that XBReelNameSourceFolderNameOneUp()
// returns.
KUEnumElementRef XBEnumReelName::classDefaultElement()
{
    return xbEnumOwnElementsReelName().at(0);
}

// Returns a reference into the static table rather than a copy; at() would throw if the table
// became shorter than the index.
const KUEnumElementRef& XBReelNameSourceFolderNameOneUp()
{
    return xbEnumOwnElementsReelName().at(0);
}

const KUEnumElementRef& XBReelNameSourceFolderNameTwoUp()
{
    return xbEnumOwnElementsReelName().at(1);
}

const KUEnumElementRef& XBReelNameSourceFolderNameThreeUp()
{
    return xbEnumOwnElementsReelName().at(2);
}

// Gives five entries: the three folder levels, then the two DPX ones. Positions in this joined
// list differ from those in the own table: "DPX Reel Name" is 3 here and 0 there.
std::vector<KUEnumElementRef> XBEnumReelNameDPX::classElements()
{
    return xbEnumJoined(XBEnumReelName::classElements(), xbEnumOwnElementsReelNameDPX());
}

// Taken from the own table, so the default is "DPX Reel Name" and not the parent's "..", which
// still comes first in the list.
KUEnumElementRef XBEnumReelNameDPX::classDefaultElement()
{
    return xbEnumOwnElementsReelNameDPX().at(0);
}

const KUEnumElementRef& KXReelNameSourceDPXHeaderReelName()
{
    return xbEnumOwnElementsReelNameDPX().at(0);
}

const KUEnumElementRef& KXReelNameSourceDPXHeaderInputDevice()
{
    return xbEnumOwnElementsReelNameDPX().at(1);
}

// The file create date heads the lists of the QuickTime and DPX types too, because both build on
// this one.
std::vector<KUEnumElementRef> XBEnumTimecodeSource::classElements()
{
    return xbEnumJoined(std::vector<KUEnumElementRef>(), xbEnumOwnElementsTimecodeSource());
}

KUEnumElementRef XBEnumTimecodeSource::classDefaultElement()
{
    return xbEnumOwnElementsTimecodeSource().at(0);
}

const KUEnumElementRef& XBEnumTimecodeSourceFileCreateDate()
{
    return xbEnumOwnElementsTimecodeSource().at(0);
}

// Gives the file create date followed by the QuickTime header create date.
std::vector<KUEnumElementRef> XBEnumTimecodeSourceQT::classElements()
{
    return xbEnumJoined(XBEnumTimecodeSource::classElements(), xbEnumOwnElementsTimecodeSourceQT());
}

KUEnumElementRef XBEnumTimecodeSourceQT::classDefaultElement()
{
    return xbEnumOwnElementsTimecodeSourceQT().at(0);
}

const KUEnumElementRef& KXTimecodeSourceQTCreateDate()
{
    return xbEnumOwnElementsTimecodeSourceQT().at(0);
}

// Third level of the chain: the parent call already brings in the grandparent's entry, giving file
// create date, header create date and timecode track, in that order.
std::vector<KUEnumElementRef> XBEnumTimecodeSourceQTTrack::classElements()
{
    return xbEnumJoined(XBEnumTimecodeSourceQT::classElements(), xbEnumOwnElementsTimecodeSourceQTTrack());
}

// The default is the last entry of the joined list, at position 2, not the first.
KUEnumElementRef XBEnumTimecodeSourceQTTrack::classDefaultElement()
{
    return xbEnumOwnElementsTimecodeSourceQTTrack().at(0);
}

const KUEnumElementRef& KXEnumTimecodeSourceTCTrack()
{
    return xbEnumOwnElementsTimecodeSourceQTTrack().at(0);
}

// Builds on XBEnumTimecodeSource directly, beside the QuickTime branch, so the list has the file
// create date and the two DPX entries but no QuickTime ones.
std::vector<KUEnumElementRef> XBEnumTimecodeSourceDPX::classElements()
{
    return xbEnumJoined(XBEnumTimecodeSource::classElements(), xbEnumOwnElementsTimecodeSourceDPX());
}

// "DPX Header" is position 0 of the own table but position 1 of the joined list.
KUEnumElementRef XBEnumTimecodeSourceDPX::classDefaultElement()
{
    return xbEnumOwnElementsTimecodeSourceDPX().at(0);
}

const KUEnumElementRef& XBTimecodeSourceDPXHeader()
{
    return xbEnumOwnElementsTimecodeSourceDPX().at(0);
}

const KUEnumElementRef& XBTimecodeSourceFileNumbering()
{
    return xbEnumOwnElementsTimecodeSourceDPX().at(1);
}

std::vector<KUEnumElementRef> XBEnumColorspace::classElements()
{
    return xbEnumJoined(std::vector<KUEnumElementRef>(), xbEnumOwnElementsColorspace());
}

// Position 7 is "Quicktime metadata", the one entry whose represented object is a string. Code
// handling the default must therefore cope with something other than a number.
KUEnumElementRef XBEnumColorspace::classDefaultElement()
{
    return xbEnumOwnElementsColorspace().at(7);
}

const KUEnumElementRef& XBEnumColorSpaceRec709()
{
    return xbEnumOwnElementsColorspace().at(0);
}

// The variant with the film style matrix, whose represented number is 2 although it stands at
// position 1.
const KUEnumElementRef& XBEnumColorSpaceLogC()
{
    return xbEnumOwnElementsColorspace().at(1);
}

// The variant without the matrix, whose represented number is 1 although it stands at position 2.
const KUEnumElementRef& XBEnumColorSpaceLogCWithoutMatrix()
{
    return xbEnumOwnElementsColorspace().at(2);
}

const KUEnumElementRef& XBEnumColorSpaceDciP3()
{
    return xbEnumOwnElementsColorspace().at(3);
}

const KUEnumElementRef& XBEnumColorSpaceCinestyle()
{
    return xbEnumOwnElementsColorspace().at(4);
}

const KUEnumElementRef& XBEnumColorSpaceSLog()
{
    return xbEnumOwnElementsColorspace().at(5);
}

const KUEnumElementRef& XBEnumColorSpaceCLog()
{
    return xbEnumOwnElementsColorspace().at(6);
}

const KUEnumElementRef& XBEnumColorSpaceQTMetadata()
{
    return xbEnumOwnElementsColorspace().at(7);
}

std::vector<KUEnumElementRef> XBEnumASA::classElements()
{
    return xbEnumJoined(std::vector<KUEnumElementRef>(), xbEnumOwnElementsASA());
}

// Position 7 is 800. A value inserted below it, say 100 at the front, would silently turn the
// default into 640 unless this index and those of the constants were raised.
KUEnumElementRef XBEnumASA::classDefaultElement()
{
    return xbEnumOwnElementsASA().at(7);
}

const KUEnumElementRef& XBManualASA160()
{
    return xbEnumOwnElementsASA().at(0);
}

const KUEnumElementRef& XBManualASA200()
{
    return xbEnumOwnElementsASA().at(1);
}

const KUEnumElementRef& XBManualASA250()
{
    return xbEnumOwnElementsASA().at(2);
}

const KUEnumElementRef& XBManualASA320()
{
    return xbEnumOwnElementsASA().at(3);
}

const KUEnumElementRef& XBManualASA400()
{
    return xbEnumOwnElementsASA().at(4);
}

const KUEnumElementRef& XBManualASA500()
{
    return xbEnumOwnElementsASA().at(5);
}

const KUEnumElementRef& XBManualASA640()
{
    return xbEnumOwnElementsASA().at(6);
}

// The same entry as the default, so the two indices have to stay equal.
const KUEnumElementRef& XBManualASA800()
{
    return xbEnumOwnElementsASA().at(7);
}

const KUEnumElementRef& XBManualASA1000()
{
    return xbEnumOwnElementsASA().at(8);
}

const KUEnumElementRef& XBManualASA1280()
{
    return xbEnumOwnElementsASA().at(9);
}

const KUEnumElementRef& XBManualASA1600()
{
    return xbEnumOwnElementsASA().at(10);
}

const KUEnumElementRef& XBManualASA2560()
{
    return xbEnumOwnElementsASA().at(11);
}

const KUEnumElementRef& XBManualASA3200()
{
    return xbEnumOwnElementsASA().at(12);
}

// On its own this type offers nothing but "Custom".
std::vector<KUEnumElementRef> XBEnumFPSSource::classElements()
{
    return xbEnumJoined(std::vector<KUEnumElementRef>(), xbEnumOwnElementsFPSSource());
}

KUEnumElementRef XBEnumFPSSource::classDefaultElement()
{
    return xbEnumOwnElementsFPSSource().at(0);
}

const KUEnumElementRef& KXEnumFPSSourceCustom()
{
    return xbEnumOwnElementsFPSSource().at(0);
}

// Gives "Custom", "DPX Original" and "DPX Video"; the entry inherited from the parent stays in
// front.
std::vector<KUEnumElementRef> XBEnumFPSSourceDPX::classElements()
{
    return xbEnumJoined(XBEnumFPSSource::classElements(), xbEnumOwnElementsFPSSourceDPX());
}

// "DPX Original" is the default here, replacing the parent's "Custom".
KUEnumElementRef XBEnumFPSSourceDPX::classDefaultElement()
{
    return xbEnumOwnElementsFPSSourceDPX().at(0);
}

const KUEnumElementRef& KXEnumFPSSourceDPXOriginal()
{
    return xbEnumOwnElementsFPSSourceDPX().at(0);
}

const KUEnumElementRef& KXEnumFPSSourceDPXVideo()
{
    return xbEnumOwnElementsFPSSourceDPX().at(1);
}

std::vector<KUEnumElementRef> XBEnumClipNameSourceFileSequence::classElements()
{
    return xbEnumJoined(std::vector<KUEnumElementRef>(), xbEnumOwnElementsClipNameSource());
}

// The file prefix is the default; the folder levels follow it in the table, so one level up is
// position 1 here but position 0 among the reel names.
KUEnumElementRef XBEnumClipNameSourceFileSequence::classDefaultElement()
{
    return xbEnumOwnElementsClipNameSource().at(0);
}

const KUEnumElementRef& KXClipNameSourceFilePrefix()
{
    return xbEnumOwnElementsClipNameSource().at(0);
}

// Not interchangeable with XBReelNameSourceFolderNameOneUp(), although both are named "..".
const KUEnumElementRef& KXClipNameSourceOneUp()
{
    return xbEnumOwnElementsClipNameSource().at(1);
}

const KUEnumElementRef& KXClipNameSourceTwoUp()
{
    return xbEnumOwnElementsClipNameSource().at(2);
}

const KUEnumElementRef& KXClipNameSourceThreeUp()
{
    return xbEnumOwnElementsClipNameSource().at(3);
}

std::vector<KUEnumElementRef> XBEnumFPS::classElements()
{
    return xbEnumJoined(std::vector<KUEnumElementRef>(), xbEnumOwnElementsFPS());
}

// The default is 24 fps at position 1, since the table starts with 23.98.
KUEnumElementRef XBEnumFPS::classDefaultElement()
{
    return xbEnumOwnElementsFPS().at(1);
}

const KUEnumElementRef& XBEnumFPS2398()
{
    return xbEnumOwnElementsFPS().at(0);
}

const KUEnumElementRef& XBEnumFPS24()
{
    return xbEnumOwnElementsFPS().at(1);
}

const KUEnumElementRef& XBEnumFPS25()
{
    return xbEnumOwnElementsFPS().at(2);
}

const KUEnumElementRef& XBEnumFPS2997()
{
    return xbEnumOwnElementsFPS().at(3);
}

const KUEnumElementRef& XBEnumFPS30()
{
    return xbEnumOwnElementsFPS().at(4);
}

const KUEnumElementRef& XBEnumFPS50()
{
    return xbEnumOwnElementsFPS().at(5);
}

// Carries 60 / 1.001, about 59.94006, and not the 59.94 of its name.
const KUEnumElementRef& XBEnumFPS5994()
{
    return xbEnumOwnElementsFPS().at(6);
}

const KUEnumElementRef& XBEnumFPS60()
{
    return xbEnumOwnElementsFPS().at(7);
}

std::vector<KUEnumElementRef> XBEnumHashMode::classElements()
{
    return xbEnumJoined(std::vector<KUEnumElementRef>(), xbEnumOwnElementsHashMode());
}

// Follows the table order, so MHL is the default for as long as it is listed first.
KUEnumElementRef XBEnumHashMode::classDefaultElement()
{
    return xbEnumOwnElementsHashMode().at(0);
}

// Read from the struct member, without building or indexing the table.
const KUEnumElementRef& XBEnumHashModeMHL()
{
    return xbHashModeElements().mhl;
}

const KUEnumElementRef& XBEnumHashModeMD5()
{
    return xbHashModeElements().md5;
}

const KUEnumElementRef& XBEnumHashModeSHA1()
{
    return xbHashModeElements().sha1;
}

// From here on, the named members of the class forward to the constants above, so both ways lead
// to the same table entry. They return a copy of the ref, where the constants return a reference.
KUEnumElementRef XBEnumColorspace::qtMetadata()
{
    return XBEnumColorSpaceQTMetadata();
}

KUEnumElementRef XBEnumColorspace::cinestyle()
{
    return XBEnumColorSpaceCinestyle();
}

KUEnumElementRef XBEnumColorspace::sLog()
{
    return XBEnumColorSpaceSLog();
}

KUEnumElementRef XBEnumColorspace::cLog()
{
    return XBEnumColorSpaceCLog();
}

// Includes the film style matrix; logCWithoutMatrix() gives the plain variant.
KUEnumElementRef XBEnumColorspace::logC()
{
    return XBEnumColorSpaceLogC();
}

KUEnumElementRef XBEnumColorspace::logCWithoutMatrix()
{
    return XBEnumColorSpaceLogCWithoutMatrix();
}

KUEnumElementRef XBEnumColorspace::rec709()
{
    return XBEnumColorSpaceRec709();
}

KUEnumElementRef XBEnumColorspace::dciP3()
{
    return XBEnumColorSpaceDciP3();
}
