#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>

// Signals of our own on the session bus, for other processes that watch them, and the
// listening side for signals that other processes emit.
namespace KPDesktopSignals {

// Emits member on interface at path with one a{sv} argument; false without a session bus.
bool emitSessionSignal(const QString& path, const QString& interface, const QString& member,
                       const QVariantMap& arguments);
// The same with the leading arguments before the a{sv} one.
bool emitSessionSignal(const QString& path, const QString& interface, const QString& member,
                       const QVariantList& leadingArguments, const QVariantMap& arguments);

// While held, the handler receives the first a{sv} argument of every session-bus signal named
// member on interface, from any sender and path, on the main thread's event loop. A signal
// whose first argument is no dictionary arrives with an empty one.
class Listener
{
public:
    virtual ~Listener() = default;
};
using Handler = std::function<void(const QVariantMap& arguments)>;
// Null without a session bus.
std::unique_ptr<Listener> listenForSessionSignal(const QString& interface, const QString& member, Handler handler);

} // namespace KPDesktopSignals
