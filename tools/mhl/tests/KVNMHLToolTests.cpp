#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "tools/mhl/tests/KXMHLTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

TEST(KXMHLTool, WritesAValidHistoryAndAddsAGenerationPerRun)
{
    KXMHLCard card;
    const QString input = KXMHLTestSupport::writeInput(card.base, card.lines);
    QString output;
    ASSERT_EQ(KXMHLTestSupport::runTool({"file", "-v", "-f", input, "-o", card.card + "/"}, &output), 0)
        << output.toStdString();
    KXMHLTestSupport::expectValidHistory(card.card, 1);
    const QList<KXMHLManifestEntry> entries = KXMHLTestSupport::manifestEntries(KXMHLTestSupport::manifests(card.card)[0]);
    ASSERT_EQ(entries.size(), 3);
    for (const KXMHLManifestEntry& entry : entries) {
        const QString copy = card.card + QLatin1Char('/') + entry.path;
        EXPECT_EQ(entry.md5, KXMHLTestSupport::opensslMD5(copy)) << entry.path.toStdString();
        EXPECT_EQ(entry.size, QFileInfo(copy).size()) << entry.path.toStdString();
    }
    EXPECT_EQ(entries[0].path, QStringLiteral("Clips/A001C001.mov"));
    EXPECT_EQ(entries[1].path, QStringLiteral("take (2).mov"));
    EXPECT_EQ(entries[2].path, QStringLiteral("Notes/a&b <c>.txt"));
    for (const KXMHLManifestEntry& entry : entries)
        EXPECT_EQ(entry.action, QStringLiteral("original")) << entry.path.toStdString();

    // The second run finds the three files in the history with their MD5: verified; a new file
    // is an original.
    KXMHLTestSupport::writeFile(card.card + QStringLiteral("/Clips/A001C002.mov"), QByteArray("second clip"));
    const QString second = KXMHLTestSupport::writeInput(
        card.base, card.lines + QStringList{KXMHLTestSupport::inputLine(card.card + QStringLiteral("/Clips/A001C002.mov"))});
    ASSERT_EQ(KXMHLTestSupport::runTool({"file", "-v", "-f", second, "-o", card.card}, &output), 0) << output.toStdString();
    KXMHLTestSupport::expectValidHistory(card.card, 2);
    QStringList actions;
    for (const KXMHLManifestEntry& entry : KXMHLTestSupport::manifestEntries(KXMHLTestSupport::manifests(card.card).value(1)))
        actions << entry.path + QLatin1Char(' ') + entry.action;
    EXPECT_EQ(actions, (QStringList{"Clips/A001C001.mov verified", "take (2).mov verified", "Notes/a&b <c>.txt verified",
                                    "Clips/A001C002.mov original"}));
    // Nothing but the history is left behind.
    EXPECT_EQ(QDir(card.card + "/ascmhl").entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST(KXMHLTool, AMissingChainIsRebuiltFromTheManifestsInGenerationOrder)
{
    KXMHLCard card;
    const QString input = KXMHLTestSupport::writeInput(card.base, card.lines);
    for (int run = 0; run < 2; ++run)
        ASSERT_EQ(KXMHLTestSupport::runTool({"file", "-v", "-f", input, "-o", card.card}), 0);
    ASSERT_TRUE(QFile::remove(card.card + QStringLiteral("/ascmhl/ascmhl_chain.xml")));
    QString output;
    ASSERT_EQ(KXMHLTestSupport::runTool({"file", "-v", "-f", input, "-o", card.card}, &output), 0) << output.toStdString();
    // The chain lists the two earlier manifests and the new one, each with its C4.
    KXMHLTestSupport::expectValidHistory(card.card, 3);
    for (const KXMHLManifestEntry& entry : KXMHLTestSupport::manifestEntries(KXMHLTestSupport::manifests(card.card).value(2)))
        EXPECT_EQ(entry.action, QStringLiteral("verified")) << entry.path.toStdString();
}

// Each case damages a history of two generations; the tool refuses to extend it and changes
// nothing.
TEST(KXMHLTool, AHistoryWhoseChainDoesNotHoldIsNeverExtended)
{
    const auto replaceIn = [](const QString& path, const QByteArray& before, const QByteArray& after) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        file.close();
        ASSERT_TRUE(bytes.contains(before)) << bytes.toStdString();
        bytes.replace(before, after);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    struct Case
    {
        const char* name;
        std::function<void(const QString& history, const QStringList& manifests)> damage;
        const char* says;
    };
    const QList<Case> cases{
        {"an earlier manifest changed",
         [&](const QString&, const QStringList& manifests) { replaceIn(manifests[0], "take (2).mov", "take (3).mov"); },
         "The existing chain file cannot be read: "},
        {"an earlier manifest missing", [&](const QString&, const QStringList& manifests) { QFile::remove(manifests[0]); },
         "The existing chain file cannot be read: "},
        {"a sequence number beyond 64 bits",
         [&](const QString& history, const QStringList&) {
             replaceIn(history + "/ascmhl_chain.xml", "sequencenr=\"2\"", "sequencenr=\"18446744073709551618\"");
         },
         "The existing chain file cannot be read: "},
        {"the largest sequence number",
         [&](const QString& history, const QStringList&) {
             replaceIn(history + "/ascmhl_chain.xml", "sequencenr=\"2\"", "sequencenr=\"9223372036854775807\"");
         },
         "The history has no generation number left: "},
        {"two entries with one sequence number",
         [&](const QString& history, const QStringList&) {
             replaceIn(history + "/ascmhl_chain.xml", "sequencenr=\"2\"", "sequencenr=\"1\"");
         },
         "The existing chain file cannot be read: "},
        {"a path that climbs out of the folder",
         [&](const QString& history, const QStringList& manifests) {
             // The path leads back to the same manifest through the parent folders.
             const QByteArray name = QFileInfo(manifests[0]).fileName().toUtf8();
             replaceIn(history + "/ascmhl_chain.xml", "<path>" + name, "<path>../../A001/ascmhl/" + name);
         },
         "The existing chain file cannot be read: "},
        {"a manifest name with a number beyond 64 bits",
         [&](const QString& history, const QStringList& manifests) {
             QFile::copy(manifests[1], history + "/99999999999999999999_A001_2026-01-01_000000Z.mhl");
         },
         "The existing chain file cannot be read: "},
        {"no chain and two manifests with one number",
         [&](const QString& history, const QStringList& manifests) {
             QFile::remove(history + "/ascmhl_chain.xml");
             QFile::rename(manifests[1], history + "/0001_A001_2026-01-01_000000Z.mhl");
         },
         "The history cannot be rebuilt from its manifests: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KXMHLCard card;
        const QString input = KXMHLTestSupport::writeInput(card.base, card.lines);
        for (int run = 0; run < 2; ++run)
            ASSERT_EQ(KXMHLTestSupport::runTool({"file", "-v", "-f", input, "-o", card.card}), 0);
        const QString history = card.card + QStringLiteral("/ascmhl");
        c.damage(history, KXMHLTestSupport::manifests(card.card));
        QStringList before = QDir(history).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QFile chain(history + QStringLiteral("/ascmhl_chain.xml"));
        const QByteArray chainBefore = chain.open(QIODevice::ReadOnly) ? chain.readAll() : QByteArray();
        chain.close();

        QString output;
        EXPECT_EQ(KXMHLTestSupport::runTool({"file", "-v", "-f", input, "-o", card.card}, &output), 4);
        EXPECT_TRUE(output.startsWith(QStringLiteral("ERROR: ") + QLatin1String(c.says))) << output.toStdString();
        EXPECT_EQ(QDir(history).entryList(QDir::Files | QDir::Hidden, QDir::Name), before);
        const QByteArray chainAfter = chain.open(QIODevice::ReadOnly) ? chain.readAll() : QByteArray();
        EXPECT_EQ(chainAfter, chainBefore);
    }
}

TEST(KXMHLTool, EachFailureHasItsStatusAnErrorLineAndLeavesTheHistoryAsItWas)
{
    KXMHLCard card;
    const QString good = KXMHLTestSupport::writeInput(card.base, card.lines);
    ASSERT_EQ(KXMHLTestSupport::runTool({"file", "-v", "-f", good, "-o", card.card}), 0);
    const QString chainPath = card.card + QStringLiteral("/ascmhl/ascmhl_chain.xml");
    QFile chainFile(chainPath);
    ASSERT_TRUE(chainFile.open(QIODevice::ReadOnly));
    const QByteArray chainBefore = chainFile.readAll();
    chainFile.close();

    QDir().mkpath(card.card + "/Folder");
    QDir().mkpath(card.base + "/outside");
    KXMHLTestSupport::writeFile(card.base + "/outside/x.mov", "x");
    QFile::link(card.base + "/outside/x.mov", card.card + "/link.mov");
    QFile::link(card.base + "/outside", card.card + "/linkedFolder");
    KXMHLTestSupport::writeFile(card.base + "/plainFile", "not a folder");
    KXMHLTestSupport::writeFile(card.card + "/bad\x01.mov", "control");

    const QString digest = QStringLiteral("0123456789abcdef0123456789ABCDEF");
    const QString clip = card.card + "/Clips/A001C001.mov";
    struct Case
    {
        const char* name;
        QStringList arguments; // empty: file -v -f <input of lines> -o <card>
        QStringList lines;
        int status;
        QString says = QString(); // a text the error line holds
    };
    const QList<Case> cases{
        {"too few arguments", {"file", "-v", "-f", good}, {}, 1},
        {"one argument too many", {"file", "-v", "-f", good, "-o", card.card, "-x"}, {}, 1},
        {"wrong switch", {"file", "-v", "-i", good, "-o", card.card}, {}, 1},
        {"relative folder", {"file", "-v", "-f", good, "-o", "A001"}, {}, 1},
        {"input missing", {"file", "-v", "-f", card.base + "/none.txt", "-o", card.card}, {}, 2},
        {"no prefix", {}, {card.lines[0], "MDX(" + clip + ")= " + digest}, 2},
        {"31 digits", {}, {"MD5(" + clip + ")= " + digest.left(31)}, 2},
        {"not hexadecimal", {}, {"MD5(" + clip + ")= " + digest.left(31) + "g"}, 2},
        {"trailing blank", {}, {"MD5(" + clip + ")= " + digest + " "}, 2},
        {"missing file", {}, {card.lines[0], "MD5(" + card.card + "/gone.mov)= " + digest}, 3},
        {"a folder", {}, {"MD5(" + card.card + "/Folder)= " + digest}, 3},
        {"a link", {}, {"MD5(" + card.card + "/link.mov)= " + digest}, 3},
        {"through a linked folder", {}, {"MD5(" + card.card + "/linkedFolder/x.mov)= " + digest}, 3},
        {"dot-dot", {}, {"MD5(" + card.card + "/../outside/x.mov)= " + digest}, 3},
        {"another folder", {}, {"MD5(" + card.base + "/outside/x.mov)= " + digest}, 3},
        {"a control character", {}, {"MD5(" + card.card + "/bad\x01.mov)= " + digest}, 3},
        {"folder missing", {"file", "-v", "-f", good, "-o", card.base + "/nothing"}, {}, 4},
        {"history folder is a file", {"file", "-v", "-f", good, "-o", card.base + "/plainFile"}, {}, 4},
        {"another MD5 for a recorded file", {}, {card.lines[1], "MD5(" + clip + ")= " + digest}, 5, clip},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList arguments =
            c.arguments.isEmpty()
                ? QStringList{"file", "-v", "-f", KXMHLTestSupport::writeInput(card.base, c.lines), "-o", card.card}
                : c.arguments;
        QString output;
        EXPECT_EQ(KXMHLTestSupport::runTool(arguments, &output), c.status);
        EXPECT_TRUE(output.startsWith(QStringLiteral("ERROR: "))) << output.toStdString();
        EXPECT_TRUE(output.contains(c.says)) << output.toStdString();
        EXPECT_EQ(KXMHLTestSupport::manifests(card.card).size(), 1);
        ASSERT_TRUE(chainFile.open(QIODevice::ReadOnly));
        EXPECT_EQ(chainFile.readAll(), chainBefore);
        chainFile.close();
        EXPECT_EQ(QDir(card.card + "/ascmhl").entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
    {
        // A name that is no UTF-8 (a Latin-1 "é"), written and listed as raw bytes.
        SCOPED_TRACE("not UTF-8");
        const QByteArray latin = QFile::encodeName(card.card) + "/bad\xe9.mov";
        ::close(::open(latin.constData(), O_WRONLY | O_CREAT, 0644));
        const QString input = card.base + QStringLiteral("/latin.txt");
        QFile file(input);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("MD5(" + latin + ")= " + digest.toLatin1() + "\n");
        file.close();
        EXPECT_EQ(KXMHLTestSupport::runTool({"file", "-v", "-f", input, "-o", card.card}), 3);
        EXPECT_EQ(KXMHLTestSupport::manifests(card.card).size(), 1);
    }
    // A damaged chain is never overwritten.
    ASSERT_TRUE(chainFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    chainFile.write("<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\"><hashlist");
    chainFile.close();
    EXPECT_EQ(KXMHLTestSupport::runTool({"file", "-v", "-f", good, "-o", card.card}), 4);
    EXPECT_EQ(KXMHLTestSupport::manifests(card.card).size(), 1);
}
