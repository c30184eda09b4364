#pragma once

#include <QStringList>

// NSHost(KUExtensions): the addresses of the wired and wireless network interfaces.
namespace KUHostExtensions {

// The host's addresses in the platform's order: per interface, its scoped link-local IPv6
// address ("fe80::…%eth0") first, then its other addresses.
QStringList hostAddresses();
// Every address that follows a link-local address scoped to a wired or wireless interface
// ("%en…", "%eth…", "%wl…"), in list order; a last such entry has no partner.
QStringList addressesAfterScopedInterfaceEntries(const QStringList& addresses);
QStringList localEthernetAndWiFiAddresses();

} // namespace KUHostExtensions
