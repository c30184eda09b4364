/*
 * Collects the IP addresses of the machine's network interfaces as text and picks out those of
 * Ethernet and Wi-Fi. hostAddresses groups them by interface, with the link-local IPv6 ones,
 * marked with % and the interface name, at the front of each group.
 * addressesAfterScopedInterfaceEntries depends on that order, since it takes a marked entry as the
 * sign that the next one is wanted.
 */
#include "extensions/files/KUHostExtensions.h"

#include <QHash>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace KUHostExtensions {

QStringList hostAddresses()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    QStringList order;
    QHash<QString, QStringList> scoped, others;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // An interface can be listed without an address; ifa_addr is then null.
        if (!a->ifa_addr || !a->ifa_name)
            continue;
        const QString interface = QString::fromUtf8(a->ifa_name);
        char text[INET6_ADDRSTRLEN] = {};
        if (a->ifa_addr->sa_family == AF_INET) {
            ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
            others[interface].append(QString::fromLatin1(text));
        } else if (a->ifa_addr->sa_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<sockaddr_in6*>(a->ifa_addr);
            ::inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
            if (IN6_IS_ADDR_LINKLOCAL(&in6->sin6_addr))
                scoped[interface].append(QString::fromLatin1(text) + QLatin1Char('%') + interface);
            else
                others[interface].append(QString::fromLatin1(text));
        } else {
            continue;
        }
        if (!order.contains(interface))
            order.append(interface);
    }
    ::freeifaddrs(list);
    QStringList addresses;
    for (const QString& interface : order)
        addresses += scoped.value(interface) + others.value(interface);
    return addresses;
}

QStringList addressesAfterScopedInterfaceEntries(const QStringList& addresses)
{
    QStringList result;
    // The bound stops one short because the last entry has no follower. For A%eth0, B, C the
    // result is B alone: C does not stand straight after a marked entry.
    for (qsizetype i = 0; i + 1 < addresses.size(); ++i) {
        const QString& a = addresses[i];
        if (a.contains(QLatin1String("%en")) || a.contains(QLatin1String("%eth")) || a.contains(QLatin1String("%wl")))
            result.append(addresses[i + 1]);
    }
    return result;
}

QStringList localEthernetAndWiFiAddresses()
{
    return addressesAfterScopedInterfaceEntries(hostAddresses());
}

} // namespace KUHostExtensions
