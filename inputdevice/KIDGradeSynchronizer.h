#pragma once

#include "model/KXModelForward.h"
#include "utilities/operations/KUTransactionMediator.h"

#include <QHash>
#include <QString>
#include <memory>
#include <mutex>

class KDManagedObjectContext;
class XBGradeProxy;

// Posted on the main thread once per grading transaction of a live proxy; user info "gradeUID"
// (the grade's uid) and "proxy" (the proxy).
inline const QString KXGradeProxyDidChangeNotification = QStringLiteral("KXGradeProxyDidChangeNotification");

// Keeps one live grade proxy per grade uid, made from the stored grade when it is first asked
// for: a "CDLGrade" gets an extended CDL proxy, an "AlexaLookGrade" an ALEXA look proxy, a
// "TarnwickGrade" a Tarnwick proxy, their stored fields one to one (a CDL proxy's lookup tables
// and order in the grade's "lookupTablesArchive"). Each proxy is observed
// through the transaction mediator, and every transaction posts one change notification.
class KIDGradeSynchronizer : public KPObject, public KUTransactionListener
{
    KP_OBJECT(KIDGradeSynchronizer)
public:
    KIDGradeSynchronizer();
    ~KIDGradeSynchronizer() override;

    static std::shared_ptr<KIDGradeSynchronizer> sharedSynchronizer();

    // The stored grade of the context whose uid the proxy is tied to, or null.
    static KXGradeRef gradeForProxy(const std::shared_ptr<XBGradeProxy>& proxy, KDManagedObjectContext* context);
    // Writes the proxy's values into the grade; false (the grade unchanged) when the two are not
    // of matching kinds.
    static bool transferProxy(const std::shared_ptr<XBGradeProxy>& proxy, const KXGradeRef& grade);
    // A new proxy of the grade's kind holding its stored values; null for a grade of no known kind.
    static std::shared_ptr<XBGradeProxy> newProxyForGrade(const KXGradeRef& grade);

    // Ties the proxy to the uid (null unties it) and observes its transactions.
    void setGradeProxy(const std::shared_ptr<XBGradeProxy>& proxy, const QString& uid);
    // The grade's live proxy, made on the first request; null for no grade or an unknown kind.
    std::shared_ptr<XBGradeProxy> proxyForGrade(const KXGradeRef& grade);
    static std::shared_ptr<XBGradeProxy> sharedProxyForGrade(const KXGradeRef& grade);
    // The proxy tied to the uid, or null.
    std::shared_ptr<XBGradeProxy> proxyForUID(const QString& uid) const;
    QString uidForProxy(const XBGradeProxy* proxy) const;

    void observeTransactionWithName(const QString& name, KPObject* object, const QSet<QString>& keyPaths) override;

private:
    mutable std::recursive_mutex mMutex;
    QHash<QString, std::shared_ptr<XBGradeProxy>> mProxies;
};
