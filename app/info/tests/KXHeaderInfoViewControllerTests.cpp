/*
 * Exercises the pane that shows a clip's header data as an outline, first through its static
 * helpers and then as a whole. The helpers turn keys into display names and a nested sidecar map
 * into a tree of key-value pairs. The pane tests build a small library, drive the shared selection
 * controller and read back the rows, separators and expansion state. A last test checks the label
 * colour of the placeholder pane.
 */
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/info/KXEmptyInformationViewController.h"
#include "app/info/KXHeaderInfoViewController.h"
#include "datastore/KDManagedObjectContext.h"
#include "mediafiles/XBHeaderInfo.h"
#include "model/KXFolder.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "shared/library/tests/KXSharedTestSupport.h"
#include "shared/library/KXSelectionController.h"
#include "ui/kit/KIColorizer.h"

#include <QLabel>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {

// A header type that names one of its keys.
class KXNamingHeaderInfo : public XBHeaderInfo
{
public:
    // A name given here wins over the one derived from the key, so "fps" shows as "Frame Rate".
    QVariantMap niceKeys() const override { return {{QStringLiteral("fps"), QStringLiteral("Frame Rate")}}; }
};

// Keeps the order of the pairs, so comparing the result checks labels and sorting together.
QStringList kxPairNames(const QList<KXDictionaryKeyValuePair::Ref>& pairs)
{
    QStringList names;
    for (const auto& pair : pairs)
        names.append(pair->localizedKey());
    return names;
}

} // namespace

TEST(KXHeaderInfo, DisplayNamesFromKeys)
{
    // "iD" and "ISO" rule out a space before every capital, which would give "I D" and "I S O".
    // The empty key stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"reelName", "Reel Name"},
        {"cameraSerialNumber", "Camera Serial Number"},
        {"iD", "ID"},
        {"id", "Id"},
        {"ISO", "ISO"},
        {"", ""},
    };
    for (const auto& [key, name] : cases)
        EXPECT_EQ(KXHeaderInfoViewController::displayNameForKey(QString::fromLatin1(key)), QString::fromLatin1(name)) << key;
}

TEST(KXHeaderInfo, SidecarPairsAreNamedSortedFlattenedAndNested)
{
    KXNamingHeaderInfo header;
    // Covers the kinds of value a group can hold: text, numbers, an empty string, a list and,
    // under "lens", a further map.
    const QVariantMap sidecar{
        {QStringLiteral("general"),
         QVariantMap{{QStringLiteral("reelName"), QStringLiteral("A001")},
                     {QStringLiteral("frames"), 24},
                     {QStringLiteral("fps"), 25},
                     {QStringLiteral("note"), QString()},
                     {QStringLiteral("lenses"), QVariantList{QStringLiteral("35 mm"), QStringLiteral("50 mm")}}}},
        {QStringLiteral("lens"), QVariantMap{{QStringLiteral("data"), QVariantMap{{QStringLiteral("focus"), 2}}}}},
    };
    const QList<KXDictionaryKeyValuePair::Ref> pairs =
        KXHeaderInfoViewController::keyValuePairsForHeaderInfo(&header, sidecar);
    ASSERT_EQ(kxPairNames(pairs), (QStringList{QStringLiteral("General"), QStringLiteral("Lens")}));
    const auto& general = *pairs[0]->children();
    // The standard comparison: upper case before lower case, empty strings kept, names with ":".
    EXPECT_EQ(kxPairNames(general),
              (QStringList{QStringLiteral("Frame Rate:"), QStringLiteral("Frames:"), QStringLiteral("Lenses:"),
                           QStringLiteral("Note:"), QStringLiteral("Reel Name:")}));
    // Index 2 is "Lenses:". A list in a sidecar becomes one string in parentheses with the spaces
    // taken out, unlike the "35 mm, 50 mm" that keyValuePairWithValue produces for the same list.
    EXPECT_EQ(general[2]->value(), QVariant(QStringLiteral("(35mm,50mm)")));
    // Index 3 is "Note:", whose empty value still gets a row of its own.
    EXPECT_EQ(general[3]->value(), QVariant(QString()));
    EXPECT_TRUE(general[3]->isLeaf());
    // Nested dictionaries are nested groups.
    const auto& lens = *pairs[1]->children();
    ASSERT_EQ(lens.size(), 1);
    EXPECT_FALSE(lens[0]->isLeaf());
    // Group names carry no colon while the names of leaves end in one, as "Data" and "Focus:"
    // show.
    EXPECT_EQ(lens[0]->localizedKey(), QStringLiteral("Data"));
    EXPECT_EQ(kxPairNames(*lens[0]->children()), QStringList{QStringLiteral("Focus:")});

    // A sidecar without plain values still has an empty, non-leaf general group.
    const auto empty =
        KXHeaderInfoViewController::keyValuePairsForHeaderInfo(nullptr, {{QStringLiteral("general"), QVariantMap()}});
    // The header argument was null, so a tree can be built without a header object.
    ASSERT_EQ(empty.size(), 1);
    // Being a leaf does not follow from the number of children: this group has none and still
    // counts as a group.
    EXPECT_FALSE(empty[0]->isLeaf());
    EXPECT_TRUE(empty[0]->children()->isEmpty());
}

TEST(KXHeaderInfo, AClipGroupJoinsListValues)
{
    // The display name is passed in ready-made here, and the list is flattened into a single
    // string, so the pair has no children.
    const auto pair = KXDictionaryKeyValuePair::keyValuePairWithValue(
        QStringLiteral("lenses"), QStringLiteral("Lenses"), QVariantList{QStringLiteral("35 mm"), QStringLiteral("50 mm")});
    EXPECT_EQ(pair->value(), QVariant(QStringLiteral("35 mm, 50 mm")));
    EXPECT_TRUE(pair->isLeaf());
}

TEST(KXHeaderInfo, NoCurrentClipVersionGivesAnEmptyTree)
{
    KXVolumesTestLibrary library;
    // Nothing has been selected in the library, so the pane has no current version. Its view and
    // outline must exist all the same, just without rows or separators.
    KXHeaderInfoViewController pane(library.selection);
    ASSERT_NE(pane.view(), nullptr);
    EXPECT_TRUE(pane.metadataDictionaries().isEmpty());
    ASSERT_NE(pane.outlineView(), nullptr);
    EXPECT_TRUE(pane.outlineView()->separators().isEmpty());
    EXPECT_EQ(pane.treeModel()->rowCount(), 0);
}

TEST(KXHeaderInfo, AClipWithoutSidecarsShowsItsSeparatorAndGeneralGroup)
{
    KXVolumesTestLibrary library;
    KDManagedObjectContext* c = library.library.context.get();
    KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, library.insertProject(QStringLiteral("F")),
                                                                          QStringLiteral("A"));
    KXVideoClipRef clip = kxInsertClip(c, QStringLiteral("A001C001"), {bin});
    // The separator's title comes from this path: "A001/A001C001.mov" is shown as "A001C001.mov",
    // without the folder.
    kxInsertResource(c, clip, QStringLiteral("A001/A001C001.mov"));
    library.select(bin);
    KXHeaderInfoViewController pane(library.selection);
    pane.view();
    // The versions are selected after the view was created, so the rows checked below depend on
    // the pane following the selection controller.
    library.selection->setSelectedVersions(library.selection->versions());
    // Stops here if the selection gave no current version, since an empty tree would then say
    // nothing about the pane.
    ASSERT_NE(library.selection->currentVideoVersion(), nullptr);
    const auto& rows = pane.metadataDictionaries();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->key(), QStringLiteral("A001C001.mov"));
    // The separator row holds its file name in key() and leaves the localized key null; the title
    // is then obtained through outlineViewTitleForSeparator.
    EXPECT_TRUE(rows[0]->localizedKey().isNull());
    EXPECT_EQ(rows[1]->localizedKey(), QStringLiteral("General"));
    EXPECT_FALSE(rows[1]->isLeaf());
    EXPECT_EQ(pane.outlineView()->separators().size(), 1);
    EXPECT_EQ(pane.outlineViewTitleForSeparator(pane.outlineView(), pane.outlineView()->separators().front()),
              QStringLiteral("A001C001.mov"));
    // Row 0 is the separator, so index 1 is the General group, which the pane has to expand by
    // itself.
    EXPECT_TRUE(pane.outlineView()->isExpanded(pane.treeModel()->index(1, 0)));
}

TEST(KXEmptyInformation, ThePlaceholderTakesTheThemeColour)
{
    KXEmptyInformationViewController pane;
    ASSERT_NE(pane.placeholderTextField, nullptr);
    const QColor colour = KIColorizer::colorForIdentifier(QStringLiteral("information.label")).value<QColor>();
    // An identifier without a colour would convert to an invalid QColor, and the comparison below
    // would then prove nothing about the theme.
    ASSERT_TRUE(colour.isValid());
    EXPECT_EQ(pane.placeholderTextField->palette().color(QPalette::WindowText), colour);
}
