#include "tools/mhl/tests/KXMHLTestSupport.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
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

    ASSERT_EQ(KXMHLTestSupport::runTool({"file", "-v", "-f", input, "-o", card.card}, &output), 0) << output.toStdString();
    KXMHLTestSupport::expectValidHistory(card.card, 2);
    // Nothing but the history is left behind.
    EXPECT_EQ(QDir(card.card + "/ascmhl").entryList(QDir::Files | QDir::Hidden).size(), 3);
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList arguments =
            c.arguments.isEmpty() ? QStringList{"file", "-v", "-f", KXMHLTestSupport::writeInput(card.base, c.lines), "-o", card.card}
                                  : c.arguments;
        QString output;
        EXPECT_EQ(KXMHLTestSupport::runTool(arguments, &output), c.status);
        EXPECT_TRUE(output.startsWith(QStringLiteral("ERROR: "))) << output.toStdString();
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
