/*
 * Checks the plug-in bundle installer and its preferences pane against real files in a temporary
 * folder. A test writes a configuration and bundles, prepares answers for the alerts it expects,
 * runs the installer or the pane, and then looks at the copied files, the recorded alerts and the
 * log. The fixture redirects process-wide state (the home folder, the install-data folder, the
 * presenter and the logger), so its set-up and tear-down must stay paired. Files and answers have
 * to be in place before the installer runs, because the scripted presenter answers while the run
 * is going on.
 */
#include "app/shell/KXFxPlugBundleInstaller.h"
#include "app/shell/KXPreferencesFxPlugsViewController.h"
#include "app/shell/KXXandorackPreferencesWindowController.h"
#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"
#include "platform/core/KPPropertyList.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPPresenter.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// Returns void because the ASSERT macros need it. A failed ASSERT here leaves only this helper;
// the calling test goes on.
void kxWritePlist(const QString& path, const QVariant& value)
{
    // Drops the last path component, so "/a/b/c.plist" creates "/a/b" with any missing parents.
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kpPropertyListData(value, KPPropertyListFormat::XML));
}

// A bundle "<folder>/<name>" whose Contents/Info.plist has the version.
void kxWriteBundle(const QString& folder, const QString& name, const QString& version)
{
    // An Info.plist already there is overwritten, so a second call changes the version of the
    // bundle.
    kxWritePlist(folder + QLatin1Char('/') + name + QStringLiteral("/Contents/Info.plist"),
                 QVariantMap{{QStringLiteral("CFBundleVersion"), version}});
}

// The source is named relative to the configuration's folder. The destination is the folder that
// receives the item under the same name, and the possible folders are those searched for a copy
// already installed.
QVariantMap kxInstallItem(const QString& name, const QString& destination, const QStringList& possible)
{
    return {{QStringLiteral("sourcePath"), name},
            {QStringLiteral("destinationPath"), destination},
            {QStringLiteral("possibleDestinationPaths"), QVariant(possible)}};
}

// An install-data folder with the plug-in bundle's configuration, its own home folder and a
// scripted presenter; the real install data and presenter come back afterwards.
class KXInstallerFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mFolder.isValid());
        mOldHome = qgetenv("HOME");
        // A "~" in a configured path then leads into the temporary folder and not into the real
        // home folder.
        qputenv("HOME", QFile::encodeName(home()));
        QDir().mkpath(home());
        KXAbstractInstaller::setInstallDataFolder(mFolder.filePath(QStringLiteral("InstallData")));
        auto presenter = std::make_unique<KPScriptedPresenter>();
        // Ownership moves to KPPresenter below. The raw pointer serves for scripting and
        // inspecting the presenter and must not be used once TearDown has replaced it.
        mPresenter = presenter.get();
        // Turns a failure the scripted presenter reports into a failure of the running test.
        mPresenter->setFailureHandler([](const QString& message) { ADD_FAILURE() << message.toStdString(); });
        KPPresenter::install(std::move(presenter));
        // The defaults outlive a single test, and some tests set this key. Left over, it would
        // silence the install question in the next one.
        KPUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("skipFxPlugsBundleInstaller"));
        mAppender = std::make_shared<KUUnitTestAppender>(0);
        KULogger::sharedLogger().subscribe(mAppender);
    }
    void TearDown() override
    {
        KULogger::sharedLogger().unsubscribe(mAppender);
        // Must run before the presenter is replaced. It fails a test whose prepared alert never
        // appeared, so the tests need not check each answer themselves.
        EXPECT_FALSE(mPresenter->hasUnusedAnswers());
        KPPresenter::install(nullptr);
        KXAbstractInstaller::setInstallDataFolder(QString());
        qputenv("HOME", mOldHome);
    }

    QString home() const { return mFolder.filePath(QStringLiteral("home")); }
    QString path(const QString& relative) const { return mFolder.filePath(relative); }
    QString dataFolder() const { return path(QStringLiteral("InstallData/FxPlugsBundle")); }

    // The configuration with its texts and the items; the bundle "X.plugin" at the version.
    void writeConfiguration(const QVariantList& items, const QString& availableVersion = QStringLiteral("1.10"))
    {
        // The install and update texts all differ, so a test can tell from the title or the
        // buttons which of the two questions was asked.
        kxWritePlist(dataFolder() + QStringLiteral("/config.plist"),
                     QVariantMap{{QStringLiteral("items"), items},
                                 {QStringLiteral("installTitle"), QStringLiteral("Install the plug-ins?")},
                                 {QStringLiteral("installMessage"), QStringLiteral("They go into %@ folders.")},
                                 {QStringLiteral("installConfirmButtonText"), QStringLiteral("Install")},
                                 {QStringLiteral("installCancelButtonText"), QStringLiteral("Not Now")},
                                 {QStringLiteral("updateTitle"), QStringLiteral("Update the plug-ins?")},
                                 {QStringLiteral("updateMessage"), QStringLiteral("A newer version is here.")},
                                 {QStringLiteral("updateConfirmButtonText"), QStringLiteral("Update")},
                                 {QStringLiteral("updateCancelButtonText"), QStringLiteral("Later")}});
        // The available version is read from this bundle's own Info.plist; the configuration does
        // not state it.
        kxWriteBundle(dataFolder(), QStringLiteral("X.plugin"), availableVersion);
    }

    QTemporaryDir mFolder;
    QByteArray mOldHome;
    KPScriptedPresenter* mPresenter = nullptr;
    std::shared_ptr<KUUnitTestAppender> mAppender;
};

// Removing an installed copy always fails.
class KXStuckInstaller : public KXFxPlugBundleInstaller
{
protected:
    // Stands in for the step that clears an old copy before the new one is written. The error text
    // set here is expected to turn up in the log.
    bool removeItemAtPath(const QString&, QString* error) override
    {
        *error = QStringLiteral("the copy is in use");
        return false;
    }
};

} // namespace

TEST_F(KXInstallerFixture, MissingConfigurationCountsAsInstalledAndAsksNothing)
{
    KXFxPlugBundleInstaller installer;
    EXPECT_TRUE(installer.installationConfiguration().isEmpty());
    EXPECT_TRUE(installer.isInstalled());
    EXPECT_TRUE(installer.isUpToDate());
    EXPECT_TRUE(installer.install());
    // With no items there is nothing to install or update, so the run ends without an alert.
    installer.runInstaller();
    EXPECT_TRUE(mPresenter->calls().isEmpty());
    EXPECT_EQ(installer.dontShowAgainDefaultsKey(), QStringLiteral("skipFxPlugsBundleInstaller"));
}

TEST_F(KXInstallerFixture, TickingDontShowAgainAndCancellingSilencesTheInstallQuestion)
{
    writeConfiguration(
        {kxInstallItem(QStringLiteral("X.plugin"), path(QStringLiteral("plugins")), {path(QStringLiteral("plugins"))})});
    KXFxPlugBundleInstaller installer;
    EXPECT_FALSE(installer.isInstalled());
    // The second button is the cancel button. The callback receives the alert's accessory widget
    // before the answer is given, as a user would tick the box before closing the alert.
    mPresenter->answerAlert(QStringLiteral("Install the plug-ins?"), KPAlertSecondButtonReturn, [](QWidget* accessory) {
        auto* box = qobject_cast<QCheckBox*>(accessory);
        // Inside the lambda a failed ASSERT returns from the lambda only, which is enough to keep
        // the null box from being used.
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), QStringLiteral("Don't show this message again"));
        box->click();
    });
    installer.runInstaller();
    ASSERT_EQ(mPresenter->calls().size(), 1);
    const KPAlert& asked = mPresenter->calls().first().alert;
    // The "%@" comes through unchanged: the message is shown as configured, without filling in a
    // folder.
    EXPECT_EQ(asked.informativeText, QStringLiteral("They go into %@ folders."));
    EXPECT_EQ(asked.buttons, QStringList({QStringLiteral("Install"), QStringLiteral("Not Now")}));
    EXPECT_TRUE(KPUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("skipFxPlugsBundleInstaller")));
    // Cancelling must copy nothing, even though the tick was stored.
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("plugins/X.plugin"))));

    installer.runInstaller();
    // The count stays at 1, so the second run asked nothing although the plug-in is still not
    // installed.
    EXPECT_EQ(mPresenter->calls().size(), 1);
}

TEST_F(KXInstallerFixture, AnOlderCopyInAnotherFolderIsUpdatedIntoTheDestination)
{
    // 1.9 sits in the second folder looked in; "~" is the home folder.
    kxWriteBundle(path(QStringLiteral("old")), QStringLiteral("X.plugin"), QStringLiteral("1.9"));
    writeConfiguration({kxInstallItem(QStringLiteral("X.plugin"), QStringLiteral("~/Plugins"),
                                      {QStringLiteral("~/Plugins"), path(QStringLiteral("old"))})});
    // The flag covers the install question only. The update question below must appear in spite of
    // it.
    KPUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("skipFxPlugsBundleInstaller"));
    KXFxPlugBundleInstaller installer;
    // A copy in any of the possible folders counts as installed, even when the destination itself
    // is empty.
    EXPECT_TRUE(installer.isInstalled());
    EXPECT_FALSE(installer.isUpToDate());

    // Answers go with the alert titles: first the question, then the message that reports the
    // result.
    mPresenter->answerAlert(QStringLiteral("Update the plug-ins?"), KPAlertFirstButtonReturn);
    mPresenter->answerAlert(QStringLiteral("Installation succesful"), KPAlertFirstButtonReturn);
    installer.runInstaller();
    EXPECT_EQ(installer.versionOfItemAtPath(home() + QStringLiteral("/Plugins/X.plugin")), QStringLiteral("1.10"));
    EXPECT_TRUE(installer.isUpToDate());
    installer.runInstaller();
    // Still the two alerts of the first run; once the version is current, a further run stays
    // quiet.
    EXPECT_EQ(mPresenter->calls().size(), 2);
}

TEST_F(KXInstallerFixture, VersionsCompareByTheirNumbers)
{
    struct Case
    {
        const char* available;
        const char* installed; // null: no readable version
        bool upToDate;
    };
    // Parts compare as numbers, so 1.10 is newer than 1.9, which a text comparison would reverse.
    // A missing part counts as zero (2.0 equals 2), an extra non-zero part is newer (2.0.1 over
    // 2.0), and beta numbers count too (1.0b2 over 1.0b1). An installed copy without a readable
    // version is out of date.
    const Case cases[] = {{"1.9", "1.10", true},   {"1.10", "1.9", false},    {"2.0", "2", true},
                          {"2.0.1", "2.0", false}, {"1.0b2", "1.0b1", false}, {"1.0b1", "1.0b2", true},
                          {"1.0", nullptr, false}};
    for (const Case& entry : cases) {
        SCOPED_TRACE(std::string(entry.available) + " over " + (entry.installed ? entry.installed : "unreadable"));
        // Both folders are emptied because all cases share one temporary folder. Otherwise the
        // last case, which needs an unreadable version, would find the Info.plist of the case
        // before it.
        QDir(path(QStringLiteral("InstallData"))).removeRecursively();
        QDir(path(QStringLiteral("plugins"))).removeRecursively();
        writeConfiguration(
            {kxInstallItem(QStringLiteral("X.plugin"), path(QStringLiteral("plugins")), {path(QStringLiteral("plugins"))})},
            QString::fromLatin1(entry.available));
        if (entry.installed)
            kxWriteBundle(path(QStringLiteral("plugins")), QStringLiteral("X.plugin"), QString::fromLatin1(entry.installed));
        else
            QDir().mkpath(path(QStringLiteral("plugins/X.plugin")));
        // A new installer for each case, so nothing read for an earlier one can carry over.
        EXPECT_EQ(KXFxPlugBundleInstaller().isUpToDate(), entry.upToDate);
    }
    // An available version that cannot be read lets any installed copy pass.
    QFile::remove(dataFolder() + QStringLiteral("/X.plugin/Contents/Info.plist"));
    // The installed copy left by the last case has no readable version either, so the unreadable
    // available version decides the result.
    EXPECT_TRUE(KXFxPlugBundleInstaller().isUpToDate());
}

TEST_F(KXInstallerFixture, AFileInPlaceOfTheDestinationFailsTheInstallation)
{
    // An ordinary file takes the name of the destination folder, so the folder cannot be created
    // and copying cannot begin.
    QFile blocker(path(QStringLiteral("plugins")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    writeConfiguration(
        {kxInstallItem(QStringLiteral("X.plugin"), path(QStringLiteral("plugins")), {path(QStringLiteral("plugins"))})});
    KXFxPlugBundleInstaller installer;
    mPresenter->answerAlert(QStringLiteral("Install the plug-ins?"), KPAlertFirstButtonReturn);
    mPresenter->answerAlert(QStringLiteral("Installation Failed"), KPAlertFirstButtonReturn);
    installer.runInstaller();
    ASSERT_EQ(mPresenter->calls().size(), 2);
    EXPECT_EQ(mPresenter->calls().last().alert.informativeText, QStringLiteral("The files could not be copied"));
    const QList<KULogItemRef> items = mAppender->receivedLogItems();
    // One failure gives one log item, not a further one from each caller that passes the failure
    // on.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first()->logLevel(), 0);
    EXPECT_EQ(items.first()->moduleName(), QStringLiteral("xandorack"));
    EXPECT_EQ(items.first()->tags(), QStringList(QStringLiteral("error")));
    EXPECT_EQ(items.first()->metaDataText(QStringLiteral("class")), QStringLiteral("KXAbstractInstaller"));
    // The log names the path that was in the way, while the alert only says that the copy failed.
    EXPECT_EQ(mAppender->receivedLogStatements().first(),
              QStringLiteral("install failed: %1 exists but is not a directory").arg(path(QStringLiteral("plugins"))));
}

TEST_F(KXInstallerFixture, ASourcePathOutsideItsFolderIsRefused)
{
    // "../plugins" would name, and replace, the destination folder's neighbour.
    kxWriteBundle(path(QStringLiteral("plugins")), QStringLiteral("Keep.plugin"), QStringLiteral("1.0"));
    writeConfiguration({kxInstallItem(QStringLiteral("../plugins"), path(QStringLiteral("plugins/inner")),
                                      {path(QStringLiteral("plugins/inner"))})});
    KXFxPlugBundleInstaller installer;
    EXPECT_FALSE(installer.isInstalled());
    EXPECT_FALSE(installer.install());
    // Keep.plugin is the witness: it would be gone if the refused path had been used for a
    // replacement.
    EXPECT_TRUE(QFile::exists(path(QStringLiteral("plugins/Keep.plugin/Contents/Info.plist"))));
    EXPECT_TRUE(mAppender->containsLogMessageContainingString(QStringLiteral("leaves its folder")));
}

TEST_F(KXInstallerFixture, AFailedRemovalFailsTheItemAndStopsTheInstallation)
{
    // Version 1.0 is older than the available 1.10, so X.plugin has to be replaced, which starts
    // with the removal that fails.
    kxWriteBundle(path(QStringLiteral("plugins")), QStringLiteral("X.plugin"), QStringLiteral("1.0"));
    // Y.plugin has a source and no installed copy, so it could be installed without trouble. Its
    // absence afterwards shows that the run stopped at X.plugin, which is why X must come first in
    // the items.
    kxWriteBundle(dataFolder(), QStringLiteral("Y.plugin"), QStringLiteral("1.0"));
    writeConfiguration(
        {kxInstallItem(QStringLiteral("X.plugin"), path(QStringLiteral("plugins")), {path(QStringLiteral("plugins"))}),
         kxInstallItem(QStringLiteral("Y.plugin"), path(QStringLiteral("plugins")), {path(QStringLiteral("plugins"))})});
    KXStuckInstaller installer;
    EXPECT_FALSE(installer.install());
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("plugins/Y.plugin"))));
    EXPECT_TRUE(mAppender->containsLogMessageContainingString(
        QStringLiteral("install failed: can't remove existing finstallation files at path %1, error: the copy is in use")
            .arg(path(QStringLiteral("plugins/X.plugin")))));
}

TEST_F(KXInstallerFixture, PlugInPaneOffersTheUpdateAndThenShowsTheInstalledState)
{
    // Without a configuration there is nothing to offer, so the pane is hidden. The same shared
    // controller gives another answer below once the configuration exists, so the list must not be
    // fixed at the first call.
    EXPECT_TRUE(
        KXXandorackPreferencesWindowController::sharedController().hiddenIdentifier().contains(QStringLiteral("fxPlugs")));
    kxWriteBundle(path(QStringLiteral("plugins")), QStringLiteral("X.plugin"), QStringLiteral("1.9"));
    writeConfiguration(
        {kxInstallItem(QStringLiteral("X.plugin"), path(QStringLiteral("plugins")), {path(QStringLiteral("plugins"))})});
    EXPECT_FALSE(
        KXXandorackPreferencesWindowController::sharedController().hiddenIdentifier().contains(QStringLiteral("fxPlugs")));

    KXPreferencesFxPlugsViewController pane;
    // The view is fetched before the labels and buttons are read.
    ASSERT_TRUE(pane.view());
    EXPECT_TRUE(pane.descriptionText()->text().startsWith(
        QStringLiteral("Korvane provides the following Final Cut Pro plugins:\n • DSLR Lumbrel")));
    // The button says "Update" because a copy is there, but 1.9 is older than 1.10.
    EXPECT_EQ(pane.installKXFxPlugsButton()->text(), QStringLiteral("Update Korvane Final Cut Pro Plugins"));
    // isHidden reports the explicit hidden flag, so it works although the pane is never shown;
    // isVisible would be false for both widgets.
    EXPECT_FALSE(pane.installKXFxPlugsButton()->isHidden());
    EXPECT_TRUE(pane.KXFxPlugsInstalledText()->isHidden());

    pane.installKXFxPlugsButton()->click();
    // A successful installation from the pane raises no alert. The text that replaces the button
    // is the only sign of it.
    EXPECT_TRUE(mPresenter->calls().isEmpty());
    EXPECT_EQ(pane.KXFxPlugsInstalledText()->text(), QStringLiteral("Korvane Final Cut Pro Plugins are installed"));
    EXPECT_FALSE(pane.KXFxPlugsInstalledText()->isHidden());
    EXPECT_TRUE(pane.installKXFxPlugsButton()->isHidden());
}

TEST_F(KXInstallerFixture, PlugInPaneReportsAFailedInstallation)
{
    QFile blocker(path(QStringLiteral("plugins")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    writeConfiguration(
        {kxInstallItem(QStringLiteral("X.plugin"), path(QStringLiteral("plugins")), {path(QStringLiteral("plugins"))})});
    KXPreferencesFxPlugsViewController pane;
    ASSERT_TRUE(pane.view());
    // The file in place of the folder holds no copy, so the pane offers an installation and not an
    // update.
    EXPECT_EQ(pane.installKXFxPlugsButton()->text(), QStringLiteral("Install Korvane Final Cut Pro Plugins"));
    mPresenter->answerAlert(QStringLiteral("Failed to install FxPlugs"), KPAlertFirstButtonReturn);
    pane.installFxPlugs();
    ASSERT_EQ(mPresenter->calls().size(), 1);
    EXPECT_EQ(mPresenter->calls().first().alert.buttons, QStringList(QStringLiteral("OK")));
    EXPECT_TRUE(mPresenter->calls().first().alert.informativeText.isEmpty());
    // After a failure the button keeps its text and stays visible, so the installation can be
    // tried again.
    EXPECT_EQ(pane.installKXFxPlugsButton()->text(), QStringLiteral("Install Korvane Final Cut Pro Plugins"));
    EXPECT_FALSE(pane.installKXFxPlugsButton()->isHidden());
}
