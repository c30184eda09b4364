/*
 * Drives the user information pane through the library's selection controller and checks both its
 * widgets and the stored values. A test sets values on the clips, selects versions, and the pane
 * follows the selection; edits made through the pane go to the user information of the clips that
 * own the selected versions. The fixture counts the saves of the context, so tests can tell one
 * save per action from one per clip. Tests set that counter to zero after selecting, so that only
 * the action itself is counted.
 */
#include "app/browser/tests/KXVolumesTestLibrary.h"
#include "app/info/KXUserInfoViewController.h"
#include "datastore/KDManagedObjectContext.h"
#include "model/KXFolder.h"
#include "model/KXLabelController.h"
#include "model/KXManagedObjectContextInserts.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/KXVideoClip.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUndoManager.h"
#include "platform/store/KPManagedObjectContext.h"
#include "shared/library/KXSelectionController.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Three clips with user information in one bin, the first with a second version, and a user
// information pane over the library's selection controller.
struct KXUserInfoPaneTest : public ::testing::Test
{
    // Builds the library first and the pane last, so the pane starts with nothing selected. The
    // save observer comes after that, which leaves anything the setup saves out of the count.
    KXUserInfoPaneTest()
    {
        KDManagedObjectContext* c = library.library.context.get();
        c->setUndoManager(std::make_shared<KPUndoManager>());
        KXFolderRef project = library.insertProject(QStringLiteral("Feature"));
        KXFolderRef bin = XMManagedObjectContext::insertNewMediaBinWithParent(c, project, QStringLiteral("A"));
        // The clips are named A001C001 to A001C003, and each gets its own user information and one
        // version, so versions[i] and info(i) belong together.
        for (int i = 0; i < 3; ++i) {
            auto clip = library.library.insert<KXVideoClip>(QStringLiteral("VideoClip"));
            clip->setName(QStringLiteral("A001C00%1").arg(i + 1));
            clip->setUserInfo(library.library.insert<KXUserInfo>(QStringLiteral("UserInfo")));
            clips.append(clip);
            versions.append(XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clip, bin->mediaBinInfo()));
        }
        // This version shares clip 0 and therefore info(0) with versions[0]: selecting both gives
        // two versions but a single set of values.
        secondVersion = XMManagedObjectContext::insertNewVersionWithResourceOwner(c, clips[0], bin->mediaBinInfo());
        library.select(bin);
        // Set before the selection is emptied, here and later by the tests that select nothing.
        library.selection->setAllowNoCurrentVersion(true);
        library.selection->setSelectedVersions(QList<KXVersionRef>());
        pane = std::make_unique<KXUserInfoViewController>(library.selection);
        // The view is requested once up front, since the tests then use the pane's widgets
        // directly.
        pane->view();
        saved = KPNotificationObservation(KPManagedObjectContextDidSaveNotification, c,
                                          [this](const KPNotification&) { ++saves; });
    }
    // The opener is static and outlives a test, while a test may install one that refers to its
    // local variables. Clearing it keeps a later test from calling into a stack frame that is
    // gone.
    ~KXUserInfoPaneTest() override { KXUserInfoViewController::setLabelPreferencesOpener(nullptr); }

    void select(const QList<KXVersionRef>& selected) { library.selection->setSelectedVersions(selected); }
    KXUserInfoRef info(int i) const { return clips[i]->userInfo(); }
    // True as soon as one of the four controls is enabled, so a false result proves that all four
    // are off, but a true one does not prove that all are on.
    bool cuePointControlsEnabled() const
    {
        return pane->cuePointTableView->isEnabled() || pane->addCuePointButton->isEnabled() ||
               pane->removeCuePointButton->isEnabled() || pane->closeCuePointButton->isEnabled();
    }

    // Declared before the pane and the observation, so it is destroyed after them; the pane uses
    // its selection controller and the observation its context.
    KXVolumesTestLibrary library;
    QList<KXVideoClipRef> clips;
    QList<KXVersionRef> versions;
    KXVersionRef secondVersion;
    std::unique_ptr<KXUserInfoViewController> pane;
    KPNotificationObservation saved;
    int saves = 0;
};

} // namespace

TEST_F(KXUserInfoPaneTest, SelectionStatesOfTheControls)
{
    info(0)->setLabel(3);
    info(0)->setFlag(true);
    info(0)->setRating(4);
    info(0)->setComment(QStringLiteral("good"));

    // One clip: its values, the controls enabled.
    select({versions[0]});
    EXPECT_TRUE(pane->flagButton->isChecked());
    EXPECT_EQ(pane->ratingIndicator->value(), 4);
    // With a rating of 4 the clear image is in its off form; the on form belongs to rating 0.
    EXPECT_EQ(pane->ratingClearImageName(), QStringLiteral("ratingclearoff_white_noOutline.png"));
    EXPECT_EQ(pane->commentTextField->text(), QStringLiteral("good"));
    EXPECT_EQ(pane->labelPopUpButton->currentIndex(), 3);
    EXPECT_TRUE(pane->multipleValuesTextField->isHidden());
    EXPECT_TRUE(pane->cuePointTableView->isEnabled());

    // Two versions of that clip: its label, the rest the multiple state.
    select({versions[0], secondVersion});
    // Both versions lead to clip 0, so there is one label to show, although the flag, rating and
    // comment already fall back to their neutral state.
    EXPECT_EQ(pane->labelValue(), 3);
    EXPECT_FALSE(pane->multipleValuesTextField->isHidden());
    EXPECT_FALSE(pane->flagButton->isChecked());
    EXPECT_EQ(pane->ratingIndicator->value(), 0);
    EXPECT_TRUE(pane->commentTextField->text().isEmpty());
    EXPECT_FALSE(cuePointControlsEnabled());
    // A change of the current clip leaves a multiple selection alone.
    info(0)->setComment(QStringLiteral("changed"));
    EXPECT_TRUE(pane->commentTextField->text().isEmpty());

    // Two clips: label 0.
    select({versions[0], versions[1]});
    // Clip 0 has label 3 and clip 1 has none set, so no common label exists.
    EXPECT_EQ(pane->labelValue(), 0);

    // Nothing: "Edit…", flag off, rating 0, cue points disabled, no notice.
    select({});
    EXPECT_EQ(pane->labelPopUpButton->currentText(), QStringLiteral("Edit…"));
    EXPECT_FALSE(pane->flagButton->isChecked());
    EXPECT_EQ(pane->ratingIndicator->value(), 0);
    EXPECT_FALSE(cuePointControlsEnabled());
    EXPECT_TRUE(pane->multipleValuesTextField->isHidden());
}

// The selection is made before this pane exists, so no later change tells it what to show; it must
// read the current selection when it builds its view.
TEST_F(KXUserInfoPaneTest, APaneMadeWhileAClipIsSelectedShowsIt)
{
    info(0)->setFlag(true);
    info(0)->setRating(2);
    info(0)->setComment(QStringLiteral("late"));
    select({versions[0]});
    KXUserInfoViewController later(library.selection);
    later.view();
    EXPECT_TRUE(later.flagButton->isChecked());
    EXPECT_EQ(later.ratingIndicator->value(), 2);
    EXPECT_EQ(later.commentTextField->text(), QStringLiteral("late"));
    EXPECT_TRUE(later.multipleValuesTextField->isHidden());
    EXPECT_TRUE(later.cuePointTableView->isEnabled());
}

TEST_F(KXUserInfoPaneTest, FlagFlagsAMixedSelectionThenUnflagsIt)
{
    // Only clip 1 is flagged, which makes the selection mixed. The first call must therefore flag
    // both clips, and only the second, finding all flagged, removes the flag.
    info(1)->setFlag(true);
    select({versions[0], versions[1]});
    saves = 0;
    pane->flag();
    EXPECT_EQ(info(0)->flag(), std::optional<bool>(true));
    EXPECT_EQ(info(1)->flag(), std::optional<bool>(true));
    pane->flag();
    EXPECT_EQ(info(0)->flag(), std::optional<bool>(false));
    EXPECT_EQ(info(1)->flag(), std::optional<bool>(false));
    // The clip outside the selection stays unset, which differs from a stored false.
    EXPECT_EQ(info(2)->flag(), std::nullopt);
    // Two calls on two clips give two saves: one for each call, not one for each clip.
    EXPECT_EQ(saves, 2);
}

TEST_F(KXUserInfoPaneTest, EditOpensTheLabelPreferencesAndLabelNamesAreTitlesOnly)
{
    int opened = 0;
    KXUserInfoViewController::setLabelPreferencesOpener([&opened] { ++opened; });
    info(0)->setLabel(2);
    select({versions[0]});
    // The popup has nine entries, so index 8 is the last one. Choosing it opens the preferences
    // and must not be stored as a label: the clip keeps 2 and the popup goes back to it.
    pane->setLabelValue(8);
    pane->label();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(info(0)->label(), std::optional<qint64>(2));
    EXPECT_EQ(pane->labelPopUpButton->currentIndex(), 2);

    // A renamed label changes the item's title and no stored number.
    KXLabelController& labels = KXLabelController::sharedController();
    // The label controller is shared by the whole process, so the names are kept and put back
    // below. The checks in between do not end the test when they fail, so the restoring line is
    // still reached.
    const QStringList before = labels.labelValues();
    QStringList renamed = before;
    renamed[2] = QStringLiteral("Hero");
    labels.setLabelValues(renamed);
    // The test posts the notification itself, and the pane must then take the new titles while
    // keeping its entry count and current index.
    KPNotificationCenter::defaultCenter().post(KXLabelsDidChangeNotification);
    EXPECT_EQ(pane->labelPopUpButton->itemText(2), QStringLiteral("Hero"));
    EXPECT_EQ(pane->labelPopUpButton->count(), 9);
    EXPECT_EQ(pane->labelPopUpButton->currentIndex(), 2);
    EXPECT_EQ(info(0)->label(), std::optional<qint64>(2));
    labels.setLabelValues(before);

    // Another label is stored on every selected clip.
    select({versions[0], versions[1]});
    pane->setLabelValue(5);
    pane->label();
    EXPECT_EQ(info(0)->label(), std::optional<qint64>(5));
    EXPECT_EQ(info(1)->label(), std::optional<qint64>(5));
}

TEST_F(KXUserInfoPaneTest, ClearingTheRatingStoresZeroAndShowsTheClearImage)
{
    info(0)->setRating(3);
    select({versions[0]});
    pane->setRatingToClear();
    // Clearing stores an explicit 0 and does not return the rating to unset.
    EXPECT_EQ(info(0)->rating(), std::optional<qint64>(0));
    EXPECT_EQ(pane->ratingIndicator->value(), 0);
    EXPECT_EQ(pane->ratingClearImageName(), QStringLiteral("ratingclearon_white_noOutline.png"));
    // Nothing selected: nothing stored, no save.
    select({});
    saves = 0;
    pane->setRatingOfSelectedVersionsTo(5);
    pane->setCommentOfSelectedVersionsTo(QStringLiteral("x"), false);
    EXPECT_EQ(saves, 0);
}

TEST_F(KXUserInfoPaneTest, TypingSavesEveryKeystrokeOnAllClipsAndKeepsTheCaret)
{
    select(versions);
    // Empties the undo stack, so that canUndo at the end speaks only of the typing.
    library.library.context->undoManager()->removeAllActions();
    saves = 0;
    pane->commentTextField->setFocus();
    QTest::keyClicks(pane->commentTextField, QStringLiteral("abc"));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(info(i)->comment(), QStringLiteral("abc")) << i;
    // Three keys on three clips give three saves, not nine: each keystroke is stored on all clips
    // and saved once.
    EXPECT_EQ(saves, 3);
    EXPECT_EQ(pane->commentTextField->text(), QStringLiteral("abc"));
    // The pane shows the same values it is storing, so a refresh after each save must leave the
    // caret behind the last letter.
    EXPECT_EQ(pane->commentTextField->cursorPosition(), 3);
    EXPECT_FALSE(library.library.context->undoManager()->canUndo());
}

TEST_F(KXUserInfoPaneTest, TheCommentPanelAppendsOrReplaces)
{
    info(0)->setComment(QStringLiteral("old"));
    select({versions[0], versions[1]});
    // Returns with the panel still open; the comments change only when apply is called.
    pane->editComment(nullptr);
    KXCommentEditPanelController* panel = pane->commentEditController();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->doAppendComment());
    ASSERT_NE(panel->appendCommentCheckboxButton(), nullptr);
    EXPECT_EQ(panel->previousStringValue(), QStringLiteral("old"));
    panel->setNextStringValue(QStringLiteral("X"));
    panel->apply();
    // Appending joins the texts with no separator: "old" and "X" become "oldX", while the clip
    // without a comment gets just "X".
    EXPECT_EQ(info(0)->comment(), QStringLiteral("oldX"));
    EXPECT_EQ(info(1)->comment(), QStringLiteral("X"));

    pane->editComment(nullptr);
    // The panel from the first opening is used again, so its previous text must be refreshed by
    // editComment.
    EXPECT_EQ(panel->previousStringValue(), QStringLiteral("oldX")) << "every opening shows the current comment";
    // Without appending, both clips end with the same text, whatever they held before.
    panel->setDoAppendComment(false);
    panel->setNextStringValue(QStringLiteral("new"));
    panel->apply();
    EXPECT_EQ(info(0)->comment(), QStringLiteral("new"));
    EXPECT_EQ(info(1)->comment(), QStringLiteral("new"));
}
