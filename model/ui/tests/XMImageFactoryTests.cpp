/*
 * Checks the image table, the presence of a picture behind the model's image names, and the label
 * menu's update at launch. The table, the user defaults and the remembered menu belong to the
 * process, so what one test leaves there can reach the next. The first test therefore uses a name
 * of its own, and the menu test restores the label defaults before and after its work.
 */
#include "model/KXImageNames.h"
#include "model/KXLabelController.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "model/tests/KXModelTestSupport.h"
#include "model/ui/XMImageFactory.h"
#include "platform/core/KPApplicationNotifications.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUserDefaults.h"
#include "platform/ui/KPColorConversion.h"

#include <QMenu>
#include <gtest/gtest.h>

TEST(XMImageFactory, ResourceImagesAreRegisteredOnFirstLookup)
{
    // The registry is the process's: an image no other test asks for shows the first lookup.
    ASSERT_FALSE(XMImageFactory::isImageRegistered(QStringLiteral("LTO3set")));
    // The first lookup has to come from the resources, as the assertion above has ruled out a
    // registered image.
    const QImage found = XMImageFactory::imageNamed(QStringLiteral("LTO3set"));
    ASSERT_FALSE(found.isNull());
    EXPECT_TRUE(XMImageFactory::isImageRegistered(QStringLiteral("LTO3set")));

    // The application's own image of a name wins over the model's.
    QImage own(4, 4, QImage::Format_ARGB32);
    // A 4 by 4 image is recognised by its size alone in the lookup below.
    own.fill(Qt::magenta);
    XMImageFactory::registerImage(QStringLiteral("activityrunning"), own);
    EXPECT_EQ(XMImageFactory::imageNamed(QStringLiteral("activityrunning")).size(), QSize(4, 4));
    EXPECT_TRUE(XMImageFactory::imageNamed(QStringLiteral("no_such_image")).isNull());
    // A failed lookup leaves no entry, so an image registered under that name later would be
    // found.
    EXPECT_FALSE(XMImageFactory::isImageRegistered(QStringLiteral("no_such_image")));
}

TEST(XMImageFactory, EveryNameHasAnImage)
{
    QStringList names = XMImageFactory::activityTaskImageNames() + XMImageFactory::standardActivityImageNames();
    EXPECT_EQ(XMImageFactory::activityTaskImageNames(),
              (QStringList{"task_failed", "task_ok", "task_placeholder", "task_restarted", "task_running"}));
    EXPECT_EQ(XMImageFactory::standardActivityImageNames(),
              (QStringList{"activityfailed", "activityfinished", "activityrestart", "activityrunning"}));
    // Names ending in ".png" are found as given, without a suffix being tried, and are registered
    // with the ending as part of the key.
    names += {KXActivityJobImageNameRunning, KXActivityJobImageNameFailed, KXActivityJobImageNameFinished,
              KXActivityJobImageNamePlaceholder, KXActivityImageNameTinyRunning, KXActivityImageNameTinyRestarted,
              KXActivityImageNameTinyFailed, KXActivityImageNameTinyFinished, QStringLiteral("flagon.png"),
              QStringLiteral("flagoff.png"), QStringLiteral("lib_importRoll_flipped.png"),
              QStringLiteral("lib_mediabin_flipped.png"), QStringLiteral("lib_colorball_flipped.png")};
    for (const QString& name : names)
        EXPECT_FALSE(XMImageFactory::imageNamed(name).isNull()) << name.toStdString();
    const QList<QImage> labels = XMImageFactory::labelImages();
    // A missing label picture would still be in the list as a null image, so the count alone is
    // not enough and each image is checked as well.
    ASSERT_EQ(labels.size(), 8);
    for (const QImage& image : labels)
        EXPECT_FALSE(image.isNull());

    KXLibraryFixture library;
    auto info = library.insert<KXUserInfo>(QStringLiteral("UserInfo"));
    info->setFlag(true);
    // QImage compares by content, so this holds whether or not both calls return the same shared
    // data.
    EXPECT_EQ(XMImageFactory::flagImage(*info), XMImageFactory::imageNamed(QStringLiteral("flagon.png")));
    auto version = library.insert<KXVersion>(QStringLiteral("Version"));
    // The version is fresh from the library with nothing set, so this is the picture for its
    // initial state.
    EXPECT_EQ(XMImageFactory::binTypeImage(*version), XMImageFactory::imageNamed(QStringLiteral("lib_mediabin_flipped.png")));
    const QColor red = kpQColor(KXLabelColors::redLabelColor());
    EXPECT_NEAR(red.redF(), 0.918, 1e-4); // QColor keeps 16 bits a component
    // One step of a 16-bit component is about 0.000015, so the tolerance of 0.0001 covers the
    // rounding.
    EXPECT_NEAR(red.blueF(), 0.214, 1e-4);
}

TEST(XMLabelMenu, ItemsFromIndexThreeTakeTheNamesAtLaunch)
{
    // Names changed earlier would otherwise show up among the expected default ones.
    KXLabelController::sharedController().restoreDefaults();
    QMenu menu;
    // Eleven items: indexes 0 to 2 are the fixed head, and "a" to "h" at 3 to 10 are placeholders
    // for the eight labels.
    for (const char* title : {"Label", "-", "None", "a", "b", "c", "d", "e", "f", "g", "h"})
        menu.addAction(QString::fromLatin1(title));
    XMLabelMenu::setLabelMenu(&menu);
    EXPECT_EQ(menu.actions().at(3)->text(), QStringLiteral("a")); // nothing before the launch
    // The value comes first and the key second. "label1" is the second key, counted from zero, so
    // its name belongs at index 3 + 1 = 4.
    KPUserDefaults::standardUserDefaults().setString(QStringLiteral("Hero"), QStringLiteral("label1"));
    // The texts are read straight after this call, so the test relies on the observer having run
    // by the time post() returns.
    KPNotificationCenter::defaultCenter().post(KPApplicationWillFinishLaunchingNotification);
    const QList<QAction*> items = menu.actions();
    EXPECT_EQ(items.at(0)->text(), QStringLiteral("Label"));
    EXPECT_EQ(items.at(2)->text(), QStringLiteral("None"));
    EXPECT_EQ(items.at(3)->text(), QStringLiteral("No Label"));
    EXPECT_EQ(items.at(4)->text(), QStringLiteral("Hero"));
    EXPECT_EQ(items.at(10)->text(), QStringLiteral("Korvanionös"));
    KXLabelController::sharedController().restoreDefaults();
    // The observer stays registered for the process; with no menu set, a later launch notification
    // changes nothing.
    XMLabelMenu::setLabelMenu(nullptr);
}
