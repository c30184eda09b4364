#include "platform/core/KPAttributedString.h"

#include <gtest/gtest.h>

TEST(KPAttributedString, RunsFollowAppendAndFontChanges)
{
    KPAttributedString text = KPAttributedString::withFont(QStringLiteral("Shoot"), QStringLiteral("LucidaGrande"), 12);
    text.append(KPAttributedString(QStringLiteral(" / ")));
    text.append(KPAttributedString::withFont(QStringLiteral("Day"), QStringLiteral("LucidaGrande"), 10));
    EXPECT_EQ(text.string(), QStringLiteral("Shoot / Day"));
    ASSERT_EQ(text.runs().size(), 2);
    EXPECT_EQ(text.runs()[1], (KPAttributedString::Run{8, 3, QStringLiteral("LucidaGrande"), 10}));
    // A font over part of a run splits it; a range past the end is clipped.
    text.setFont(2, 100, QStringLiteral("Mono"), 9);
    ASSERT_EQ(text.runs().size(), 2);
    EXPECT_EQ(text.runs()[0], (KPAttributedString::Run{0, 2, QStringLiteral("LucidaGrande"), 12}));
    EXPECT_EQ(text.runs()[1], (KPAttributedString::Run{2, 9, QStringLiteral("Mono"), 9}));
}

TEST(KPAttributedString, PropertyListRoundTripAndDamagedForms)
{
    KPAttributedString text = KPAttributedString::withFont(QStringLiteral("ab"), QStringLiteral("F"), 12);
    text.append(KPAttributedString(QStringLiteral("cd")));
    const QVariantMap list = text.propertyList();
    EXPECT_EQ(list.value(QStringLiteral("string")).toString(), QStringLiteral("abcd"));
    EXPECT_EQ(KPAttributedString::fromPropertyList(list), text);
    auto withRun = [](QVariant location, QVariant length, QVariant size) {
        return QVariantMap{{QStringLiteral("string"), QStringLiteral("abcd")},
                           {QStringLiteral("runs"), QVariantList{QVariantMap{{QStringLiteral("location"), location},
                                                                            {QStringLiteral("length"), length},
                                                                            {QStringLiteral("fontName"), QStringLiteral("F")},
                                                                            {QStringLiteral("fontSize"), size}}}}};
    };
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
    EXPECT_TRUE(KPAttributedString::fromPropertyList(withRun(2, 2, 12)));
}
