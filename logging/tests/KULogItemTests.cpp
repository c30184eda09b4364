/*
 * Checks how a log item is built from raw text and caller metadata and how it prints. The first
 * tests feed KULogItem tag strings and pretty function names and compare the parsed parts; the
 * later ones follow those parts into an item's metadata and description. The last test calls
 * kuCallerMetaData inside a member, a static and a free function, because it works on the names
 * the compiler gives there.
 */
#include "logging/KULogItem.h"
#include "logging/KULogger.h"

#include <gtest/gtest.h>

namespace {

TEST(KULogItem, TagsSplitAtEveryColon)
{
    // An empty tag string counts as one empty tag, and the gap in "a::b" is kept as an empty tag
    // between a and b.
    const struct
    {
        QString tags;
        QStringList expected;
    } cases[] = {
        {QStringLiteral("error"), {QStringLiteral("error")}},
        {QStringLiteral("a::b"), {QStringLiteral("a"), QStringLiteral(""), QStringLiteral("b")}},
        {QStringLiteral(""), {QStringLiteral("")}},
    };
    for (const auto& c : cases) {
        const KULogItem item(QStringLiteral("m"), 1, QStringLiteral("M"), c.tags, {});
        EXPECT_TRUE(item.hasTags());
        EXPECT_EQ(item.tags(), c.expected) << c.tags.toStdString();
    }
    // QString() is null, unlike QStringLiteral("") above, and that difference decides hasTags().
    const KULogItem untagged(QStringLiteral("m"), 1, QStringLiteral("M"), QString(), {});
    EXPECT_FALSE(untagged.hasTags());
}

TEST(KULogItem, AnalyzePrettyFunctionOutput)
{
    // In these rows a class is found only where the sign opens the text or follows a space:
    // "x-[KUFoo bar]" still gives the function bar, but no class.
    const struct
    {
        const char* input;
        const char* function; // nullptr: none
        const char* className;
    } cases[] = {
        {"-[KULogger init]", "init", "KULogger"}, {"+[KUFoo bar:baz:]", "bar:baz:", "KUFoo"},
        {"x-[KUFoo bar]", "bar", nullptr},        {"__block_invoke", "__block_invoke", nullptr},
        {"void foo(int)", nullptr, nullptr},      {"ignored -[KUFoo bar] tail", "bar", "KUFoo"},
    };
    for (const auto& c : cases) {
        const QVariantMap result = KULogItem::analyzePrettyFunctionOutput(QString::fromLatin1(c.input));
        SCOPED_TRACE(c.input);
        // value() returns an invalid QVariant for a missing key, so an empty string would not
        // satisfy a nullptr row.
        EXPECT_EQ(result.value(QStringLiteral("function")),
                  c.function ? QVariant(QString::fromLatin1(c.function)) : QVariant());
        EXPECT_EQ(result.value(QStringLiteral("class")),
                  c.className ? QVariant(QString::fromLatin1(c.className)) : QVariant());
    }
}

TEST(KULogItem, FunctionComesFromThePrettyNameUnlessGiven)
{
    const QString pretty = QStringLiteral("prettyFunctionOutput");
    const auto function = [&](const QVariantMap& metaData) {
        return KULogItem(QStringLiteral("m"), 0, QStringLiteral("M"), QStringLiteral("error"), metaData)
            .metaData()
            .value(QStringLiteral("function"));
    };
    // Only the missing key is filled from the pretty name: function becomes init, while the given
    // class Own is not replaced by KULogger.
    const KULogItem item(
        QStringLiteral("m"), 0, QStringLiteral("M"), QStringLiteral("error"),
        {{pretty, QStringLiteral("-[KULogger init]")}, {QStringLiteral("class"), QStringLiteral("Own")}});
    EXPECT_EQ(item.metaData().value(QStringLiteral("function")).toString(), QStringLiteral("init"));
    EXPECT_EQ(item.metaData().value(QStringLiteral("class")).toString(), QStringLiteral("Own"));
    // A pretty name that can't be parsed gives Unknown; with no pretty name at all, as in the last
    // check, function stays unset.
    EXPECT_EQ(function({{pretty, QStringLiteral("void foo(int)")}}).toString(), QStringLiteral("Unknown"));
    EXPECT_EQ(
        function({{pretty, QStringLiteral("-[A b]")}, {QStringLiteral("function"), QStringLiteral("kept")}}),
        QVariant(QStringLiteral("kept")));
    EXPECT_FALSE(function({}).isValid());
}

TEST(KULogItem, Description)
{
    KULogItem item(QStringLiteral("card offloaded"), 1, QStringLiteral("M"), QStringLiteral("info:copy"),
                   {{QStringLiteral("class"), QStringLiteral("KXJob")},
                    {QStringLiteral("function"), QStringLiteral("run")}});
    item.setTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89)));
    EXPECT_EQ(item.description(), QStringLiteral("2026-03-04 05:06:07.089  tags:(\n    info,\n    copy\n)  "
                                                 "class:KXJob  function:run  --  card offloaded"));
    KULogItem bare;
    bare.setTime(item.time());
    // Removed tags are null and print as (null), whereas the empty list set further down prints as
    // parentheses around a line break.
    bare.removeTags();
    EXPECT_EQ(bare.description(),
              QStringLiteral("2026-03-04 05:06:07.089  tags:(null)  class:  function:  --  "));
    bare.setTags({});
    EXPECT_TRUE(bare.description().contains(QStringLiteral("tags:(\n)  ")));
}

struct KLCallerProbe
{
    // Both compiler names refer to the function they are written in, so each probe has to make the
    // call itself.
    QVariantMap member() const { return kuCallerMetaData(__PRETTY_FUNCTION__, __func__, this); }
    static QVariantMap statics() { return kuCallerMetaData(__PRETTY_FUNCTION__, __func__, nullptr); }
};

QVariantMap freeFunction(int)
{
    return kuCallerMetaData(__PRETTY_FUNCTION__, __func__, nullptr);
}

TEST(KULogger, CallerMetaDataFromTheCompilersNames)
{
    KLCallerProbe probe;
    const QVariantMap member = probe.member();
    // Compilers spell the anonymous namespace differently, so only the end of the class name is
    // compared.
    EXPECT_TRUE(member.value(QStringLiteral("class")).toString().endsWith(QStringLiteral("::KLCallerProbe")));
    EXPECT_EQ(member.value(QStringLiteral("function")).toString(), QStringLiteral("member"));
    EXPECT_TRUE(
        member.value(QStringLiteral("prettyFunctionOutput")).toString().contains(QStringLiteral("member()")));
    EXPECT_EQ(member.value(QStringLiteral("pointer")).toString(),
              QString::asprintf("%p", static_cast<const void*>(&probe)));

    EXPECT_EQ(KLCallerProbe::statics().value(QStringLiteral("function")).toString(),
              QStringLiteral("statics"));
    // A null object leaves the key out instead of storing a zero address.
    EXPECT_FALSE(KLCallerProbe::statics().contains(QStringLiteral("pointer")));
    const QVariantMap free = freeFunction(1);
    EXPECT_EQ(free.value(QStringLiteral("function")).toString(), QStringLiteral("freeFunction"));
    // freeFunction sits in a namespace, which must not be taken for a class.
    EXPECT_FALSE(free.contains(QStringLiteral("class")));
}

} // namespace
