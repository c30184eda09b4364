/*
 * Turns the general change notification of the defaults into announcements for single keys. The
 * controller answers "values" with a proxy that remembers what it last read or wrote for each key;
 * on a notification the proxy compares these with the defaults and announces the keys that differ.
 * A key that was never read or written through the proxy is not compared. The check box helper
 * bypasses all this and works directly on the standard defaults.
 */
#include "platform/ui/KPUserDefaultsController.h"

#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPUserDefaults.h"

#include <QCheckBox>
#include <QHash>
#include <mutex>

namespace {
// The values proxy: announces a key when its value in the defaults changed since it was last
// read, so observers of "values.<key>" hear of writes from any source.
class KPUserDefaultsValues : public KPObject
{
public:
    explicit KPUserDefaultsValues(KPUserDefaults& defaults) : mDefaults(defaults) {}

    QString className() const override { return QStringLiteral("KPUserDefaultsValues"); }

    QVariant valueForKey(const QString& key) const override
    {
        const QVariant value = mDefaults.objectForKey(key);
        std::lock_guard lock(mMutex);
        mSeen.insert(key, value);
        return value;
    }

    void setValueForKey(const QVariant& value, const QString& key) override
    {
        willChangeValueForKey(key);
        {
            // Seen before the write, so that the change notification of the write itself does
            // not announce the key a second time.
            std::lock_guard lock(mMutex);
            mSeen.insert(key, value);
        }
        // Runs without the lock, because a notification delivered during the write enters
        // defaultsChanged(), which takes the same non-recursive mutex.
        mDefaults.setObject(value, key);
        {
            std::lock_guard lock(mMutex);
            mSeen.insert(key, mDefaults.objectForKey(key));
        }
        didChangeValueForKey(key);
    }

    // setValueForKey() and defaultsChanged() send the will and did calls themselves.
    bool automaticallyNotifiesObserversForKey(const QString&) const override { return false; }

    void defaultsChanged()
    {
        // Collected under the lock and announced after it, since an observer that reads the value
        // back comes through valueForKey(), which locks again. With a seen as 1 and b as 2, a
        // change of b to 3 announces b alone, and a repeated notification announces nothing.
        QStringList changed;
        {
            std::lock_guard lock(mMutex);
            for (auto it = mSeen.begin(); it != mSeen.end(); ++it) {
                const QVariant now = mDefaults.objectForKey(it.key());
                if (now != it.value()) {
                    it.value() = now;
                    changed << it.key();
                }
            }
        }
        for (const QString& key : changed) {
            willChangeValueForKey(key);
            didChangeValueForKey(key);
        }
    }

private:
    KPUserDefaults& mDefaults;
    mutable std::mutex mMutex;
    mutable QHash<QString, QVariant> mSeen;
};
} // namespace

KPUserDefaultsController& KPUserDefaultsController::sharedUserDefaultsController()
{
    static KPUserDefaultsController controller(KPUserDefaults::standardUserDefaults());
    return controller;
}

KPUserDefaultsController::KPUserDefaultsController(KPUserDefaults& defaults)
    : mDefaults(defaults), mValues(std::make_shared<KPUserDefaultsValues>(defaults))
{
    // The handler holds a plain pointer; mChanges is declared after mValues and is therefore
    // destroyed before the controller's reference goes.
    auto* values = static_cast<KPUserDefaultsValues*>(mValues.get());
    mChanges = KPNotificationObservation(KPUserDefaultsDidChangeNotification, &defaults,
                                         [values](const KPNotification&) { values->defaultsChanged(); });
}

KPUserDefaultsController::~KPUserDefaultsController() = default;

QVariant KPUserDefaultsController::valueForKey(const QString& key) const
{
    if (key == QLatin1String("values"))
        return kpObjectValue(mValues);
    return KPObject::valueForKey(key);
}

QCheckBox* kpUserDefaultsCheckBox(const QString& title, const QString& key, QWidget* parent)
{
    auto* box = new QCheckBox(title, parent);
    box->setObjectName(key);
    box->setChecked(KPUserDefaults::standardUserDefaults().boolForKey(key));
    // Connected after setChecked(), so that showing the stored value does not write it back.
    QObject::connect(box, &QCheckBox::toggled, box,
                     [key](bool on) { KPUserDefaults::standardUserDefaults().setBool(on, key); });
    return box;
}
