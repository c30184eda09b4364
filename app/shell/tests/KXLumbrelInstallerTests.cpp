// The two log-to-video effect plug-in installers: their install data, the version comparison
// shared with the bundle installer, and install over bundles the test makes.
#include "app/shell/KXDSLRLumbrelFxPlugInstaller.h"
#include "app/shell/KXFxPlugBundleInstaller.h"
#include "app/shell/KXPreferencesFxPlugsViewController.h"
#include "app/shell/KXSLumbrelFxPlugInstaller.h"
#include "extensions/files/KUApplicationExtensions.h"
#include "platform/core/KPPropertyList.h"
#include "platform/ui/KPPresenter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

namespace {

// Writes the value as an XML property list and makes the folders above it first. It returns void
// because a failing ASSERT_TRUE leaves the function with a bare return; that ends this helper, and
// the calling test carries on.
void kxLumbrelWritePlist(const QString& path, const QVariant& value)
{
    // The section from 0 to -2 drops the last path component: ".../A.plugin/Contents/Info.plist"
    // gives ".../A.plugin/Contents". Opening a file for writing does not create folders, so this
    // has to come first.
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kpPropertyListData(value, KPPropertyListFormat::XML));
}

} // namespace

TEST(KXLumbrelFxPlugInstallers, VersionsCompareByNumbersForAllThree)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The folder is set through a static call and so outlives the installers made here. It is set
    // again at the end, because the temporary folder is deleted when the test returns.
    KXAbstractInstaller::setInstallDataFolder(folder.path());
    const std::unique_ptr<KXAbstractInstaller> installers[] = {std::make_unique<KXFxPlugBundleInstaller>(),
                                                               std::make_unique<KXDSLRLumbrelFxPlugInstaller>(),
                                                               std::make_unique<KXSLumbrelFxPlugInstaller>()};
    struct Case
    {
        const char* available;
        const char* installed;
        int order;
    };
    // Compared as text, "1.10" would sort before "1.9"; by numbers 10 is more than 9, so the order
    // is 1. "2" against "2.0" gives 0, so a missing part counts as zero. The result has to be
    // exactly -1, 0 or 1, not merely of the right sign.
    for (const Case& c : {Case{"1.10", "1.9", 1}, Case{"2", "2.0", 0}, Case{"10", "9", 1}, Case{"1.9", "1.10", -1}})
        for (const auto& installer : installers)
            EXPECT_EQ(installer->compareVersions(QString::fromLatin1(c.available), QString::fromLatin1(c.installed)), c.order)
                << c.available << " vs " << c.installed;
    // A bundle's version, and none without "CFBundleVersion".
    kxLumbrelWritePlist(folder.filePath(QStringLiteral("A.plugin/Contents/Info.plist")),
                        QVariantMap{{QStringLiteral("CFBundleVersion"), QStringLiteral("1.2")}});
    // B has a readable property list that lacks the version key, so the invalid result below comes
    // from the key and not from a missing file.
    kxLumbrelWritePlist(folder.filePath(QStringLiteral("B.plugin/Contents/Info.plist")),
                        QVariantMap{{QStringLiteral("CFBundleName"), QStringLiteral("B")}});
    for (const auto& installer : installers) {
        EXPECT_EQ(installer->versionOfItemAtPath(folder.filePath(QStringLiteral("A.plugin"))).toString(),
                  QStringLiteral("1.2"));
        EXPECT_FALSE(installer->versionOfItemAtPath(folder.filePath(QStringLiteral("B.plugin"))).isValid());
    }
    KXAbstractInstaller::setInstallDataFolder(QString());
}

TEST(KXLumbrelFxPlugInstallers, TheShippedInstallDataHasNothingToInstall)
{
    // Both elements are converted to the base pointer because a braced list in a range-for needs
    // one common element type.
    for (const auto& installer : {std::shared_ptr<KXAbstractInstaller>(std::make_shared<KXDSLRLumbrelFxPlugInstaller>()),
                                  std::shared_ptr<KXAbstractInstaller>(std::make_shared<KXSLumbrelFxPlugInstaller>())}) {
        // Looks for the file as well as the answer, so that "installed" is reported with a
        // config.plist in place.
        EXPECT_TRUE(QFile::exists(installer->installDataPath() + QStringLiteral("/config.plist")))
            << installer->installDataPath().toStdString();
        EXPECT_TRUE(installer->isInstalled());
    }
}

TEST(KXLumbrelFxPlugInstallers, TheRestartNoticeShowsOnceWhenFinalCutProRuns)
{
    struct Case
    {
        QStringList running;
        int notices;
    };
    // Two of the identifiers in the first case belong to Final Cut, yet one notice is expected.
    // "com.apple.FinalCutProX" starts with a listed identifier and still gives none, so
    // identifiers match whole and not by prefix.
    const Case cases[] = {
        {{QStringLiteral("org.example.Other"), QStringLiteral("com.apple.FinalCutPro"), QStringLiteral("com.apple.FinalCut")},
         1},
        {{QStringLiteral("com.apple.FinalCutProX")}, 0},
        {{}, 0}};
    for (const Case& c : cases) {
        // The function captures the loop's case by reference, so it has to be replaced once the
        // loop is over; the last line of the test does that.
        KUApplicationExtensions::runningApplicationBundleIdentifiersFunction() = [&c] { return c.running; };
        const std::pair<std::shared_ptr<KXAbstractInstaller>, QString> installers[] = {
            {std::make_shared<KXFxPlugBundleInstaller>(),
             QStringLiteral("In order to use the plugins you will need to restart Final Cut Pro")},
            {std::make_shared<KXDSLRLumbrelFxPlugInstaller>(),
             QStringLiteral("In order to use the plugin you will need to restart Final Cut Pro")},
            {std::make_shared<KXSLumbrelFxPlugInstaller>(),
             QStringLiteral("In order to use the plugin you will need to restart Final Cut Pro")}};
        for (const auto& [installer, message] : installers) {
            auto presenter = std::make_unique<KPScriptedPresenter>();
            // The move below hands the presenter over, so the plain pointer for reading its calls
            // is taken first. Each round installs a fresh presenter, which starts its count at
            // zero.
            KPScriptedPresenter* scripted = presenter.get();
            KPPresenter::install(std::move(presenter));
            if (c.notices > 0)
                scripted->answerAlert(QStringLiteral("Restart Final Cut Pro"), KPAlertFirstButtonReturn);
            installer->finishedInstallation();
            ASSERT_EQ(scripted->calls().size(), c.notices) << c.running.join(QLatin1Char(' ')).toStdString();
            if (c.notices > 0)
                EXPECT_EQ(scripted->calls().first().alert.informativeText, message);
            KPPresenter::install(nullptr);
        }
    }
    KUApplicationExtensions::runningApplicationBundleIdentifiersFunction() = [] { return QStringList(); };
}

TEST(KXLumbrelFxPlugInstallers, ThePaneHasARowPerPlugin)
{
    KXPreferencesFxPlugsViewController pane;
    ASSERT_TRUE(pane.view());
    for (const char* name : {"DSLRLumbrel", "SLumbrel"}) {
        auto* text = pane.view()->findChild<QLabel*>(QStringLiteral("%1InstalledText").arg(QLatin1StringView(name)));
        auto* button = pane.view()->findChild<QPushButton*>(QStringLiteral("install%1Button").arg(QLatin1StringView(name)));
        ASSERT_TRUE(text && button) << name;
        // The shipped install data lists no bundle: nothing to install.
        EXPECT_TRUE(text->text().endsWith(QStringLiteral("Plugin is installed"))) << text->text().toStdString();
        // The pane is not shown on screen, so isVisible() would be false for the button in any
        // case. isHidden() is true for a child widget when it was hidden explicitly, which is what
        // counts here.
        EXPECT_TRUE(button->isHidden());
    }
}
