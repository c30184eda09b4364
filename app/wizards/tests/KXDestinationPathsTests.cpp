/*
 * Tests the row that stands for a volume in a list of copy destinations, the views that draw it,
 * and the editor for a destination's token pattern. The row tests build volume, then path, then
 * row, change one of them and read back the mark, the selection and the announcements. The editor
 * tests hand a destination and a list of copy items to a step or a whole wizard, then read token
 * statistics or press the sheet's buttons and look at what was stored in the path. Both fixtures
 * own a library into which their model objects are inserted.
 */
#include "app/wizards/KXDestinationPathEditorWizard.h"
#include "app/wizards/KXDestinationPathViews.h"
#include "app/wizards/KXVolumePlaceholder.h"
#include "app/wizards/KXWizardSheetController.h"
#include "app/wizards/tests/KXWizardTestSupport.h"
#include "jobs/common/KXCopyItem.h"
#include "model/KXDestinationPath.h"
#include "model/KXVideoClip.h"
#include "model/KXVideoVersion.h"
#include "model/KXVolume.h"
#include "model/tests/KXModelTestSupport.h"
#include "platform/core/KPAttributedString.h"
#include "platform/core/KPException.h"
#include "platform/ui/KPPresenter.h"
#include "wildcards/KXTokenParser.h"
#include "wildcards/KXWildcardProvider.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {

// Counts the change announcements of the keys it observes.
class KXDestinationKeyCounter : public KPObject
{
public:
    // Announcements received per key path. A key that was not announced has no entry, so an empty
    // hash means that nothing was announced under the observed keys.
    QHash<QString, int> counts;
    void observeValueForKeyPath(const QString& keyPath, KPObject*, const KPKeyValueChange&) override { ++counts[keyPath]; }
};

// Builds volumes, paths and rows on request, so that a test states just what it varies: the
// offline state of the volume and the number of paths in its row.
class KXVolumePlaceholderTest : public ::testing::Test
{
protected:
    KXVolumeRef volume(bool offline)
    {
        auto volume = library.insert<KXVolume>(QStringLiteral("Volume"));
        volume->setLabel(QStringLiteral("SHUTTLE A"));
        volume->setIsOffline(offline);
        return volume;
    }
    // The path starts out enabled, so a test that later finds it disabled knows that the row or
    // its volume caused it.
    KXDestinationPathRef path(const KXVolumeRef& volume, const QString& relativePath)
    {
        auto path = library.insert<KXDestinationPath>(QStringLiteral("DestinationPath"));
        path->setVolumeInfo(volume);
        path->setRelativePath(relativePath);
        path->setEnabled(true);
        return path;
    }
    // With paths = 3 the row receives "/Shoot 0/", "/Shoot 1/" and "/Shoot 2/" in this order; with
    // 0 it stays without a path. The last constructor argument, 2, is the value the first test
    // reads back under the key "clipCount".
    KXVolumePlaceholderRef row(const KXVolumeRef& volume, int paths)
    {
        auto row = std::make_shared<KXVolumePlaceholder>(volume, volume->label(), QStringLiteral("DISK-A"), QIcon(), 2);
        for (int i = 0; i < paths; ++i)
            row->addDestinationPath(path(volume, QStringLiteral("/Shoot %1/").arg(i)));
        return row;
    }
    KXLibraryFixture library;
};

} // namespace

TEST_F(KXVolumePlaceholderTest, AnOfflineVolumesRowIsUnmarkedUntilTheOperatorMarksIt)
{
    const KXVolumeRef card = volume(true);
    // The path inside was created enabled, yet a row listed while its volume is offline starts
    // unmarked.
    const auto placeholder = row(card, 1);
    EXPECT_FALSE(placeholder->isSelectable());
    EXPECT_EQ(placeholder->enabled(), 0);
    EXPECT_EQ(placeholder->volume(), card);
    EXPECT_EQ(placeholder->name(), QStringLiteral("SHUTTLE A"));
    EXPECT_EQ(placeholder->valueForKey(QStringLiteral("clipCount")).toULongLong(), 2u);

    // The row follows its volume without being rebuilt. Coming online makes marking possible again
    // but does not mark the row; that takes an explicit setEnabled.
    card->setIsOffline(false);
    EXPECT_TRUE(placeholder->isSelectable());
    EXPECT_EQ(placeholder->enabled(), 0);

    // Going offline unmarks the row and disables its paths.
    placeholder->setEnabled(1);
    card->setIsOffline(true);
    EXPECT_FALSE(placeholder->isSelectable());
    EXPECT_EQ(placeholder->enabled(), 0);
    // The path itself is switched off, not just the row's mark. The comparison is with a filled
    // optional, so a flag that was merely unset would fail here too.
    EXPECT_EQ(placeholder->selectedDestinationPath()->enabled(), std::optional<bool>(false));
}

TEST_F(KXVolumePlaceholderTest, RemovingPathsKeepsTheSelectionConsistent)
{
    const KXVolumeRef card = volume(false);
    // A row without paths has nothing to select and hands out null.
    EXPECT_EQ(row(card, 0)->selectedDestinationPath(), nullptr);

    // The cases start from three paths P0, P1 and P2. With P2 selected and P0 removed, P1 and P2
    // remain: the selected path is still P2, but its index has to go from 2 to 1. If the selected
    // path itself leaves, the selection falls back to index 0, which is P0.
    const struct
    {
        quint64 selected;
        qsizetype removed;
        quint64 index;          // afterwards
        qsizetype selectedPath; // of the original paths
    } cases[] = {
        {2, 2, 0, 0}, // the selected one leaves: the first
        {2, 0, 1, 2}, // one before it: the same path
        {0, 1, 0, 0}, // one after it: unchanged
    };
    for (const auto& c : cases) {
        // A removal changes the row, so the cases do not share one.
        const auto placeholder = row(card, 3);
        // A copy of the list made before the removal. Its indexes go on naming the original paths,
        // which is what selectedPath refers to.
        const QList<KXDestinationPathRef> paths = placeholder->destinationPaths();
        placeholder->setSelectedDestinationPathIndex(c.selected);
        placeholder->removeDestinationPath(paths[c.removed]);
        EXPECT_EQ(placeholder->countOfDestinationPaths(), 2) << c.removed;
        EXPECT_EQ(placeholder->selectedDestinationPathIndex(), c.index) << c.removed;
        EXPECT_EQ(placeholder->selectedDestinationPath(), paths[c.selectedPath]) << c.removed;
    }

    // A foreign path, null and an index out of range change nothing.
    const auto placeholder = row(card, 2);
    // Index 1 and not the initial 0, so that a wrong fallback to the first path would show in the
    // last check.
    placeholder->setSelectedDestinationPathIndex(1);
    placeholder->removeDestinationPath(path(card, QStringLiteral("/Elsewhere/")));
    placeholder->removeDestinationPath(nullptr);
    placeholder->removeObjectFromDestinationPathsAtIndex(5);
    placeholder->addDestinationPath(nullptr);
    EXPECT_EQ(placeholder->countOfDestinationPaths(), 2);
    // Two paths have the indexes 0 and 1, so 2 is the first one past the end. It gives null
    // instead of an exception.
    EXPECT_EQ(placeholder->objectInDestinationPathsAtIndex(2), nullptr);
    EXPECT_EQ(placeholder->selectedDestinationPathIndex(), 1u);
}

TEST_F(KXVolumePlaceholderTest, TheSelectionAnnouncesBothKeysAndIgnoresIndexesOutOfRange)
{
    const auto placeholder = row(volume(false), 2);
    // Declared after the row and therefore destroyed before it. The row is given the counter's
    // address, which is why both registrations are taken back at the end of the test.
    KXDestinationKeyCounter counter;
    placeholder->addObserver(&counter, KXVolumePlaceholder::selectedDestinationPathKey);
    placeholder->addObserver(&counter, KXVolumePlaceholder::selectedDestinationPathIndexKey);

    placeholder->setSelectedDestinationPathIndex(0); // the current one
    placeholder->setSelectedDestinationPathIndex(2); // not below the count
    EXPECT_TRUE(counter.counts.isEmpty());

    // Choosing by object moves the index as well. The single change is announced once under each
    // of the two keys.
    placeholder->setSelectedDestinationPath(placeholder->destinationPaths()[1]);
    EXPECT_EQ(placeholder->selectedDestinationPathIndex(), 1u);
    EXPECT_EQ(counter.counts.value(KXVolumePlaceholder::selectedDestinationPathKey), 1);
    EXPECT_EQ(counter.counts.value(KXVolumePlaceholder::selectedDestinationPathIndexKey), 1);

    // A bound pop-up without selection: the index stays and is announced again.
    placeholder->setValueForKey(QVariant(), KXVolumePlaceholder::selectedDestinationPathIndexKey);
    EXPECT_EQ(placeholder->selectedDestinationPathIndex(), 1u);
    // One announcement came from the change to index 1, the second from the empty value. The value
    // stayed the same, but an observer is told to read it again and so gets back to index 1.
    EXPECT_EQ(counter.counts.value(KXVolumePlaceholder::selectedDestinationPathIndexKey), 2);

    try {
        // An index out of range is ignored, but a path that the row does not hold throws.
        // ADD_FAILURE is reached if the call returns normally, so a silent refusal fails the test
        // as well.
        placeholder->setSelectedDestinationPath(path(volume(false), QStringLiteral("/Foreign/")));
        ADD_FAILURE() << "no exception";
    } catch (const KPException& exception) {
        EXPECT_EQ(exception.name(), KPInvalidArgumentException);
        // Just the two ends of the message are fixed; the text between them is left open.
        EXPECT_TRUE(exception.reason().startsWith(QStringLiteral("Selected destination path ")));
        EXPECT_TRUE(exception.reason().endsWith(QStringLiteral(" not contained by destination paths")));
    }
    // The refused path has not disturbed the selection made before it.
    EXPECT_EQ(placeholder->selectedDestinationPathIndex(), 1u);
    placeholder->removeObserver(&counter, KXVolumePlaceholder::selectedDestinationPathKey);
    placeholder->removeObserver(&counter, KXVolumePlaceholder::selectedDestinationPathIndexKey);
}

TEST(KXDestinationPathViews, TheTextCellLeavesRoomAboveAndTheTableDrawsItsHint)
{
    // The text gives up 16 at the top and keeps its lower edge: y goes from 20 to 36 and the
    // height from 40 to 24, and 36 + 24 equals 20 + 40.
    EXPECT_EQ(KXDestinationPathsTextField::textFrame(QRect(10, 20, 100, 40)), QRect(10, 36, 100, 24));
    EXPECT_EQ(KXThumbnail::volumeIcon(nullptr).isNull(), true);

    const QPixmap hint = KXDestinationPathsTableView::hintImage();
    ASSERT_FALSE(hint.isNull());
    // Two columns but no rows, so no cell content lies under the pixel that is probed below.
    QStandardItemModel model(0, 2);
    KXDestinationPathsTableView table;
    EXPECT_FALSE(table.showHint());
    table.setModel(&model);
    table.resize(400, 200);
    // Renders the table and reads one pixel inside the area where the hint is expected: 5 plus a
    // quarter of its width from the left, and 2 plus half its height up from the bottom. The point
    // is in viewport coordinates, while grab() takes the whole widget, so mapTo has to add the
    // offset of the viewport.
    const auto lowerLeft = [&] {
        const QImage image = table.grab().toImage();
        const QPoint probe(5 + hint.width() / 4, table.viewport()->height() - 2 - hint.height() / 2);
        return image.pixelColor(table.viewport()->mapTo(&table, probe));
    };
    // The same pixel without the hint is the reference, so the test need not know the colours of
    // the hint or of the background.
    const QColor without = lowerLeft();
    table.setShowHint(true);
    EXPECT_NE(lowerLeft(), without);
}

namespace {

// Supplies copy items, destinations and tokens for the editor tests. Registering the wildcards
// once for the suite is enough, because the tokens are looked up through one shared parser.
class KXPathEditorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { KXWildcardProvider::registerWildcards(); }
    // Leaves no presenter installed for the cases that follow, whether this one passed or failed.
    void TearDown() override { KPPresenter::install(nullptr); }

    // A null take leaves the item without a version, so a token that depends on the clip has
    // nothing to resolve. The test is isNull and not isEmpty: an empty but non-null take would
    // still create a clip and a version.
    KXCopyItemRef item(const QString& sourceFolder, const QString& take = QString())
    {
        auto item = std::make_shared<KXCopyItem>();
        item->setSourceFolderName(sourceFolder);
        item->setDestinationFolderName(QStringLiteral("Library"));
        if (!take.isNull()) {
            auto clip = library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
            clip->setTake(take);
            auto version = library.insert<KXVideoVersion>(QStringLiteral("VideoVersion"));
            version->setVideoClip(clip);
            item->setVersion(version);
        }
        return item;
    }
    KXDestinationPathRef destination(const QString& relativePath)
    {
        auto path = library.insert<KXDestinationPath>(QStringLiteral("DestinationPath"));
        path->setRelativePath(relativePath);
        return path;
    }
    static KXTokenRef token(const char* key)
    {
        return KXTokenParser::sharedParser().tokenForString(QString::fromLatin1(key));
    }
    // Reads the colour at the first character. Text without a colour yields a fully transparent
    // white; the colours expected below are opaque, so a missing colour cannot pass for one of
    // them.
    static KPColor colorOf(const KPAttributedString& text)
    {
        return text.attributesAt(0).foregroundColor.value_or(KPColor::calibratedRGB(1, 1, 1, 0));
    }

    KXLibraryFixture library;
};

} // namespace

TEST_F(KXPathEditorTest, AvailabilityCountsTheItemsEachTokenResolvesFor)
{
    auto step = KXDestinationPathEditorWizardStep::create(destination(QStringLiteral("Shoot/")),
                                                          {item(QStringLiteral("CARD01")), item(QString()), item(QString())});
    ASSERT_TRUE(step);
    // The colours tell none, some and all apart. No item has a clip, so "scene" resolves for 0 of
    // 3; one item names a source folder, which gives 1 of 3; item() sets the destination folder on
    // all three.
    const struct
    {
        const char* key;
        const char* text;
        KPColor color;
    } cases[] = {
        {"scene", "0 / 3", KPColor::calibratedRGB(0.6f, 0.1f, 0.1f, 1)},
        {"sourceFolderName", "1 / 3", KPColor::calibratedRGB(0.7f, 0.5f, 0.0f, 1)},
        {"destinationFolderName", "3 / 3", KPColor::calibratedRGB(0, 0, 0, 1)},
    };
    for (const auto& c : cases) {
        const KPAttributedString availability = step->availabilityForToken(token(c.key));
        EXPECT_EQ(availability.string(), QString::fromLatin1(c.text)) << c.key;
        EXPECT_EQ(colorOf(availability), c.color) << c.key;
        // The token view gets its status text from the step, and it has to agree with the
        // availability computed for the same token.
        EXPECT_EQ(step->tokenViewStatusTextForToken(*step->tokenView(), token(c.key)), QString::fromLatin1(c.text));
    }
    // The first item that resolves gives a plain example; none gives the placeholder in grey.
    const KPAttributedString folder = step->exampleForToken(token("sourceFolderName"));
    EXPECT_EQ(folder.string(), QStringLiteral("CARD01"));
    // A resolved example carries no colour of its own. A colour, as on the scene example below,
    // marks the text as a placeholder.
    EXPECT_FALSE(folder.attributesAt(0).foregroundColor);
    const KPAttributedString scene = step->exampleForToken(token("scene"));
    EXPECT_EQ(scene.string(), QStringLiteral("No Scene"));
    EXPECT_TRUE(scene.attributesAt(0).foregroundColor);
    // The library outline shows the same colours.
    EXPECT_EQ(step->tokenViewColorForToken(*step->tokenView(), token("scene"), QStringLiteral("availability")),
              QColor::fromRgbF(0.6f, 0.1f, 0.1f, 1));
}

TEST_F(KXPathEditorTest, WithoutItemsEveryTokenIsUnavailableAndExamplesArePlaceholders)
{
    auto step = KXDestinationPathEditorWizardStep::create(destination(QStringLiteral("Shoot/")), {});
    ASSERT_TRUE(step);
    for (const char* key : {"scene", "take", "clipName", "caption"}) {
        const KPAttributedString availability = step->availabilityForToken(token(key));
        // Without items the two numbers are equal, just as in "3 / 3", but the colour must be the
        // one for none and not the one for all.
        EXPECT_EQ(availability.string(), QStringLiteral("0 / 0")) << key;
        EXPECT_EQ(colorOf(availability), KPColor::calibratedRGB(0.6f, 0.1f, 0.1f, 1)) << key;
        const KPAttributedString example = step->exampleForToken(token(key));
        EXPECT_EQ(example.string(), KXTokenParser::sharedParser().nullPlaceholderForToken(token(key))) << key;
        EXPECT_EQ(colorOf(example), KPColor::calibratedRGB(2.0f / 3, 2.0f / 3, 2.0f / 3, 1)) << key;
    }
}

TEST_F(KXPathEditorTest, AnUnsafeTakeShowsItsCleanedExample)
{
    auto step = KXDestinationPathEditorWizardStep::create(destination(QStringLiteral("Shoot/")),
                                                          {item(QStringLiteral("CARD01"), QStringLiteral("../../x"))});
    ASSERT_TRUE(step);
    const QString example = step->exampleForToken(token("take")).string();
    // The expected text comes from the parser, so this pins the agreement between step and parser
    // and not a particular replacement text.
    EXPECT_EQ(example, KXTokenParser::sharedParser().resolvedStringForToken(token("take"), step->copiItems().first()));
    // A slash left in a token's value would act as a path separator: "../../x" would mean two
    // levels up and then a folder x.
    EXPECT_FALSE(example.contains(QStringLiteral("/")));
    // A take that had to be cleaned still counts as resolved.
    EXPECT_EQ(step->availabilityForToken(token("take")).string(), QStringLiteral("1 / 1"));
}

TEST_F(KXPathEditorTest, OkStoresThePatternWithAFinalSlashAndCancelLeavesThePath)
{
    QWidget window;
    // The first pattern lacks the final slash and gains one; the second has it already and must be
    // stored unchanged.
    const struct
    {
        const char* pattern;
        const char* stored;
    } cases[] = {{"$scene$", "$scene$/"}, {"Day 1/$scene$/", "Day 1/$scene$/"}};
    for (const auto& c : cases) {
        const KXDestinationPathRef path = destination(QStringLiteral("Shoot/"));
        auto editor = KXDestinationPathEditorWizard::create(path, {item(QStringLiteral("CARD01"))});
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->editedDestinationPath(), path);
        editor->startWizardOnWindow(&window);
        auto sheet = editor->wizardSheetController();
        EXPECT_EQ(sheet->title(), QStringLiteral("Clip-metadata based copy destinations"));
        EXPECT_EQ(sheet->nextButton()->text(), QStringLiteral("OK"));
        auto step = editor->destinationPathEditorWizardStepController();
        // The step has output before the first edit, filled with the pattern the path has at that
        // moment.
        EXPECT_EQ(step->output().value(KXDestinationPathEditorWizardStep::destinationPathStringKey).toString(),
                  QStringLiteral("Shoot/"));
        step->tokenView()->setStringValue(QString::fromLatin1(c.pattern));
        // The string was set from code, so the output is refreshed explicitly. The click on OK
        // then finds the new pattern there.
        step->updateOutput();
        sheet->nextButton()->click();
        // The sheet is gone as soon as the click returns. The cancel case below waits for it
        // instead.
        EXPECT_FALSE(sheet->isSheetShown());
        EXPECT_EQ(path->relativePath(), QString::fromLatin1(c.stored)) << c.pattern;
        // The path also keeps an attributed form of the pattern, which must end in exactly one
        // slash as well.
        const auto attributed = path->attributedRelativePath().value<KPAttributedString>();
        EXPECT_TRUE(attributed.string().endsWith(QStringLiteral("/"))) << attributed.string().toStdString();
        EXPECT_FALSE(attributed.string().endsWith(QStringLiteral("//"))) << attributed.string().toStdString();
    }

    const KXDestinationPathRef path = destination(QStringLiteral("Shoot/"));
    auto editor = KXDestinationPathEditorWizard::create(path, {});
    editor->startWizardOnWindow(&window);
    auto sheet = editor->wizardSheetController();
    // The edit is carried into the step's output before cancelling, so the test shows that a
    // finished but unconfirmed pattern is dropped, not just text that the step had not taken over
    // yet.
    editor->destinationPathEditorWizardStepController()->tokenView()->setStringValue(QStringLiteral("$scene$"));
    editor->destinationPathEditorWizardStepController()->updateOutput();
    EXPECT_EQ(sheet->previousButton()->text(), QStringLiteral("Cancel"));
    sheet->previousButton()->click();
    EXPECT_TRUE(kxWizardWaitFor([&] { return !sheet->isSheetShown(); }));
    EXPECT_EQ(path->relativePath(), QStringLiteral("Shoot/"));
    // This destination was created without an attributed pattern, and an invalid variant shows
    // that cancelling did not write one.
    EXPECT_FALSE(path->attributedRelativePath().isValid());
}
