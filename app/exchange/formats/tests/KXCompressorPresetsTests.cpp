// Compressor preset files and the preset tree: the four values read from hand-written files
// (twice-escaped names, nested descriptions, the padding after "</xmeml>", broken files), the
// tree of a folder with its group descriptions, symbolic links to folders and a link loop.
#include "app/exchange/formats/KXCompressorPresetElement.h"
#include "app/exchange/formats/KXCompressorSettingsXMLFile.h"
#include "platform/core/KPFolders.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Creates the folder with its missing parents first, so one call can lay out a nested group such
// as /Apple/Video. Opening for writing empties a file of the same name, which lets the case loop
// below reuse one path. The destructor closes the file on return, so the bytes are on disk before
// the caller hands the path to a reader.
QString kxPresetWrite(const QString& folder, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(folder);
    const QString path = QDir(folder).absoluteFilePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

// Name, description and extension go in as given, so a caller passes them already escaped. The
// encoder carries a second name attribute and a second description: a reader that took the last or
// the deepest match would answer "nested" instead of the setting's own text.
QByteArray kxPresetSetting(const QByteArray& name, const QByteArray& description, const QByteArray& extension = "mov")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xmeml><setting name=\"" + name + "\">\n  <description>" +
           description +
           "</description>\n  <encoder name=\"QuickTime\"><description>"
           "nested</description><file-extension>" +
           extension + "</file-extension></encoder>\n</setting></xmeml>";
}

TEST(KXCompressorSettingsXMLFile, ReadsTheFourValuesOfEachFile)
{
    const QString folder = KPFolders::makeTemporaryFolder(QStringLiteral("settings"));
    struct Case
    {
        const char* label;
        // The padding row states its length, 10, because the bytes hold a NUL after the line break
        // and a plain C string would end there. With that NUL the rest is ignored and the file
        // reads; the next row has trailing text without a NUL and is refused.
        QByteArray bytes;
        // Validity means that the document parses, not that it holds a preset: a bare top-level
        // description is valid with empty values, and so is a setting whose external entity is not
        // loaded.
        bool valid;
        // Expected values after unescaping twice: "H.264%2520Web" becomes "H.264%20Web", then
        // "H.264 Web". For "Caf%25C3%25A9" the first pass gives "Caf%C3%A9", whose two escaped
        // bytes are the UTF-8 form of "é".
        QString name, description, extension;
    } cases[] = {
        {"plain", kxPresetSetting("ProRes%20422", "For%20editing"), true, "ProRes 422", "For editing", "mov"},
        {"space escaped twice", kxPresetSetting("H.264%2520Web", "Small%2520files", "mp4"), true, "H.264 Web", "Small files",
         "mp4"},
        {"UTF-8 escaped", kxPresetSetting("Caf%25C3%25A9", "x"), true, QStringLiteral("Caf\u00e9"), "x", "mov"},
        {"padding after the end", kxPresetSetting("Padded", "d") + QByteArray("\n\0garbage<", 10), true, "Padded", "d", "mov"},
        {"text after the end without NUL", kxPresetSetting("Trailing", "d") + "\nmore text", false, "", "", ""},
        {"description at the top level", "<description>top</description>", true, "", "", ""},
        {"unparsable", "<xmeml><setting name=\"x\">", false, "", "", ""},
        {"external entity left unread",
         "<!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><xmeml><setting name=\"E\"><description>&e;"
         "</description></setting></xmeml>",
         true, "E", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const KXCompressorSettingsXMLFile file(kxPresetWrite(folder, QStringLiteral("case.setting"), c.bytes));
        EXPECT_EQ(file.isValid(), c.valid);
        if (!c.valid)
            continue;
        EXPECT_EQ(file.name(), c.name);
        EXPECT_EQ(file.description(), c.description);
        EXPECT_EQ(file.fileExtension(), c.extension);
    }
    EXPECT_FALSE(KXCompressorSettingsXMLFile(QDir(folder).absoluteFilePath(QStringLiteral("missing.setting"))).isValid());
    EXPECT_EQ(
        KXCompressorSettingsXMLFile(kxPresetWrite(folder, QStringLiteral("e.setting"), kxPresetSetting("E", "d"))).encoderName(),
        QStringLiteral("QuickTime"));
}

TEST(KXCompressorPresets, BuildsTheTreeWithGroupDescriptions)
{
    const QString root = KPFolders::makeTemporaryFolder(QStringLiteral("presets"));
    kxPresetWrite(root + QStringLiteral("/Apple/Video"), QStringLiteral("a.setting"), kxPresetSetting("A", "a"));
    kxPresetWrite(root + QStringLiteral("/Apple/Audio"), QStringLiteral("b.setting"), kxPresetSetting("B", "b"));
    kxPresetWrite(root + QStringLiteral("/Apple"), QStringLiteral("ProRes.setting"),
                  kxPresetSetting("ProRes%20422%20HQ", "HQ"));
    kxPresetWrite(root + QStringLiteral("/Three"), QStringLiteral("1.setting"), kxPresetSetting("1", "1"));
    kxPresetWrite(root + QStringLiteral("/Three"), QStringLiteral("2.setting"), kxPresetSetting("2", "2"));
    kxPresetWrite(root + QStringLiteral("/Three"), QStringLiteral("3.setting"), kxPresetSetting("3", "3"));
    // The suffix is compared with its case, so X.Setting stays out just as notes.txt does.
    kxPresetWrite(root + QStringLiteral("/Three"), QStringLiteral("X.Setting"), kxPresetSetting("Capital", "no"));
    kxPresetWrite(root + QStringLiteral("/Three"), QStringLiteral("notes.txt"), "text");
    // Unclosed, so it does not parse, yet it is counted: 1, 2, 3 and this one make the "4
    // Settings" expected below.
    kxPresetWrite(root + QStringLiteral("/Three"), QStringLiteral("broken.setting"), "<xmeml>");
    QDir().mkpath(root + QStringLiteral("/Empty"));

    const KXCompressorPresetElementRef tree = KXCompressorPresets::scanFolder(root);
    // Keyed by name, the groups come out sorted, so the checks do not depend on the order in which
    // the folder was listed.
    QMap<QString, KXCompressorPresetElementRef> groups;
    for (const auto& child : tree->children())
        groups.insert(child->name(), child);
    // A mismatch must stop the test here, since operator[] on an absent key would insert a null
    // reference that the next lines dereference.
    ASSERT_EQ(groups.keys(), (QStringList{"Apple", "Empty", "Three"}));
    // Direct children are counted: Video and Audio are the two groups and ProRes.setting the one
    // setting, while a.setting and b.setting, one level down, are left out.
    EXPECT_EQ(groups["Apple"]->description(), QStringLiteral("2 Groups, 1 Setting"));
    EXPECT_EQ(groups["Three"]->description(), QStringLiteral("4 Settings"));
    EXPECT_TRUE(groups["Empty"]->description().isNull());
    EXPECT_FALSE(groups["Empty"]->isPreset());
    for (const auto& child : groups["Apple"]->children()) {
        if (child->isPreset()) {
            EXPECT_EQ(child->name(), QStringLiteral("ProRes 422 HQ"));
            EXPECT_EQ(child->attributedDescription(), QStringLiteral("ProRes 422 HQ\nHQ"));
            EXPECT_EQ(child->fullPath(), root + QStringLiteral("/Apple/ProRes.setting"));
        }
    }
    // The unparsable file is still a row, with its path and no values.
    int broken = 0;
    for (const auto& child : groups["Three"]->children()) {
        EXPECT_TRUE(child->isPreset());
        EXPECT_NE(child->name(), QStringLiteral("Capital"));
        if (child->fullPath().endsWith(QStringLiteral("broken.setting"))) {
            ++broken;
            EXPECT_TRUE(child->name().isEmpty());
            EXPECT_TRUE(child->fileExtension().isEmpty());
        }
    }
    // The checks on the broken row run when it is met; this count makes sure that happened, and
    // once.
    EXPECT_EQ(broken, 1);
    EXPECT_EQ(KXCompressorPresetElement::groupDescription(1, 0), QStringLiteral("1 Group"));
    EXPECT_EQ(KXCompressorPresetElement::groupDescription(3, 2), QStringLiteral("3 Groups, 2 Settings"));
}

TEST(KXCompressorPresets, FollowsLinksToFoldersAndWalksALoopOnce)
{
    const QString root = KPFolders::makeTemporaryFolder(QStringLiteral("presets"));
    // Lies beside the root, not under it, so "Shared" can be reached through the link alone.
    const QString outside = KPFolders::makeTemporaryFolder(QStringLiteral("shared-presets"));
    kxPresetWrite(outside, QStringLiteral("s.setting"), kxPresetSetting("Shared", "s"));
    kxPresetWrite(root + QStringLiteral("/Loop"), QStringLiteral("l.setting"), kxPresetSetting("L", "l"));
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(root + "/Linked").constData()), 0);
    // Loop/Back points at the root: without a guard the scan would never end.
    ASSERT_EQ(::symlink(QFile::encodeName(root).constData(), QFile::encodeName(root + "/Loop/Back").constData()), 0);
    // Points nowhere but has the preset suffix. It must give no row: a preset without a name would
    // show up as an extra empty key in the map below.
    ASSERT_EQ(::symlink("/nowhere/at/all", QFile::encodeName(root + "/Dangling.setting").constData()), 0);

    const KXCompressorPresetElementRef tree = KXCompressorPresets::scanFolder(root);
    QMap<QString, KXCompressorPresetElementRef> groups;
    for (const auto& child : tree->children())
        groups.insert(child->name(), child);
    ASSERT_EQ(groups.keys(), (QStringList{"Linked", "Loop"}));
    ASSERT_EQ(groups["Linked"]->children().size(), 1);
    EXPECT_EQ(groups["Linked"]->children().first()->name(), QStringLiteral("Shared"));
    // The one child is l.setting. Back leads to a folder the scan has already entered, so it adds
    // neither a group nor a second copy of the tree.
    ASSERT_EQ(groups["Loop"]->children().size(), 1);
    EXPECT_EQ(groups["Loop"]->description(), QStringLiteral("1 Setting"));
}

TEST(KXCompressorPresets, AnUnlistableFolderAddsNothing)
{
    KXCompressorPresetElement root;
    // Children are added to the element passed in, so a folder that cannot be listed must leave
    // that element as it was.
    KXCompressorPresets::addPresetsFromDirectory(QStringLiteral("/nonexistent/presets"), root);
    EXPECT_TRUE(root.children().isEmpty());
}

} // namespace
