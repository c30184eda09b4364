/*
 * Checks how a text keeps its attribute runs through appending, splitting and replacing, and what
 * survives the trip through its property-list form. Stretches without attributes have no run, so
 * the expected run counts are often smaller than the number of pieces. Size checks use ASSERT
 * where the next lines index into the runs, so that a wrong count ends the test instead of reading
 * past the list.
 */
#include "platform/core/KPAttributedString.h"

#include <gtest/gtest.h>

namespace {
// Builds a run with a font and nothing else; comparing whole runs therefore also catches a stray
// attribute.
KPAttributedString::Run fontRun(qsizetype location, qsizetype length, const QString& name, double size)
{
    KPTextAttributes attributes;
    attributes.font = KPTextFont{name, size};
    return {location, length, attributes};
}
} // namespace

TEST(KPAttributedString, RunsFollowAppendAndFontChanges)
{
    KPAttributedString text = KPAttributedString::withFont(QStringLiteral("Shoot"), QStringLiteral("LucidaGrande"), 12);
    text.append(KPAttributedString(QStringLiteral(" / ")));
    text.append(KPAttributedString::withFont(QStringLiteral("Day"), QStringLiteral("LucidaGrande"), 10));
    EXPECT_EQ(text.string(), QStringLiteral("Shoot / Day"));
    // Three pieces but two runs, because the plain " / " has no attributes. "Day" starts at 5 + 3
    // = 8.
    ASSERT_EQ(text.runs().size(), 2);
    EXPECT_EQ(text.runs()[1], fontRun(8, 3, QStringLiteral("LucidaGrande"), 10));
    // A font over part of a run splits it; a range past the end is clipped.
    text.setFont(2, 100, QStringLiteral("Mono"), 9);
    // The text has 11 characters, so the range from 2 is cut to 9. It swallows the end of the
    // first run, the bare gap and the whole second run, which leaves two runs again.
    ASSERT_EQ(text.runs().size(), 2);
    EXPECT_EQ(text.runs()[0], fontRun(0, 2, QStringLiteral("LucidaGrande"), 12));
    EXPECT_EQ(text.runs()[1], fontRun(2, 9, QStringLiteral("Mono"), 9));
}

TEST(KPAttributedString, PropertyListRoundTripAndDamagedForms)
{
    KPAttributedString text = KPAttributedString::withFont(QStringLiteral("ab"), QStringLiteral("F"), 12);
    // The bare tail checks that text without a run comes back without one.
    text.append(KPAttributedString(QStringLiteral("cd")));
    const QVariantMap list = text.propertyList();
    EXPECT_EQ(list.value(QStringLiteral("string")).toString(), QStringLiteral("abcd"));
    EXPECT_EQ(KPAttributedString::fromPropertyList(list), text);
    // Makes a list with one run over the four characters "abcd". The parameters are variants so
    // that a value of the wrong type can be passed as well.
    auto withRun = [](QVariant location, QVariant length, QVariant size) {
        return QVariantMap{{QStringLiteral("string"), QStringLiteral("abcd")},
                           {QStringLiteral("runs"), QVariantList{QVariantMap{{QStringLiteral("location"), location},
                                                                            {QStringLiteral("length"), length},
                                                                            {QStringLiteral("fontName"), QStringLiteral("F")},
                                                                            {QStringLiteral("fontSize"), size}}}}};
    };
    // From the fourth entry on, each list spoils one aspect of an otherwise valid run, so a
    // failure points to one check. One bad run must reject the whole list rather than be skipped.
    const QVariant damaged[] = {
        QVariant(),
        QStringLiteral("abcd"),
        QVariantMap{{QStringLiteral("runs"), QVariantList{}}},
        withRun(3, 2, 12),  // past the end
        withRun(-1, 2, 12), // before the start
        withRun(0, 0, 12),  // empty
        withRun(0, 2, QStringLiteral("big")),
        withRun(0, 2, std::numeric_limits<double>::quiet_NaN()),
    };
    for (const QVariant& value : damaged)
        EXPECT_FALSE(KPAttributedString::fromPropertyList(value)) << value.toString().toStdString();
    // The counterpart to the damaged lists: 2 + 2 = 4 ends exactly at the end of the text and must
    // be accepted. It also shows that the helper itself builds valid lists.
    EXPECT_TRUE(KPAttributedString::fromPropertyList(withRun(2, 2, 12)));
}

TEST(KPAttributedString, AttributesAddSplitAndReplace)
{
    KPAttributedString text = KPAttributedString::withFont(QStringLiteral("abcdef"), QStringLiteral("F"), 12);
    KPTextAttributes red;
    red.foregroundColor = KPColor::calibratedRGB(1, 0, 0);
    text.addAttributes(2, 2, red);
    // Colouring characters 2 and 3 cuts the single run into 0 to 1, 2 to 3 and 4 to 5; the font
    // stays on all three.
    ASSERT_EQ(text.runs().size(), 3);
    // Starts from values no valid range has, so an output that is never written fails the checks.
    qsizetype location = -1, length = -1;
    KPTextAttributes middle = text.attributesAt(3, &location, &length);
    EXPECT_EQ(location, 2);
    EXPECT_EQ(length, 2);
    EXPECT_EQ(middle.font, (KPTextFont{QStringLiteral("F"), 12}));
    EXPECT_EQ(middle.foregroundColor, KPColor::calibratedRGB(1, 0, 0));
    EXPECT_FALSE(text.attributesAt(0).foregroundColor);

    // Setting replaces every attribute; empty attributes leave the range bare.
    KPTextAttributes offset;
    offset.baselineOffset = -3;
    text.setAttributes(0, 1, offset);
    EXPECT_FALSE(text.attributesAt(0).font);
    EXPECT_EQ(text.attributesAt(0).baselineOffset, -3.0);
    text.setAttributes(0, 6, {});
    EXPECT_TRUE(text.runs().isEmpty());
    // With no runs left, the range reported for a bare position is the whole bare stretch, here
    // all six characters.
    text.attributesAt(4, &location, &length);
    EXPECT_EQ(location, 0);
    EXPECT_EQ(length, 6);

    // Adding over an empty text changes nothing.
    KPAttributedString empty;
    empty.addAttributes(red);
    EXPECT_TRUE(empty.runs().isEmpty());

    // An attachment is carried by one placeholder character, which holds it as an attribute.
    KPAttributedString icon = KPAttributedString::withAttachment(QVariant(QStringLiteral("image")));
    EXPECT_EQ(icon.string(), QString(QChar(KPAttributedString::kAttachmentCharacter)));
    EXPECT_EQ(icon.attributesAt(0).attachment, QVariant(QStringLiteral("image")));
}

// A list as library files hold it: adjacent runs of one font, a gap, a fractional size.
TEST(KPAttributedString, StoredFontRunsReadBackUnchanged)
{
    auto run = [](qlonglong location, qlonglong length, const char* name, double size) {
        return QVariantMap{{QStringLiteral("location"), location},
                           {QStringLiteral("length"), length},
                           {QStringLiteral("fontName"), QString::fromLatin1(name)},
                           {QStringLiteral("fontSize"), size}};
    };
    // "Clips" and three blanks make 8 characters and "(Preserving)" adds 12, so the last run ends
    // exactly at 20. Characters 5 to 7 are the gap.
    const QVariantMap stored{
        {QStringLiteral("string"), QStringLiteral("Clips   (Preserving)")},
        {QStringLiteral("runs"),
         QVariantList{run(0, 2, "LucidaGrande", 12), run(2, 3, "LucidaGrande", 12), run(8, 12, "LucidaGrande", 10.5)}}};
    const std::optional<KPAttributedString> text = KPAttributedString::fromPropertyList(stored);
    ASSERT_TRUE(text);
    // Demands the same list, not just an equivalent one: the two neighbouring runs of one font
    // must not be merged, and the traits that are off must not appear as new keys.
    EXPECT_EQ(text->propertyList(), stored);

    // Colours and the other drawing attributes stay out of the stored form; traits are kept.
    KPAttributedString styled = *text;
    KPTextAttributes shadow;
    shadow.shadow = KPTextShadow{1, -1, 2};
    styled.addAttributes(8, 12, shadow);
    KPTextAttributes bold;
    bold.font = KPTextFont{QStringLiteral("LucidaGrande"), 12, true, false};
    // Covers just the first stored run, so the count stays at three and only that run changes.
    styled.addAttributes(0, 2, bold);
    const QVariantMap list = styled.propertyList();
    const QVariantList runs = list.value(QStringLiteral("runs")).toList();
    ASSERT_EQ(runs.size(), 3);
    EXPECT_EQ(runs[0].toMap().value(QStringLiteral("bold")), QVariant(true));
    // A trait that is off is left out, not written as false.
    EXPECT_FALSE(runs[0].toMap().contains(QStringLiteral("italic")));
    // The shadow was added to this very run, yet its stored form equals the original.
    EXPECT_EQ(runs[2], stored.value(QStringLiteral("runs")).toList()[2]);
    const std::optional<KPAttributedString> back = KPAttributedString::fromPropertyList(list);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->attributesAt(0).font, bold.font);
}
