/*
 * Checks the backup, label and archive panes against the shared objects behind them: the window
 * controller's pane table, the model manager, the label controller and the user defaults. Results
 * are also read from the defaults file itself, after a synchronize and partly by a separate Python
 * process, so they cover what was written and not just what is in memory. The sound folder test
 * replaces the process-wide presenter with a scripted one and removes it at the end.
 */
#include "app/shell/KXPreferencesPanes.h"
#include "app/shell/KXXandorackPreferencesWindowController.h"
#include "datastore/ui/KDBackupViewController.h"
#include "model/KXLabelController.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"
#include "shared/library/KXModelManager.h"
#include "shared/library/tests/KXSharedTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>

namespace {

// The defaults file with the pending changes written.
QString kxPreferencesFile()
{
    KPUserDefaults::standardUserDefaults().synchronize();
    return KPUserDefaults::standardUserDefaults().filePath();
}

// The top-level keys of the defaults file, read with Python's plistlib (none when it fails).
QStringList kxPlistKeys(const QString& plistPath)
{
    // Joining the loaded dictionary yields its keys, one on each line, which are split again
    // below.
    QProcess python;
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import plistlib,sys\nwith open(sys.argv[1],'rb') as f: print('\\n'.join(plistlib.load(f)))"),
         plistPath});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return {QStringLiteral("python3 failed")};
    // print ends its output with a newline, and skipping empty parts keeps that from adding an
    // empty key.
    return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

TEST(KXPreferencesPanes, PaneTableAndBackupPaneOverTheSharedLibrary)
{
    const QMap<QString, QString> panes = KXXandorackPreferencesWindowController::sharedController().controllerIdentifiers();
    EXPECT_EQ(panes.value(QStringLiteral("backup")), QStringLiteral("KXPreferencesBackupViewController"));
    EXPECT_EQ(panes.value(QStringLiteral("labels")), QStringLiteral("KXPreferencesLabelViewController"));
    EXPECT_EQ(panes.value(QStringLiteral("kxarchive")), QStringLiteral("KXPreferencesKXArchiveViewController"));
    // The archive pane keeps its class in the table. Being hidden is recorded separately, in the
    // set of hidden identifiers.
    EXPECT_TRUE(
        KXXandorackPreferencesWindowController::sharedController().hiddenIdentifier().contains(QStringLiteral("kxarchive")));

    // Comes before the pane is built, because its backup controller is expected to hold the shared
    // model manager.
    kxDeclareModelManagerRole();
    KXPreferencesBackupViewController pane;
    ASSERT_TRUE(pane.view());
    ASSERT_TRUE(pane.backupViewController());
    EXPECT_EQ(pane.backupViewController()->modelManager(), KXModelManager::sharedModelManager().get());
    EXPECT_EQ(pane.backupView()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly),
              QList<QWidget*>{pane.backupViewController()->view()});
    // Running awakeFromNib on a pane whose view is already loaded must not add a second backup
    // view.
    pane.awakeFromNib();
    EXPECT_EQ(pane.backupView()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
}

TEST(KXPreferencesPanes, RestoringLabelNamesTwiceLeavesTheDefaults)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // Gives label0 to label7 names of their own, such as "Mine 3" for label3, so that restoring
    // has something to undo.
    for (int index = 0; index < 8; ++index)
        defaults.setString(QStringLiteral("Mine %1").arg(index), QStringLiteral("label%1").arg(index));
    // Called before the pane is built, as the pane must show the custom names without a further
    // change.
    KXLabelController::sharedController().userDefaultsDidChange();
    KXPreferencesLabelViewController pane;
    ASSERT_TRUE(pane.view());
    EXPECT_EQ(pane.labelNameFields().value(3)->text(), QStringLiteral("Mine 3"));
    pane.restoreDefautls();
    // The second call runs with the defaults already restored and must end in the same state as
    // the first.
    pane.restoreDefautls();
    QStringList keys = kxPlistKeys(kxPreferencesFile());
    // The pattern is anchored at both ends, so a key such as label10 is not counted as one of the
    // eight.
    keys = keys.filter(QRegularExpression(QStringLiteral("^label[0-7]$")));
    EXPECT_TRUE(keys.isEmpty()) << keys.join(QLatin1Char(' ')).toStdString();
    // The names must equal the defaults although no label key is stored any more.
    EXPECT_EQ(KXLabelController::sharedController().labelValues(), KXLabelController::defaultLabelNames());
    EXPECT_EQ(pane.labelNameFields().value(3)->text(), KXLabelController::defaultLabelNames().value(3));
}

TEST(KXPreferencesPanes, SoundFileFolderIsChosenInAFolderPanel)
{
    auto presenter = std::make_unique<KPScriptedPresenter>();
    KPScriptedPresenter* scripted = presenter.get();
    KPPresenter::install(std::move(presenter));
    // Without a stored path the first panel has to start in the home folder, as checked below.
    KPUserDefaults::standardUserDefaults().removeObjectForKey(KXArchiveSoundFilePathKey);
    KXPreferencesKXArchiveViewController pane;
    ASSERT_TRUE(pane.view());
    const QString chosen = QDir::home().filePath(QStringLiteral("Sound Rolls/Day 1"));
    // Each answer is queued just before the call that uses it: a chosen folder, then a cancel,
    // then an OK with no path.
    scripted->answerOpenPanel({KPModalResponseOK, {chosen}});
    pane.browseSoundFilePath();
    scripted->answerOpenPanel({KPModalResponseCancel, {}});
    pane.browseSoundFilePath();
    // An OK that carries no path must act like a cancel and keep the folder chosen first.
    scripted->answerOpenPanel({KPModalResponseOK, {}});
    pane.browseSoundFilePath();
    // An ASSERT, because the at() calls below need these entries to exist.
    ASSERT_EQ(scripted->calls().size(), 3);
    const KPOpenPanelOptions first = scripted->calls().at(0).openOptions;
    EXPECT_EQ(first.directory, QDir::homePath());
    EXPECT_EQ(first.title, QStringLiteral("Choose Sound File Path"));
    EXPECT_EQ(first.prompt, QStringLiteral("Choose"));
    EXPECT_FALSE(first.canChooseFiles);
    EXPECT_TRUE(first.canChooseDirectories);
    EXPECT_FALSE(first.canCreateDirectories);
    EXPECT_FALSE(first.allowsMultipleSelection);
    // The second panel starts in the folder chosen in the first, so the stored path is read anew
    // for each panel.
    EXPECT_EQ(scripted->calls().at(1).openOptions.directory, chosen);
    // Read after all three panels, so it also shows that neither the cancel nor the empty OK
    // overwrote the path.
    EXPECT_EQ(KPUserDefaults::standardUserDefaults().stringForKey(KXArchiveSoundFilePathKey), chosen);
    EXPECT_EQ(kxPlistValue(kxPreferencesFile(), KXArchiveSoundFilePathKey), QVariant(chosen));
    EXPECT_EQ(pane.soundFilePathField()->text(), chosen);
    KPPresenter::install(nullptr);
}
