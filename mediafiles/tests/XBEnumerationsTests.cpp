/*
 * Checks the fixed contents of the media enumerations and how a selection survives through user
 * defaults. A table of expected values is built per enumeration and handed to one helper, which
 * walks the instance's elements in order and compares object, identifier, name and represented
 * value. The persistence test works on a defaults key shared between this process and child
 * processes started from the same test code. Its steps must run in the order written, since a
 * later read expects the identifier stored by the step before it.
 */
#include "platform/core/KPUserDefaults.h"
#include "platform/core/tests/main/KorvaneTestChild.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "mediafiles/XBEnumerations.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

// Holds the expected state of one enumeration. The four lists are parallel: position i in each
// describes the same element, so they must have equal length and follow the enumeration's own
// order.
struct XBEnumExpectation
{
    const char* type;
    std::vector<KUEnumElementRef> elements;
    KUEnumElementRef defaultElement;
    QStringList identifiers;
    QStringList names;
    // Values are compared as QVariant because the represented type differs by enumeration: text
    // for sources, int for ASA, float for frame rates, and a mix of int and text for colour space.
    QVariantList represented;
};

// Compares by position, so a reordered enumeration fails even when its set of elements is
// unchanged. Order matters because callers may select by index.
void xbCheckEnumeration(const XBEnumExpectation& expected, const KUEnum& instance)
{
    // Adds the label to any failure below, since the same assertion lines run for many
    // enumerations.
    SCOPED_TRACE(expected.type);
    const std::vector<KUEnumElementRef> elements = instance.elements();
    // Guards the indexing in the loop. A fatal assertion returns from this helper only, so the
    // calling test carries on with its next enumeration. The count is taken from identifiers,
    // which is why the other lists have to match it.
    ASSERT_EQ(elements.size(), size_t(expected.identifiers.size()));
    for (size_t i = 0; i < elements.size(); ++i) {
        // Compares the references themselves, so an element with equal text but a separate
        // identity does not pass.
        EXPECT_EQ(elements[i], expected.elements[i]) << "the same element objects";
        EXPECT_EQ(elements[i]->identifier(), expected.identifiers[qsizetype(i)]);
        EXPECT_EQ(elements[i]->name(), expected.names[qsizetype(i)]);
        EXPECT_EQ(elements[i]->representedObject(), expected.represented[qsizetype(i)]);
    }
    EXPECT_EQ(instance.defaultElement(), expected.defaultElement);
}

TEST(XBEnumerations, EveryTypeListsItsElements)
{
    const QString r = QStringLiteral("com.korvane.metadataSource.reelname.dpx.");
    // The represented strings start with KX even where the accessor starts with XB, as for
    // XBReelNameSourceFolderNameOneUp(), so they are spelled out rather than derived from function
    // names. The default sits at index 3, not at the front.
    xbCheckEnumeration({"reel name DPX",
                        {XBReelNameSourceFolderNameOneUp(), XBReelNameSourceFolderNameTwoUp(),
                         XBReelNameSourceFolderNameThreeUp(), KXReelNameSourceDPXHeaderReelName(),
                         KXReelNameSourceDPXHeaderInputDevice()},
                        KXReelNameSourceDPXHeaderReelName(),
                        {r + "folderNameOneUp", r + "folderNameTwoUp", r + "folderNameThreeUp", r + "reelname",
                         r + "inputDevice"},
                        {"..", "../..", "../../..", "DPX Reel Name", "DPX Input Device"},
                        {"KXReelNameSourceFolderNameOneUp", "KXReelNameSourceFolderNameTwoUp",
                         "KXReelNameSourceFolderNameThreeUp", "KXReelNameSourceDPXHeaderReelName",
                         "KXReelNameSourceDPXHeaderInputDevice"}},
                       XBEnumReelNameDPX());
    EXPECT_EQ(XBEnumReelName().defaultElement(), XBReelNameSourceFolderNameOneUp());
    EXPECT_EQ(XBEnumReelName().elements().size(), 3u);

    const QString t = QStringLiteral("com.korvane.metadataSource.timecode.");
    xbCheckEnumeration({"timecode QT track",
                        {XBEnumTimecodeSourceFileCreateDate(), KXTimecodeSourceQTCreateDate(), KXEnumTimecodeSourceTCTrack()},
                        KXEnumTimecodeSourceTCTrack(),
                        {t + "fileCreateDate", t + "quicktime.headerCreateDate", t + "tctrack"},
                        {"File create date", "Quicktime header create date", "Timecode track"},
                        {"KXEnumTimecodeSourceFileCreateDate", "KXTimecodeSourceQTCreateDate", "KXEnumTimecodeSourceTCTrack"}},
                       XBEnumTimecodeSourceQTTrack());
    // The timecode enumerations share elements but differ in default: the QT track type picks the
    // timecode track, this one the QuickTime create date, and the plain one the file create date.
    EXPECT_EQ(XBEnumTimecodeSourceQT().defaultElement(), KXTimecodeSourceQTCreateDate());
    EXPECT_EQ(XBEnumTimecodeSource().defaultElement(), XBEnumTimecodeSourceFileCreateDate());
    xbCheckEnumeration({"timecode DPX",
                        {XBEnumTimecodeSourceFileCreateDate(), XBTimecodeSourceDPXHeader(), XBTimecodeSourceFileNumbering()},
                        XBTimecodeSourceDPXHeader(),
                        {t + "fileCreateDate", t + "dpx.header", t + "dpx.fileNumbering"},
                        {"File create date", "DPX Header", "File Numbering"},
                        {"KXEnumTimecodeSourceFileCreateDate", "KXTimecodeSourceDPXHeader", "KXTimecodeSourceFileNumbering"}},
                       XBEnumTimecodeSourceDPX());

    const QString c = QStringLiteral("com.korvane.metadataSource.colorspace.userSelection.");
    // Represented numbers do not follow list position: index 1 carries 2 and index 2 carries 1,
    // while the last entry carries text instead of a number. Code must not treat an index as the
    // represented value.
    xbCheckEnumeration({"colour space",
                        {XBEnumColorSpaceRec709(), XBEnumColorSpaceLogC(), XBEnumColorSpaceLogCWithoutMatrix(),
                         XBEnumColorSpaceDciP3(), XBEnumColorSpaceCinestyle(), XBEnumColorSpaceSLog(),
                         XBEnumColorSpaceCLog(), XBEnumColorSpaceQTMetadata()},
                        XBEnumColorSpaceQTMetadata(),
                        {c + "rec709", c + "logc", c + "logcNoMatrix", c + "dcip3", c + "cinestyle", c + "sLog", c + "cLog",
                         "com.korvane.metadataSource.colorspace.alexa.qtmetadata"},
                        {"Rec. 709", "LogC with Film Style Matrix", "LogC", "Dci P3", "Cinestyle", "SLog", "CLog",
                         "Quicktime metadata"},
                        {0, 2, 1, 3, 4, 5, 6, "QTMetadata"}},
                       XBEnumColorspace());
    // The static accessors must return the very elements the free functions return, so that
    // comparisons work whichever route the caller used.
    EXPECT_EQ(XBEnumColorspace::logCWithoutMatrix(), XBEnumColorSpaceLogCWithoutMatrix());
    EXPECT_EQ(XBEnumColorspace::qtMetadata(), XBEnumColorSpaceQTMetadata());
    // Created without a defaults key, the instance starts on its default element, here the
    // QuickTime metadata entry.
    auto colour = KUEnum::create<XBEnumColorspace>();
    EXPECT_EQ(colour->selectedElement()->representedObject(), QVariant(QStringLiteral("QTMetadata")));
    // Index 1 selects "LogC with Film Style Matrix", whose integer value is 2, which shows the
    // index and the represented number being told apart.
    colour->setSelectedIndex(1);
    EXPECT_EQ(colour->selectedName(), QStringLiteral("LogC with Film Style Matrix"));
    EXPECT_EQ(colour->selectedElement()->integerValue(), 2);

    const int asa[] = {160, 200, 250, 320, 400, 500, 640, 800, 1000, 1280, 1600, 2560, 3200};
    // Must stay in step with the asa array above, because the loop pairs the two by index.
    const KUEnumElementRef asaElements[] = {XBManualASA160(), XBManualASA200(), XBManualASA250(), XBManualASA320(),
                                            XBManualASA400(), XBManualASA500(), XBManualASA640(), XBManualASA800(),
                                            XBManualASA1000(), XBManualASA1280(), XBManualASA1600(), XBManualASA2560(),
                                            XBManualASA3200()};
    XBEnumExpectation asaExpected{"ASA", {}, XBManualASA800(), {}, {}, {}};
    // Builds the parallel lists from the number alone. For i = 7 the value is 800, giving an
    // identifier ending in ".800", the name "800" and the int 800, paired with XBManualASA800(),
    // the expected default. The bound 13 is the length of both arrays and has to change with them.
    for (int i = 0; i < 13; ++i) {
        asaExpected.elements.push_back(asaElements[i]);
        asaExpected.identifiers.append(QStringLiteral("com.korvane.metadataSource.asa.userSelection.%1").arg(asa[i]));
        asaExpected.names.append(QString::number(asa[i]));
        asaExpected.represented.append(asa[i]);
    }
    xbCheckEnumeration(asaExpected, XBEnumASA());

    const QString f = QStringLiteral("com.korvane.metadataSource.framesPerSecond.");
    xbCheckEnumeration({"frame-rate source DPX",
                        {KXEnumFPSSourceCustom(), KXEnumFPSSourceDPXOriginal(), KXEnumFPSSourceDPXVideo()},
                        KXEnumFPSSourceDPXOriginal(),
                        {f + "custom", f + "dpx.original", f + "dpx.video"},
                        {"Custom", "DPX Original", "DPX Video"},
                        {"KXEnumFPSSourceCustom", "KXEnumFPSSourceDPXOriginal", "KXEnumFPSSourceDPXVideo"}},
                       XBEnumFPSSourceDPX());
    EXPECT_EQ(XBEnumFPSSource().defaultElement(), KXEnumFPSSourceCustom());

    const QString n = QStringLiteral("com.korvane.metadataSource.clipName.fileSequence.");
    // Display names are not unique across enumerations: ".." also names a reel name element, whose
    // identifier differs. Identifiers are what tell them apart.
    xbCheckEnumeration({"clip name",
                        {KXClipNameSourceFilePrefix(), KXClipNameSourceOneUp(), KXClipNameSourceTwoUp(), KXClipNameSourceThreeUp()},
                        KXClipNameSourceFilePrefix(),
                        {n + "prefix", n + "oneFolderUp", n + "twoFolderUp", n + "threeFolderUp"},
                        {"File prefix", "..", "../..", "../../.."},
                        {"KXClipNameSourceFilePrefix", "KXClipNameSourceOneUp", "KXClipNameSourceTwoUp", "KXClipNameSourceThreeUp"}},
                       XBEnumClipNameSourceFileSequence());

    // The fractional rates are divided in float on purpose, matching the type of the stored
    // values; a double quotient would be a different number.
    xbCheckEnumeration({"frame rates",
                        {XBEnumFPS2398(), XBEnumFPS24(), XBEnumFPS25(), XBEnumFPS2997(), XBEnumFPS30(), XBEnumFPS50(),
                         XBEnumFPS5994(), XBEnumFPS60()},
                        XBEnumFPS24(),
                        {"com.korvane.fps.2398", "com.korvane.fps.24", "com.korvane.fps.25", "com.korvane.fps.2997",
                         "com.korvane.fps.30", "com.korvane.fps.50", "com.korvane.fps.5994", "com.korvane.fps.60"},
                        {"23.98 fps", "24 fps", "25 fps", "29.97 fps", "30 fps", "50 fps", "59.94 fps", "60 fps"},
                        {24.0f / 1.001f, 24.0f, 25.0f, 30.0f / 1.001f, 30.0f, 50.0f, 60.0f / 1.001f, 60.0f}},
                       XBEnumFPS());
    // Widening the float gives exactly this value, whereas 24.0 / 1.001 computed in double is
    // about 23.976023976 and would fail the exact comparison. The type check on the next line pins
    // the same choice.
    EXPECT_EQ(XBEnumFPS2398()->representedObject().toDouble(), 23.976022720336914);
    EXPECT_EQ(XBEnumFPS2398()->representedObject().typeId(), QMetaType::Float);

    xbCheckEnumeration({"hash mode",
                        {XBEnumHashModeMHL(), XBEnumHashModeMD5(), XBEnumHashModeSHA1()},
                        XBEnumHashModeMHL(),
                        {"com.korvane.copyOption.hashMode.mhl", "com.korvane.copyOption.hashMode.md5",
                         "com.korvane.copyOption.hashMode.sha1"},
                        {"MHL (Recommended)", "MD 5 (Legacy)", "SHA 1 (Legacy)"},
                        {"mhl", "md5", "sha1"}},
                       XBEnumHashMode());
}

// Runs as a separate process started by the test below. With "md5" it changes the selection first;
// without an argument it only reports what was restored from the key.
KORVANE_TEST_CHILD(XBHashModeChild)
{
    auto e = KUEnum::create<XBEnumHashMode>(QStringLiteral("copyHashModeIdentifier"));
    if (arguments.value(0) == QLatin1String("md5"))
        e->setSelectedElement(XBEnumHashModeMD5());
    // The parent searches the captured output for this text, so the "selected=" prefix and the
    // identifier must stay together.
    std::printf("selected=%s\n", qPrintable(e->selectedIdentifier()));
    return 0;
}

TEST(XBEnumerations, HashModePersistsAcrossProcesses)
{
    // No key is given here, so the result is the built-in default at index 0, whatever is stored
    // under the key used next.
    auto plain = KUEnum::create<XBEnumHashMode>();
    EXPECT_EQ(plain->selectedElement(), XBEnumHashModeMHL());
    EXPECT_EQ(plain->selectedIndex(), 0u);

    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Stored before the keyed instance is created, which then has to pick it up. SHA1 differs from
    // the MHL default, so a match can only come from the stored identifier.
    defaults.setString(QStringLiteral("com.korvane.copyOption.hashMode.sha1"), QStringLiteral("copyHashModeIdentifier"));
    auto stored = KUEnum::create<XBEnumHashMode>(QStringLiteral("copyHashModeIdentifier"));
    EXPECT_EQ(stored->selectedElement(), XBEnumHashModeSHA1());

    const KorvaneChildResult selecting = korvaneRunTestChild("XBHashModeChild", {QStringLiteral("md5")});
    // Fatal because the remaining checks depend on the child having made its selection; its output
    // is shown to explain a failure.
    ASSERT_EQ(selecting.exitCode, 0) << selecting.output.toStdString();
    EXPECT_TRUE(selecting.output.contains("selected=com.korvane.copyOption.hashMode.md5"));
    // A second process without arguments must report MD5. That is neither the default nor the SHA1
    // stored earlier, so it proves the first child's choice outlived its process.
    const KorvaneChildResult reading = korvaneRunTestChild("XBHashModeChild");
    EXPECT_TRUE(reading.output.contains("selected=com.korvane.copyOption.hashMode.md5"));
    // The last write came from another process, so this one synchronizes its defaults before
    // reading the key directly.
    defaults.synchronize();
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("copyHashModeIdentifier")),
              QStringLiteral("com.korvane.copyOption.hashMode.md5"));

    // Repeats the round trip within one process: one instance selects, and a second created with
    // the same key restores. The input device is chosen because the default is the DPX reel name,
    // so a fallback to the default would be noticed.
    auto reel = KUEnum::create<XBEnumReelNameDPX>(QStringLiteral("testReelNameSource"));
    reel->setSelectedElement(KXReelNameSourceDPXHeaderInputDevice());
    auto restored = KUEnum::create<XBEnumReelNameDPX>(QStringLiteral("testReelNameSource"));
    EXPECT_EQ(restored->selectedElement(), KXReelNameSourceDPXHeaderInputDevice());
}

} // namespace
