/*
 * Keeps one table of named images for the whole process and fills it from the Qt resources as
 * names are first asked for. The getters for labels, flags and bin types take a name from the
 * model and go through the same lookup. Apart from that, it remembers the interface's label menu
 * and rewrites its item texts from the user defaults when the launch notification arrives, so the
 * menu has to be set before then to be filled by it. The image table is guarded by a mutex; the
 * menu state is not.
 */
#include "model/ui/XMImageFactory.h"

#include "model/KXLabelController.h"
#include "model/KXResourceOwner.h"
#include "model/KXUserInfo.h"
#include "model/KXVersion.h"
#include "platform/core/KPApplicationNotifications.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUserDefaults.h"

#include <QAction>
#include <QFile>
#include <QHash>
#include <QMenu>
#include <QPointer>
#include <mutex>

namespace {
const QString kXMImageResourceFolder = QStringLiteral(":/model/images/");

struct XMNamedImages
{
    std::mutex mutex;
    QHash<QString, QImage> images;
};

XMNamedImages& xmNamedImages()
{
    // Allocated once and not deleted, so the table stays usable while other static objects are
    // destroyed at exit.
    static XMNamedImages* shared = new XMNamedImages;
    return *shared;
}

QImage xmResourceImage(const QString& name)
{
    // The first candidate that exists and decodes wins. "LTO3set" is tried bare, then as
    // "LTO3set.png", then as "LTO3set.jpg"; a file that exists but does not decode is passed over
    // for the next.
    for (const QString& candidate : {name, name + QStringLiteral(".png"), name + QStringLiteral(".jpg")}) {
        const QString path = kXMImageResourceFolder + candidate;
        if (!QFile::exists(path))
            continue;
        QImage image(path);
        if (!image.isNull())
            return image;
    }
    return QImage();
}

struct XMLabelMenuState
{
    // Becomes null by itself when the menu is destroyed, so no dangling pointer is left here.
    QPointer<QMenu> menu;
    bool observing = false;
};

XMLabelMenuState& xmLabelMenuState()
{
    static XMLabelMenuState state;
    return state;
}
} // namespace

QImage XMImageFactory::imageNamed(const QString& name)
{
    if (name.isEmpty())
        return QImage();
    XMNamedImages& named = xmNamedImages();
    {
        // The lock ends with this block because registerImage() takes the same non-recursive
        // mutex; holding it further would deadlock. Two threads missing the same name may both
        // load it, and the later insert stays.
        std::lock_guard<std::mutex> lock(named.mutex);
        const auto it = named.images.constFind(name);
        if (it != named.images.constEnd())
            return it.value();
    }
    const QImage found = xmResourceImage(name);
    if (!found.isNull())
        registerImage(name, found);
    return found;
}

void XMImageFactory::registerImage(const QString& name, const QImage& image)
{
    XMNamedImages& named = xmNamedImages();
    std::lock_guard<std::mutex> lock(named.mutex);
    // Registering a null image removes the entry, after which imageNamed() searches the resources
    // for that name again.
    if (image.isNull())
        named.images.remove(name);
    else
        named.images.insert(name, image);
}

bool XMImageFactory::isImageRegistered(const QString& name)
{
    XMNamedImages& named = xmNamedImages();
    std::lock_guard<std::mutex> lock(named.mutex);
    return named.images.contains(name);
}

QStringList XMImageFactory::activityTaskImageNames()
{
    return {QStringLiteral("task_failed"), QStringLiteral("task_ok"), QStringLiteral("task_placeholder"),
            QStringLiteral("task_restarted"), QStringLiteral("task_running")};
}

QStringList XMImageFactory::standardActivityImageNames()
{
    return {QStringLiteral("activityfailed"), QStringLiteral("activityfinished"), QStringLiteral("activityrestart"),
            QStringLiteral("activityrunning")};
}

QList<QImage> XMImageFactory::labelImages()
{
    // Follows the order of labelKeys() and keeps a null image for a key without a picture, so that
    // positions in both lists agree.
    QList<QImage> images;
    for (const QString& key : KXLabelController::sharedController().labelKeys())
        images.append(imageNamed(key));
    return images;
}

QImage XMImageFactory::binTypeImage(const KXVersion& version)
{
    return imageNamed(version.binTypeImageName());
}

QImage XMImageFactory::flagImage(const KXUserInfo& info)
{
    return imageNamed(info.flagImageName());
}

QImage XMImageFactory::flagImage(const KXResourceOwner& owner)
{
    return imageNamed(owner.flagImageName());
}

void XMLabelMenu::setLabelMenu(QMenu* menu)
{
    XMLabelMenuState& state = xmLabelMenuState();
    state.menu = menu;
    // The observer is added once per process. Later calls only exchange the menu, which
    // updateLabelMenu() reads when it runs; null leaves the observer in place with nothing to
    // update.
    if (state.observing)
        return;
    state.observing = true;
    KXLabelController::sharedController();
    KPNotificationCenter::defaultCenter().addObserver(
        KPApplicationWillFinishLaunchingNotification, nullptr, [](const KPNotification&) {
            if (KPMainThread::isMainThread() || !KPMainThread::perform([] { updateLabelMenu(); }))
                updateLabelMenu();
        });
}

QMenu* XMLabelMenu::labelMenu()
{
    return xmLabelMenuState().menu.data();
}

void XMLabelMenu::updateLabelMenu()
{
    QMenu* menu = labelMenu();
    if (!menu)
        return;
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    const QStringList keys = KXLabelController::sharedController().labelKeys();
    const QList<QAction*> items = menu->actions();
    for (qsizetype n = 0; n < keys.size(); ++n) {
        // Stops at the end of a short menu: with 6 items only indexes 3 to 5 are written.
        if (3 + n >= items.size())
            break;
        // A key without a value gives an empty text, so the item's previous title does not remain.
        const QVariant value = defaults.objectForKey(keys.at(n));
        items.at(3 + n)->setText(value.isValid() ? value.toString() : QString(QLatin1String("")));
    }
}
