/*
 * Registers a small family of classes at file scope, so they exist before any test runs, then
 * queries the registry by prefix, suffix and superclass. The names and bases are chosen so that
 * each filter has something to accept and something to reject. A class added here can change the
 * expected lists.
 */
#include "extensions/foundation/KUClasses.h"
#include "platform/core/tests/main/KorvaneTestPrinters.h"

#include <gtest/gtest.h>

namespace {

class KUTestTarget : public KPObject
{
    KP_OBJECT(KUTestTarget)
};
class KUTestTargetCopy : public KUTestTarget
{
    KP_OBJECT(KUTestTargetCopy)
};
class KUTestTargetVerify : public KUTestTarget
{
    KP_OBJECT(KUTestTargetVerify)
};
// Derives from KUTestTargetCopy, which makes it an indirect subclass of KUTestTarget, and its KX
// prefix keeps it out of the queries for KU names.
class KXTestTargetReport : public KUTestTargetCopy
{
    KP_OBJECT(KXTestTargetReport)
};
// A genuine subclass of KUTestTarget that the filtered queries must still leave out because of its
// leading underscore.
class _KUTestTargetHidden : public KUTestTarget
{
    KP_OBJECT(_KUTestTargetHidden)
};
// Shares the name prefix but not the base class, so a plain prefix query lists it and a subclass
// query does not.
class KUTestTargetOrphan : public KPObject
{
    KP_OBJECT(KUTestTargetOrphan)
};
class KUTestColorProvider : public KPObject
{
    KP_OBJECT(KUTestColorProvider)
};
// Ends in the same suffix as KUTestColorProvider, so the suffix query shows that underscore names
// are dropped there too.
class _KUTestColorProvider : public KPObject
{
    KP_OBJECT(_KUTestColorProvider)
};
// The second argument repeats each class's C++ base.
KP_REGISTER_CLASS(KUTestTarget, KPObject);
KP_REGISTER_CLASS(KUTestTargetCopy, KUTestTarget);
KP_REGISTER_CLASS(KUTestTargetVerify, KUTestTarget);
KP_REGISTER_CLASS(KXTestTargetReport, KUTestTargetCopy);
KP_REGISTER_CLASS(_KUTestTargetHidden, KUTestTarget);
KP_REGISTER_CLASS(KUTestTargetOrphan, KPObject);
KP_REGISTER_CLASS(KUTestColorProvider, KPObject);
KP_REGISTER_CLASS(_KUTestColorProvider, KPObject);

using namespace KUClasses;

TEST(KUClasses, Queries)
{
    const QString base = QStringLiteral("KUTestTarget");
    // Each query runs while the table is being built; the loop merely compares, and what labels
    // the row that failed.
    struct Case
    {
        const char* what;
        QStringList names;
        QStringList expected;
    };
    // A class is not its own subclass: KUTestTarget is absent from the subclass rows but present
    // in the plain prefix row. Names are expected in sorted order.
    const Case cases[] = {
        {"prefix and class",
         allClassNamesWithPrefixSubclassOfClass(base, base),
         {"KUTestTargetCopy", "KUTestTargetVerify"}},
        {"subclasses, indirect ones too",
         allClassNamesSubclassOfClass(base),
         {"KUTestTargetCopy", "KUTestTargetVerify", "KXTestTargetReport"}},
        {"any prefix",
         allClassNamesWithAnyPrefixSubclassOfClass({"KX", "KUTestTargetV"}, base),
         {"KUTestTargetVerify", "KXTestTargetReport"}},
        {"no prefixes", allClassNamesWithAnyPrefixSubclassOfClass({}, base), {}},
        {"suffix and class", allClassNamesWithSuffixSubclassOfClass("Report", base), {"KXTestTargetReport"}},
        {"suffix, prefix and class",
         allClassNamesWithSuffixPrefixSubclassOfClass("Copy", "KUTest", base),
         {"KUTestTargetCopy"}},
        {"suffix", allClassNamesWithSuffix("TestColorProvider"), {"KUTestColorProvider"}},
        {"prefix",
         allClassNamesWithPrefix("KUTestTarget"),
         {"KUTestTarget", "KUTestTargetCopy", "KUTestTargetOrphan", "KUTestTargetVerify"}},
        {"underscore names are never listed", allClassNamesWithPrefix("_KUTest"), {}},
        {"case matters", allClassNamesWithPrefix("kutest"), {}},
        {"unknown class", allClassNamesSubclassOfClass("KUNoSuchClass"), {}},
        {"no class", allClassNamesWithPrefixSubclassOfClass("KU", QString()), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.names, c.expected) << c.what;
    // The unfiltered list has every class, in a fixed order.
    const QStringList all = allClassNames();
    // The unfiltered list does include underscore names, unlike the filtered queries above.
    EXPECT_TRUE(all.contains("_KUTestTargetHidden"));
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
}

TEST(KUClasses, ClassesFromNames)
{
    // Verify is requested before Copy to show that the result follows the request and not the
    // alphabet. The unknown name is dropped without leaving a gap.
    const auto classes =
        allClassesFromClassNames({"KUTestTargetVerify", "KUNoSuchClass", "KUTestTargetCopy"});
    ASSERT_EQ(classes.size(), 2);
    EXPECT_EQ(classes[0].name, QStringLiteral("KUTestTargetVerify"));
    EXPECT_EQ(classes[1].name, QStringLiteral("KUTestTargetCopy"));
    // Asserted first, because the next line calls the factory.
    ASSERT_TRUE(classes[1].factory);
    EXPECT_EQ(classes[1].factory()->className(), QStringLiteral("KUTestTargetCopy"));
}

} // namespace
