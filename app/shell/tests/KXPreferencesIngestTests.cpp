/*
 * Checks that the pattern lists on the ingest preferences pane and the lists in the user defaults
 * stay equal through loading, editing, closing and resetting. Each check reads the stored list and
 * the list an editor holds, brought into the same form, and compares the two. The fixture restores
 * the default patterns before a test and installs a scripted presenter, so alerts are answered
 * without a user. Tests share the process-wide defaults, so that restoring has to come before any
 * pane is created.
 */
#include "app/shell/KXPreferencesIngestViewController.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "shared/media/KXFilePattern.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QPushButton>

namespace {

QVariantList kxStoredPatterns(const QString& key)
{
    return KPUserDefaults::standardUserDefaults().arrayForKey(key);
}

// The list an editor shows, in the stored form.
QVariantList kxShownPatterns(const KXFilePatternViewController& editor)
{
    QVariantList shown;
    for (const KXFilePatternRef& pattern : editor.filePatterns()) {
        QVariantMap entry{{QStringLiteral("caseSensitive"), pattern->caseSensitive()}};
        if (!pattern->pattern().isNull())
            entry.insert(QStringLiteral("pattern"), pattern->pattern());
        if (!pattern->comment().isNull())
            entry.insert(QStringLiteral("comment"), pattern->comment());
        shown.append(entry);
    }
    return shown;
}

class KXPreferencesIngestPane : public ::testing::Test
{
protected:
    // The defaults are written first and read back, so the expected lists come from the store
    // itself and aren't repeated here.
    void SetUp() override
    {
        KXFilePatternPredicateFactory::setDefaultPatterns();
        mDefaultSingle = kxStoredPatterns(KXFileSinglePatternsKey);
        mDefaultIgnore = kxStoredPatterns(KXFileIgnorePatternsKey);
        // The raw pointer is kept for scripting answers, while ownership moves to KPPresenter. A
        // problem the presenter reports becomes a test failure.
        auto presenter = std::make_unique<KPScriptedPresenter>();
        mPresenter = presenter.get();
        mPresenter->setFailureHandler([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
        KPPresenter::install(std::move(presenter));
    }
    void TearDown() override { KPPresenter::install(nullptr); }

    QVariantList mDefaultSingle;
    QVariantList mDefaultIgnore;
    KPScriptedPresenter* mPresenter = nullptr;
};

} // namespace

// Follows one pane from loading to its destruction and then opens a second one. The steps build on
// the same stored lists, so their order matters.
TEST_F(KXPreferencesIngestPane, EveryEditIsStoredAtOnceAndSurvivesTheClosing)
{
    ASSERT_FALSE(mDefaultSingle.isEmpty());
    // Loading stores nothing: the stored lists are never cut short while a pane loads them.
    int writes = 0;
    KPNotificationObservation counter(KPUserDefaultsDidChangeNotification, &KPUserDefaults::standardUserDefaults(),
                                      [&writes](const KPNotification&) { ++writes; });
    // Held by pointer so the test can destroy the pane halfway and look at what is left in the
    // store.
    auto pane = std::make_unique<KXPreferencesIngestViewController>();
    ASSERT_TRUE(pane->view());
    EXPECT_EQ(writes, 0);
    // Stops counting before the edits, which are meant to write.
    counter.reset();
    KXFilePatternViewController& single = *pane->singleFileViewController();
    KXFilePatternViewController& ignore = *pane->ignoreViewController();
    EXPECT_EQ(single.defaultsKey(), KXFileSinglePatternsKey);
    EXPECT_EQ(kxShownPatterns(single), mDefaultSingle);
    EXPECT_EQ(kxShownPatterns(ignore), mDefaultIgnore);
    EXPECT_EQ(single.filePatternsModel()->rowCount(), mDefaultSingle.size());

    auto* add = single.view()->findChild<QPushButton*>(QStringLiteral("addPatternButton"));
    ASSERT_TRUE(add);
    add->click();
    QVariantList stored = kxStoredPatterns(KXFileSinglePatternsKey);
    ASSERT_EQ(stored.size(), mDefaultSingle.size() + 1);
    // A fresh row stores only its case flag; pattern and comment are still null and have no key
    // yet.
    EXPECT_EQ(stored.last().toMap(), (QVariantMap{{QStringLiteral("caseSensitive"), false}}));

    // Edits through the table.
    QAbstractItemModel* model = single.filePatternsModel();
    // The new row is the last one. Column 0 holds the pattern, 1 the comment and 2 the case check
    // box.
    const int row = model->rowCount() - 1;
    ASSERT_TRUE(model->setData(model->index(row, 1), QStringLiteral("Field notes"), Qt::EditRole));
    EXPECT_EQ(kxStoredPatterns(KXFileSinglePatternsKey).last().toMap().value(QStringLiteral("comment")),
              QStringLiteral("Field notes"));
    ASSERT_TRUE(model->setData(model->index(row, 0), QStringLiteral("*.txt"), Qt::EditRole));
    ASSERT_TRUE(model->setData(model->index(row, 2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(kxStoredPatterns(KXFileSinglePatternsKey).last().toMap(),
              (QVariantMap{{QStringLiteral("caseSensitive"), true},
                           {QStringLiteral("pattern"), QStringLiteral("*.txt")},
                           {QStringLiteral("comment"), QStringLiteral("Field notes")}}));

    ignore.removeObjectFromFilePatternsAtIndex(0);
    const QVariantList editedIgnore = kxShownPatterns(ignore);
    EXPECT_EQ(kxStoredPatterns(KXFileIgnorePatternsKey), editedIgnore);
    const QVariantList editedSingle = kxShownPatterns(single);

    // An edit made just before the pane goes is kept, and the removals of the closing store nothing.
    single.filePatterns().first()->setComment(QStringLiteral("Sound"));
    // Copied out before the pane is destroyed, as the editor references are invalid after that.
    const QVariantList lastSingle = kxShownPatterns(single);
    pane.reset();
    EXPECT_EQ(kxStoredPatterns(KXFileSinglePatternsKey), lastSingle);
    EXPECT_EQ(kxStoredPatterns(KXFileIgnorePatternsKey), editedIgnore);
    // Shows that the late comment really changed the list; otherwise the comparison above would
    // also pass with the edit lost.
    EXPECT_NE(lastSingle, editedSingle);

    // The next visit shows what was stored.
    KXPreferencesIngestViewController next;
    ASSERT_TRUE(next.view());
    EXPECT_EQ(kxShownPatterns(*next.singleFileViewController()), lastSingle);
}

TEST_F(KXPreferencesIngestPane, ResetAsksFirstAndThenRestoresBothLists)
{
    KXPreferencesIngestViewController pane;
    ASSERT_TRUE(pane.view());
    // Both lists are changed, one by a removal and one by an insertion, so a reset that missed
    // either would show.
    pane.singleFileViewController()->removeObjectFromFilePatternsAtIndex(0);
    pane.ignoreViewController()->insertObjectInFilePatternsAtIndex(
        KXFilePattern::patternWithPattern(QStringLiteral("*.tmp"), QStringLiteral("Scratch"), false), 0);
    const QVariantList editedSingle = kxStoredPatterns(KXFileSinglePatternsKey);
    const QVariantList editedIgnore = kxStoredPatterns(KXFileIgnorePatternsKey);

    // The second button is Cancel: the question is asked once, and both stored lists and the shown
    // one keep their edits.
    mPresenter->answerAlert(QStringLiteral("Really reset all patterns."), KPAlertSecondButtonReturn);
    pane.resetToDefaultPatterns();
    ASSERT_EQ(mPresenter->calls().size(), 1);
    EXPECT_EQ(mPresenter->calls().first().alert.informativeText,
              QStringLiteral("This will reset single file and ignore patterns to the default settings. This can't be "
                             "undone."));
    EXPECT_EQ(mPresenter->calls().first().alert.buttons,
              QStringList({QStringLiteral("Reset Patterns"), QStringLiteral("Cancel")}));
    EXPECT_EQ(kxStoredPatterns(KXFileSinglePatternsKey), editedSingle);
    EXPECT_EQ(kxStoredPatterns(KXFileIgnorePatternsKey), editedIgnore);
    EXPECT_EQ(kxShownPatterns(*pane.singleFileViewController()), editedSingle);

    // The first button confirms, and the open pane has to show the defaults again without being
    // reloaded by the test.
    mPresenter->answerAlert(QStringLiteral("Really reset all patterns."), KPAlertFirstButtonReturn);
    pane.resetToDefaultPatterns();
    EXPECT_EQ(kxShownPatterns(*pane.singleFileViewController()), mDefaultSingle);
    EXPECT_EQ(kxShownPatterns(*pane.ignoreViewController()), mDefaultIgnore);
    EXPECT_EQ(pane.ignoreViewController()->filePatternsModel()->rowCount(), mDefaultIgnore.size());
    EXPECT_EQ(kxStoredPatterns(KXFileIgnorePatternsKey), mDefaultIgnore);
}
