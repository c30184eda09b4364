/*
 * Links stored grades with live proxies that can be edited. proxyForGrade() looks the uid up in a
 * hash and, on a miss, builds a proxy from the stored fields and registers it for observation. A
 * transaction on a registered proxy comes back through observeTransactionWithName(), named by the
 * uid, and goes out as a notification. The transaction itself stores nothing: transferProxy() has
 * to be called to write the values back. One recursive mutex guards the hash.
 */
#include "inputdevice/KIDGradeSynchronizer.h"

#include "datastore/KDManagedObjectContext.h"
#include "grading/model/KIDAlexaLookGradeProxy.h"
#include "grading/model/KIDExtendedCDLGradeProxy.h"
#include "grading/model/KXTarnwickGradeProxy.h"
#include "model/KXAlexaLookGrade.h"
#include "model/KXCDLGrade.h"
#include "model/KXTarnwickGrade.h"
#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPKeyValueCoding.h"
#include "platform/core/KPMainThread.h"
#include "platform/core/KPNotificationCenter.h"
#include "platform/store/KPFetchRequest.h"
#include "platform/store/predicates/KPPredicate.h"
#include "utilities/colour/KUTriple.h"

KP_REGISTER_CLASS(KIDGradeSynchronizer, KPObject);

namespace {

using KIDTripleOf = std::shared_ptr<KURGBTriple> (XBThreeWayGradeProxy::*)() const;

// Each channel falls back on its own: a slope stored with only red 1.2 and a fallback of 1 becomes
// (1.2, 1, 1). Callers pass the neutral value of the field, 1 for slope and power, 0 for offset
// and printer lights.
std::shared_ptr<KURGBTriple> kidTriple(std::optional<double> r, std::optional<double> g, std::optional<double> b,
                                       float fallback)
{
    return KURGBTriple::tripleWithRed(float(r.value_or(fallback)), float(g.value_or(fallback)), float(b.value_or(fallback)));
}

// The stored Tarnwick fields: every proxy property but the three clip values.
bool kidIsStoredTarnwickProperty(int property)
{
    return property != KXTarnwickGradeProxy::DefaultExposure && property != KXTarnwickGradeProxy::DefaultWhiteBalance &&
           property != KXTarnwickGradeProxy::DefaultTint;
}

} // namespace

KIDGradeSynchronizer::KIDGradeSynchronizer() = default;

KIDGradeSynchronizer::~KIDGradeSynchronizer()
{
    // The mediator was given this object as the observer, so each registration is taken back under
    // the uid it was made with; one left behind would call into a destroyed object.
    for (auto it = mProxies.begin(); it != mProxies.end(); ++it)
        KUTransactionObservableMediation::removeTransactionObserver(it.value().get(), this, it.key());
}

std::shared_ptr<KIDGradeSynchronizer> KIDGradeSynchronizer::sharedSynchronizer()
{
    // Never destroyed: its proxies' mediators may be gone by the time statics are torn down.
    static const auto* shared = new std::shared_ptr<KIDGradeSynchronizer>(std::make_shared<KIDGradeSynchronizer>());
    return *shared;
}

std::shared_ptr<XBGradeProxy> KIDGradeSynchronizer::newProxyForGrade(const KXGradeRef& grade)
{
    if (const auto cdl = std::dynamic_pointer_cast<KXCDLGrade>(grade)) {
        auto proxy = std::make_shared<KIDExtendedCDLGradeProxy>();
        proxy->setSlope(kidTriple(cdl->slopeR(), cdl->slopeG(), cdl->slopeB(), 1));
        proxy->setOffset(kidTriple(cdl->offsetR(), cdl->offsetG(), cdl->offsetB(), 0));
        proxy->setPower(kidTriple(cdl->powerR(), cdl->powerG(), cdl->powerB(), 1));
        proxy->setSaturation(float(cdl->saturation().value_or(1)));
        // The stored tables and order; a grade without (or with a damaged) archive keeps none.
        if (const QByteArray tables = cdl->lookupTablesArchive(); !tables.isEmpty())
            proxy->setLookupTablesArchive(tables);
        proxy->setName(grade->name());
        return proxy;
    }
    if (const auto look = std::dynamic_pointer_cast<KXAlexaLookGrade>(grade)) {
        auto proxy = std::make_shared<KIDAlexaLookGradeProxy>();
        proxy->setSlope(kidTriple(look->slopeR(), look->slopeG(), look->slopeB(), 1));
        proxy->setOffset(kidTriple(look->offsetR(), look->offsetG(), look->offsetB(), 0));
        proxy->setPower(kidTriple(look->powerR(), look->powerG(), look->powerB(), 1));
        proxy->setSaturation(float(look->saturation().value_or(1)));
        proxy->setPrinterLights(kidTriple(look->printerLightsR(), look->printerLightsG(), look->printerLightsB(), 0));
        // A grade with no stored channel count gets 0. Count and data are copied as they are
        // stored, without checking one against the other.
        proxy->setToneMapChannelCount(qint32(look->toneMapChannelCount().value_or(0)));
        proxy->setToneMapData(look->toneMap());
        proxy->setName(grade->name());
        return proxy;
    }
    if (const auto tarnwick = std::dynamic_pointer_cast<KXTarnwickGrade>(grade)) {
        auto proxy = KXTarnwickGradeProxy::defaultGradeProxy();
        for (int p = 0; p < KXTarnwickGradeProxy::PropertyCount; ++p) {
            if (!kidIsStoredTarnwickProperty(p))
                continue;
            // Fields are read by key, with the proxy's property name as the key, so these names
            // must match the keys of the stored grade. A field without a value gives an invalid
            // variant, and the proxy then keeps its default for that property.
            const QVariant stored =
                tarnwick->valueForKey(KXTarnwickGradeProxy::propertyName(KXTarnwickGradeProxy::Property(p)));
            if (stored.isValid())
                proxy->setValue(KXTarnwickGradeProxy::Property(p), stored.toFloat());
        }
        proxy->setName(grade->name());
        return proxy;
    }
    return nullptr;
}

bool KIDGradeSynchronizer::transferProxy(const std::shared_ptr<XBGradeProxy>& proxy, const KXGradeRef& grade)
{
    if (!proxy || !grade)
        return false;
    // Writes one triple as three keyed values: the prefix "slope" sets "slopeR", "slopeG" and
    // "slopeB". A null triple leaves the three stored values as they were.
    const auto setTriple = [&grade](const char* prefix, const std::shared_ptr<KURGBTriple>& triple) {
        if (!triple)
            return;
        const QString base = QLatin1String(prefix);
        grade->setValueForKey(double(triple->red()), base + QLatin1Char('R'));
        grade->setValueForKey(double(triple->green()), base + QLatin1Char('G'));
        grade->setValueForKey(double(triple->blue()), base + QLatin1Char('B'));
    };
    if (const auto look = std::dynamic_pointer_cast<KIDAlexaLookGradeProxy>(proxy)) {
        // The kind of the grade is checked before the first write, here and in the branches below,
        // so a mismatch cannot leave a grade half written.
        const auto entity = std::dynamic_pointer_cast<KXAlexaLookGrade>(grade);
        if (!entity)
            return false;
        setTriple("slope", look->slope());
        setTriple("offset", look->offset());
        setTriple("power", look->power());
        setTriple("printerLights", look->printerLights());
        entity->setSaturation(double(look->saturation()));
        entity->setToneMapChannelCount(look->toneMapChannelCount());
        entity->setToneMap(look->toneMapData());
        return true;
    }
    if (const auto cdl = std::dynamic_pointer_cast<KIDAbstractCDLGradeProxy>(proxy)) {
        const auto entity = std::dynamic_pointer_cast<KXCDLGrade>(grade);
        if (!entity)
            return false;
        setTriple("slope", cdl->slope());
        setTriple("offset", cdl->offset());
        setTriple("power", cdl->power());
        entity->setSaturation(double(cdl->saturation()));
        // Written even when empty, whereas newProxyForGrade() skips an empty archive. An empty
        // archive from the proxy thus replaces the tables stored before.
        entity->setLookupTablesArchive(cdl->lookupTablesArchive());
        return true;
    }
    if (const auto tarnwick = std::dynamic_pointer_cast<KXTarnwickGradeProxy>(proxy)) {
        if (!std::dynamic_pointer_cast<KXTarnwickGrade>(grade))
            return false;
        for (int p = 0; p < KXTarnwickGradeProxy::PropertyCount; ++p)
            if (kidIsStoredTarnwickProperty(p))
                grade->setValueForKey(double(tarnwick->value(KXTarnwickGradeProxy::Property(p))),
                                      KXTarnwickGradeProxy::propertyName(KXTarnwickGradeProxy::Property(p)));
        return true;
    }
    return false;
}

KXGradeRef KIDGradeSynchronizer::gradeForProxy(const std::shared_ptr<XBGradeProxy>& proxy, KDManagedObjectContext* context)
{
    // The uid comes from the shared synchronizer, so a proxy registered only with another
    // instance, or with none, finds no grade.
    const QString uid = sharedSynchronizer()->uidForProxy(proxy.get());
    if (uid.isEmpty() || !context)
        return nullptr;
    KPFetchRequest request(QStringLiteral("Grade"));
    request.setPredicate(KPPredicate::predicateWithFormat(QStringLiteral("uid == %@"), QVariantList{uid}));
    // Fetched objects that are not grades are passed over, and the first grade with the uid is
    // returned.
    for (const KPManagedObjectRef& object : context->executeFetchRequest(request))
        if (auto grade = std::dynamic_pointer_cast<KXGrade>(object))
            return grade;
    return nullptr;
}

void KIDGradeSynchronizer::setGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy, const QString& uid)
{
    std::lock_guard lock(mMutex);
    // Handing in the proxy that is already tied changes nothing, which keeps it from being
    // observed twice. A different one, or null, first ends the old registration; the local pointer
    // keeps the old proxy alive while that happens.
    if (const auto old = mProxies.value(uid)) {
        if (old == proxy)
            return;
        KUTransactionObservableMediation::removeTransactionObserver(old.get(), this, uid);
        mProxies.remove(uid);
    }
    // An empty uid is never stored, so looking one up finds no proxy.
    if (!proxy || uid.isEmpty())
        return;
    mProxies.insert(uid, proxy);
    // The uid serves as the name of the observation. It comes back in observeTransactionWithName()
    // and is how the proxy is found again.
    KUTransactionObservableMediation::addTransactionObserver(proxy.get(), this, uid, proxy->transactionObservableKeyPaths());
}

std::shared_ptr<XBGradeProxy> KIDGradeSynchronizer::proxyForGrade(const KXGradeRef& grade)
{
    if (!grade)
        return nullptr;
    const QString uid = grade->uid();
    // The lock is held from the lookup to the registration, so two threads asking for the same
    // grade get the same proxy. setGradeProxy() locks again on this thread, which is why the mutex
    // has to be recursive.
    std::lock_guard lock(mMutex);
    if (const auto existing = mProxies.value(uid))
        return existing;
    const auto proxy = newProxyForGrade(grade);
    // A grade without a uid still gets a proxy, but a new one on each call, and its transactions
    // are not observed here.
    if (proxy && !uid.isEmpty())
        setGradeProxy(proxy, uid);
    return proxy;
}

std::shared_ptr<XBGradeProxy> KIDGradeSynchronizer::sharedProxyForGrade(const KXGradeRef& grade)
{
    return sharedSynchronizer()->proxyForGrade(grade);
}

std::shared_ptr<XBGradeProxy> KIDGradeSynchronizer::proxyForUID(const QString& uid) const
{
    std::lock_guard lock(mMutex);
    return mProxies.value(uid);
}

QString KIDGradeSynchronizer::uidForProxy(const XBGradeProxy* proxy) const
{
    std::lock_guard lock(mMutex);
    // The hash is keyed by uid, so the way back is a walk over all proxies, comparing addresses.
    // An unknown or null proxy gives an empty string, as no null proxy is ever stored.
    for (auto it = mProxies.begin(); it != mProxies.end(); ++it)
        if (it.value().get() == proxy)
            return it.key();
    return {};
}

void KIDGradeSynchronizer::observeTransactionWithName(const QString& name, KPObject*, const QSet<QString>&)
{
    // The proxy is looked up by name rather than taken from the object passed in. When it has been
    // untied in the meantime, no notification is posted.
    const std::shared_ptr<XBGradeProxy> proxy = proxyForUID(name);
    if (!proxy)
        return;
    // The closure holds its own copies of the uid and the proxy, so the raw sender pointer stays
    // valid until the notification is posted, even if the proxy is untied before then.
    auto post = [name, proxy] {
        KPNotificationCenter::defaultCenter().post(
            KXGradeProxyDidChangeNotification, proxy.get(),
            {{QStringLiteral("gradeUID"), name}, {QStringLiteral("proxy"), kpObjectValue(proxy)}});
    };
    // On the main thread the notification goes out before this method returns; from another thread
    // it is handed over. The lock taken for the lookup has been released by then.
    if (KPMainThread::isMainThread())
        post();
    else
        KPMainThread::perform(post);
}
