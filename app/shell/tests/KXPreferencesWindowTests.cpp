/*
 * Drives the preferences window through showing, switching and closing, and checks the general
 * pane's defaults and hash mode. The window is one shared controller, so its tests close it when
 * done, and the pane it opens on comes from an identifier remembered in the user defaults. The
 * hash mode is read back through Python from the defaults file, which shows what was really saved.
 */
#include "app/shell/KXPreferencesGeneralViewController.h"
#include "app/shell/KXPreferencesPanes.h"
#include "app/shell/KXXandorackPreferencesWindowController.h"
#include "mediafiles/XBEnumerations.h"
#include "platform/core/KPUserDefaults.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QGuiApplication>
#include <QProcess>

namespace {

// A value of the defaults file as Python's plistlib reads it.
QString kxPlistValue(const QString& key)
{
    // The Python process sees only the file, so pending changes must be written first.
    KPUserDefaults::standardUserDefaults().synchronize();
    QProcess python;
    // The key is passed as an argument and looked up with get, so a missing key prints None
    // instead of raising an error.
    python.start(
        QStringLiteral("python3"),
        {QStringLiteral("-c"),
         QStringLiteral("import plistlib,sys\nwith open(sys.argv[1],'rb') as f: print(plistlib.load(f).get(sys.argv[2]))"),
         KPUserDefaults::standardUserDefaults().filePath(), key});
    // The failure text matches no expected value, so a missing python3 makes the comparison fail.
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        return QStringLiteral("python3 failed");
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

// The class name is what the pane table holds as its values, so the two can be compared directly.
// With no current pane the result is empty.
QString kxShownPane(KXXandorackPreferencesWindowController& window)
{
    KPViewController* pane = window.currentViewController();
    return pane ? pane->className() : QString();
}

} // namespace

TEST(KXXandorackPreferencesWindow, OpensOnTheRememberedPaneAndSkipsHiddenOnes)
{
    KXXandorackPreferencesWindowController& window = KXXandorackPreferencesWindowController::sharedController();
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // With no remembered identifier the window has to open on the general pane.
    defaults.removeObjectForKey(KIPreferencesSelectedViewIdentifierKey);
    EXPECT_TRUE(window.controllerIdentifiers().contains(QStringLiteral("general")));

    window.showWindow();
    EXPECT_EQ(kxShownPane(window), QStringLiteral("KXPreferencesGeneralViewController"));
    EXPECT_GE(window.window()->width(), 580);
    // Switches the pane while the window is open. Closing and showing it again must come back to
    // the labels pane.
    window.showLabelPreferences();
    EXPECT_GE(window.window()->width(), 580);
    window.close();
    window.showWindow();
    EXPECT_EQ(kxShownPane(window), QStringLiteral("KXPreferencesLabelViewController"));
    window.close();

    // A remembered identifier that names a hidden pane is passed over, and the window opens on the
    // general pane.
    defaults.setString(QStringLiteral("kxarchive"), KIPreferencesSelectedViewIdentifierKey);
    window.showWindow();
    EXPECT_EQ(kxShownPane(window), QStringLiteral("KXPreferencesGeneralViewController"));
    // Asking for the hidden pane directly changes nothing either: the selection stays on general,
    // and the toolbar has no item for it.
    window.showKXArcvhivePreferences();
    EXPECT_EQ(window.currentSelectedToolbarIdentifier(), QStringLiteral("general"));
    for (QAction* item : window.toolbar()->actions())
        EXPECT_NE(item->objectName(), QStringLiteral("kxarchive"));
    window.close();

    // Straight onto the labels pane from a closed window.
    window.showLabelPreferences();
    // The window was closed just before, so showLabelPreferences has to open it as well as choose
    // the pane.
    EXPECT_TRUE(window.window()->isVisible());
    EXPECT_EQ(kxShownPane(window), QStringLiteral("KXPreferencesLabelViewController"));
    window.close();
}

TEST(KXXandorackPreferencesWindow, EveryPaneOpensAtLeast580WideAndTheIngestPaneIsRemembered)
{
    KXXandorackPreferencesWindowController& window = KXXandorackPreferencesWindowController::sharedController();
    const QMap<QString, QString> panes = window.controllerIdentifiers();
    // The count includes the hidden panes, which the loop below skips.
    EXPECT_EQ(panes.size(), 10);
    const QSet<QString> hidden = window.hiddenIdentifier();
    window.showWindow();
    for (auto it = panes.cbegin(); it != panes.cend(); ++it) {
        if (hidden.contains(it.key()))
            continue;
        // Names the pane in a failure message, since the same checks run for each one.
        SCOPED_TRACE(it.key().toStdString());
        window.switchToViewWithIdentifier(it.key());
        // Compares the pane really shown with the class the table promises for that identifier.
        EXPECT_EQ(kxShownPane(window), it.value());
        EXPECT_GE(window.window()->width(), 580);
    }
    window.showIngestPreferences();
    window.close();
    window.showWindow();
    EXPECT_EQ(kxShownPane(window), QStringLiteral("KXPreferencesIngestViewController"));
    window.close();
}

TEST(KXPreferencesGeneralViewController, RegisteredDefaultsAndTheHashMode)
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // The view is not loaded until further down, so the values checked next must be in place once
    // the pane is constructed.
    KXPreferencesGeneralViewController pane;
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("maxConcurrentTaskCount")), 2);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("maxConcurrentRenderTaskCount")), 1);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("maxConcurrentJobsCount")), 1);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("maxConcurrentRenderJobsCount")), 1);
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("generateChecksumWhenIngestingWithoutCopy")));
    EXPECT_EQ(pane.screenInfo().size(), QGuiApplication::screens().size());

    ASSERT_TRUE(pane.view());
    auto* hashMode = pane.view()->findChild<QComboBox*>(QStringLiteral("copyHashModePopUp"));
    ASSERT_TRUE(hashMode);
    // Finds the entry by the shown text of element 2, so the test does not depend on its position
    // in the pop-up. findText gives -1 when there is no match.
    const int sha1 = hashMode->findText(pane.theCopyHashMode()->elementNames().value(2).toString());
    ASSERT_GE(sha1, 0);
    hashMode->setCurrentIndex(sha1);
    // What is saved is the mode's identifier, not its index or its shown text.
    EXPECT_EQ(kxPlistValue(QStringLiteral("copyHashModeIdentifier")),
              QStringLiteral("com.korvane.copyOption.hashMode.sha1"));
}
