/*
 * Keeps the eight label names in step with the user defaults and serves keys, names and colours
 * from members guarded by a mutex. The constructor fills the three members, then subscribes to
 * defaults changes. A change leads through userDefaultsDidChange to updateLabelValues, and a
 * notification goes out only when a name differs. The getters return copies, so callers hold no
 * reference into the shared lists.
 */
#include "model/KXLabelController.h"

#include "platform/core/KPMainThread.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/core/KPUserDefaults.h"

#include <QVariantMap>

namespace {
// Sizes the loops and the colour table. defaultLabelNames must supply at least this many names,
// because registerDefaults reads them by index.
constexpr int kKXLabelCount = 8;
} // namespace

KPColor KXLabelColors::noneLabelColor()
{
    // Alpha is 0 here, so this colour is fully transparent, unlike the seven opaque ones below.
    return KPColor::calibratedRGB(0.0f, 0.0f, 0.0f, 0.0f);
}

KPColor KXLabelColors::redLabelColor()
{
    return KPColor::calibratedRGB(0.918f, 0.284f, 0.214f, 1.0f);
}

KPColor KXLabelColors::orangeLabelColor()
{
    return KPColor::calibratedRGB(0.947f, 0.710f, 0.264f, 1.0f);
}

KPColor KXLabelColors::yellowLabelColor()
{
    return KPColor::calibratedRGB(0.957f, 0.924f, 0.263f, 1.0f);
}

KPColor KXLabelColors::greenLabelColor()
{
    return KPColor::calibratedRGB(0.277f, 0.936f, 0.279f, 1.0f);
}

KPColor KXLabelColors::blueLabelColor()
{
    return KPColor::calibratedRGB(0.264f, 0.464f, 0.947f, 1.0f);
}

KPColor KXLabelColors::purpleLabelColor()
{
    return KPColor::calibratedRGB(0.644f, 0.275f, 0.936f, 1.0f);
}

KPColor KXLabelColors::grayLabelColor()
{
    return KPColor::calibratedRGB(0.585f, 0.585f, 0.585f, 1.0f);
}

QStringList KXLabelController::defaultLabelNames()
{
    // The position is the label number: index 1, "Best Take", becomes the default for "label1".
    // Reordering the list would pair names with other colours, since updateLabelColors uses the
    // same numbering.
    return {QStringLiteral("No Label"),        QStringLiteral("Best Take"),  QStringLiteral("Average Take"),
            QStringLiteral("Moderate Take"),   QStringLiteral("B Roll"),     QStringLiteral("Alternate Shots"),
            QStringLiteral("Interviews"),      QStringLiteral("Korvanionös")};
}

void KXLabelController::registerDefaults()
{
    QVariantMap defaults;
    const QStringList names = defaultLabelNames();
    for (int n = 0; n < kKXLabelCount; ++n)
        defaults.insert(QStringLiteral("label%1").arg(n), names.at(n));
    KPUserDefaults::standardUserDefaults().registerDefaults(defaults);
}

KXLabelController& KXLabelController::sharedController()
{
    // The initialiser runs once even if several threads arrive together. Defaults are registered
    // before the constructor reads the names, because a label without a user value depends on
    // them. The object is never deleted, so the returned reference stays valid.
    static KXLabelController* shared = [] {
        registerDefaults();
        return new KXLabelController;
    }();
    return *shared;
}

KXLabelController::KXLabelController()
{
    // Keys come first because updateLabelValues walks labelKeys() to look up the names; without
    // keys the list of names would be empty.
    updateLabelKeys();
    updateLabelValues();
    updateLabelColors();
    const void* defaults = &KPUserDefaults::standardUserDefaults();
    // The token is kept because the destructor needs it to unsubscribe the lambda, which captures
    // this.
    mDefaultsToken = KPNotificationCenter::defaultCenter().addObserver(
        KPUserDefaultsDidChangeNotification, defaults, [this](const KPNotification&) {
            // On the main thread the update runs at once. From another thread it is handed to
            // perform, and if that returns false it runs on the calling thread instead, so the
            // change is not lost.
            if (KPMainThread::isMainThread() || !KPMainThread::perform([this] { userDefaultsDidChange(); }))
                userDefaultsDidChange();
        });
}

KXLabelController::~KXLabelController()
{
    KPNotificationCenter::defaultCenter().removeObserver(mDefaultsToken);
}

QStringList KXLabelController::labelKeys() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mKeys;
}

QStringList KXLabelController::labelValues() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mValues;
}

QHash<QString, KPColor> KXLabelController::labelColors() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mColors;
}

QString KXLabelController::labelValueAtIndex(qint64 index) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The range check and the read share one lock, so a list swapped by another thread cannot
    // invalidate the index in between. With eight names, 7 is the last index served; 8 or -1 gives
    // the empty string.
    if (index < 0 || index >= mValues.size())
        return QString(QLatin1String(""));
    return mValues.at(index);
}

void KXLabelController::setLabelKeys(const QStringList& keys)
{
    // The lock covers only the assignment and is released when the lambda ends. std::mutex is not
    // recursive, so an observer reading labelKeys() while the lock was held on its own thread
    // would deadlock. The next two setters follow the same pattern.
    changeValueForKey(QStringLiteral("labelKeys"), [&] {
        std::lock_guard<std::mutex> lock(mMutex);
        mKeys = keys;
    });
}

void KXLabelController::setLabelValues(const QStringList& values)
{
    changeValueForKey(QStringLiteral("labelValues"), [&] {
        std::lock_guard<std::mutex> lock(mMutex);
        mValues = values;
    });
}

void KXLabelController::setLabelColors(const QHash<QString, KPColor>& colors)
{
    changeValueForKey(QStringLiteral("labelColors"), [&] {
        std::lock_guard<std::mutex> lock(mMutex);
        mColors = colors;
    });
}

void KXLabelController::updateLabelKeys()
{
    QStringList keys;
    for (int n = 0; n < kKXLabelCount; ++n)
        keys.append(QStringLiteral("label%1").arg(n));
    setLabelKeys(keys);
}

void KXLabelController::updateLabelValues()
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    QStringList values;
    // Names are matched to keys by position, so a missing value still adds an empty entry instead
    // of shifting the later names.
    for (const QString& key : labelKeys()) {
        const QVariant value = defaults.objectForKey(key);
        values.append(value.isValid() ? value.toString() : QString(QLatin1String("")));
    }
    setLabelValues(values);
}

void KXLabelController::updateLabelColors()
{
    // The table is in label order: colors[1], red, is stored under "label1".
    const KPColor colors[kKXLabelCount] = {
        KXLabelColors::noneLabelColor(),  KXLabelColors::redLabelColor(),    KXLabelColors::orangeLabelColor(),
        KXLabelColors::yellowLabelColor(), KXLabelColors::greenLabelColor(), KXLabelColors::blueLabelColor(),
        KXLabelColors::purpleLabelColor(), KXLabelColors::grayLabelColor(),
    };
    QHash<QString, KPColor> map;
    for (int n = 0; n < kKXLabelCount; ++n)
        map.insert(QStringLiteral("label%1").arg(n), colors[n]);
    setLabelColors(map);
}

void KXLabelController::userDefaultsDidChange()
{
    // The old names are copied first because updateLabelValues replaces the list. Comparing
    // contents keeps unrelated defaults changes from posting the notification, although
    // setLabelValues has run by then either way.
    const QStringList before = labelValues();
    updateLabelValues();
    if (labelValues() != before)
        KPNotificationCenter::defaultCenter().post(KXLabelsDidChangeNotification);
}

void KXLabelController::restoreDefaults()
{
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    // The loop walks a copy of the keys with mMutex already released, so code reacting to a
    // removal can read the labels. mValues is not touched here; updateLabelValues refreshes it.
    for (const QString& key : labelKeys())
        defaults.removeObjectForKey(key);
}

QVariant KXLabelController::valueForKey(const QString& key) const
{
    // Reads by key go through the getters and so take the same lock.
    if (key == QLatin1String("labelKeys"))
        return QVariant(labelKeys());
    if (key == QLatin1String("labelValues"))
        return QVariant(labelValues());
    return KPObject::valueForKey(key);
}
