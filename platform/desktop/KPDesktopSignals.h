#pragma once

#include <QString>
#include <QVariantMap>

// Signals of our own on the session bus, for other processes that watch them.
namespace KPDesktopSignals {

// Emits member on interface at path with one a{sv} argument; false without a session bus.
bool emitSessionSignal(const QString& path, const QString& interface, const QString& member,
                       const QVariantMap& arguments);

} // namespace KPDesktopSignals
