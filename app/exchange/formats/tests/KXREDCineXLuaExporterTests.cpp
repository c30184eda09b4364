// The REDCINE-X Lua writer: the script's layout with and without the timeline, the refusal of
// nothing, and string literals that lua5.4 reads back as the very path bytes.
#include "app/exchange/formats/KXREDCineXLuaExporter.h"
#include "app/exchange/formats/tests/KXExchangeTestLibrary.h"

#include "platform/core/KPFileNames.h"

#include <QStandardPaths>
#include <gtest/gtest.h>

// Compares complete scripts from KXREDCineXLuaExporter with expected text, then checks its string
// literals on their own. The first test hands two library files to the exporter and expects one
// clip block for each, in the order of the IDs, plus the timeline lines when the option is on. The
// second test checks luaStringLiteral() against a table of exact bytes, then has lua5.4 print each
// literal and compares the output with the encoded path. That last part is skipped where lua5.4 is
// not installed.
TEST(KXREDCineXLuaExporter, ScriptLayoutsWithAndWithoutTheTimeline)
{
    KXExchangeTestLibrary library;
    KXREDCineXLuaExporter exporter;
    exporter.setManagedObjectContext(library.context);
    const QList<KPManagedObjectID> two = KXExchangeTestLibrary::ids(library.resources.mid(0, 2));
    const QString first = library.resources[0]->absoluteFilePath();
    const QString second = library.resources[1]->absoluteFilePath();

    // The option never set, or set off: no timeline line at all.
    for (const QVariantMap& options : {QVariantMap(), QVariantMap{{QStringLiteral("createTimeline"), false}}}) {
        const std::optional<QString> script = exporter.luaScriptForVideoResourceIDs(two, library.binID(), options);
        ASSERT_TRUE(script);
        // The two-argument arg() fills both markers in one pass, so a path that itself contains
        // "%2" would not be filled a second time.
        EXPECT_EQ(*script, QStringLiteral("-- REDCINE-X lua script, created by Korvane Xandorack\n\n"
                                          "activeBin = REDX.active_bin()\n\n"
                                          "oneClip = REDX.clip(\"%1\")\nactiveBin:addClip(oneClip)\n\n"
                                          "oneClip = REDX.clip(\"%2\")\nactiveBin:addClip(oneClip)\n\n")
                               .arg(first, second));
    }
    // With the option on, the timeline is created before the first clip block, each block adds its
    // clip to it, and the window shows it last.
    const std::optional<QString> timeline =
        exporter.luaScriptForVideoResourceIDs(two, library.binID(), {{QStringLiteral("createTimeline"), true}});
    ASSERT_TRUE(timeline);
    EXPECT_EQ(*timeline, QStringLiteral("-- REDCINE-X lua script, created by Korvane Xandorack\n\n"
                                        "activeBin = REDX.active_bin()\nnewTimeline = REDX.timeline()\n\n"
                                        "oneClip = REDX.clip(\"%1\")\nactiveBin:addClip(oneClip)\n"
                                        "newTimeline:addClip(oneClip)\n\n"
                                        "oneClip = REDX.clip(\"%2\")\nactiveBin:addClip(oneClip)\n"
                                        "newTimeline:addClip(oneClip)\n\n"
                                        "timelineWindow = REDX.timeline_win()\ntimelineWindow:setTimeLine(newTimeline)\n")
                             .arg(first, second));

    // A missing ID list and a null bin ID are both refused, with an empty optional and the same
    // message.
    EXPECT_FALSE(exporter.luaScriptForVideoResourceIDs(std::nullopt, library.binID(), {}));
    EXPECT_EQ(exporter.lastErrorMessage(), QStringLiteral("can't create lua from nothing"));
    EXPECT_FALSE(exporter.luaScriptForVideoResourceIDs(two, KPManagedObjectID(), {}));
    EXPECT_EQ(exporter.lastErrorMessage(), QStringLiteral("can't create lua from nothing"));
}

TEST(KXREDCineXLuaExporter, StringLiteralsEndWhereThePathEnds)
{
    struct Case
    {
        QString text;
        // Bytes rather than QString, because one expected literal holds a lone 0xE9, which is not
        // valid UTF-8.
        QByteArray literal;
    };
    // Lua reads at most three decimal digits after a backslash, so byte 1 followed by "2" must
    // become \0012; the shorter \12 would be read as byte 12. The C++ strings are split for a
    // similar reason: "\x012" would be one hex escape.
    const Case cases[] = {
        {QStringLiteral("/Volumes/A/clip.R3D"), "\"/Volumes/A/clip.R3D\""},
        {QStringLiteral("/a\"b\\c/d.R3D"), "\"/a\\\"b\\\\c/d.R3D\""},
        {QStringLiteral("l\nf\rc\tt"), "\"l\\nf\\rc\\tt\""},
        // A digit after a control byte is never read as part of its escape.
        {QString::fromUtf8("\x01"
                           "2\x7f"
                           "9"),
         "\"\\0012\\1279\""},
        {QString::fromUtf8("/Gr\xc3\xbc\xc3\x9f/]]--"), "\"/Gr\xc3\xbc\xc3\x9f/]]--\""},
        // A name that is not UTF-8: its very byte, as the file system holds it.
        {KPFileNames::decode("/Day 1/A\xe9.R3D"), "\"/Day 1/A\xe9.R3D\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KXREDCineXLuaExporter::luaStringLiteral(c.text), c.literal) << c.literal.constData();

    const QString lua = QStandardPaths::findExecutable(QStringLiteral("lua5.4"));
    if (lua.isEmpty())
        GTEST_SKIP() << "lua5.4 is not installed: the literals are not read back";
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("lua-literals"));
    for (const Case& c : cases) {
        // The script as a file: its bytes reach lua as they are.
        QFile script(folder + QStringLiteral("/literal.lua"));
        // Each case reuses the same file name, so the previous literal must be gone before the
        // next one is written.
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("io.write(" + c.literal + ")\n");
        // Closing flushes the buffered bytes; lua could otherwise start on an incomplete file.
        script.close();
        QProcess process;
        process.start(lua, {script.fileName()});
        ASSERT_TRUE(process.waitForFinished(30000));
        // io.write adds no newline, so the output must equal the path's bytes exactly.
        EXPECT_EQ(process.readAllStandardOutput(), KPFileNames::encode(c.text)) << c.literal.constData();
    }
}
