#include "platform/desktop/KPDesktopSignals.h"

#include "platform/desktop/KPDesktopSignalReceiver.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>

bool KPDesktopSignals::emitSessionSignal(const QString& path, const QString& interface, const QString& member,
                                         const QVariantMap& arguments)
{
    return emitSessionSignal(path, interface, member, {}, arguments);
}

bool KPDesktopSignals::emitSessionSignal(const QString& path, const QString& interface, const QString& member,
                                         const QVariantList& leadingArguments, const QVariantMap& arguments)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage message = QDBusMessage::createSignal(path, interface, member);
    for (const QVariant& argument : leadingArguments)
        message << argument;
    message << arguments;
    return bus.send(message);
}

namespace {
// A dictionary value as the handler expects it: nested dictionaries and arrays unmarshalled.
QVariant kpPlainDBusValue(const QVariant& value)
{
    if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        return kpPlainDBusValue(value.value<QDBusVariant>().variant());
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value;
    const auto argument = value.value<QDBusArgument>();
    switch (argument.currentType()) {
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument >> map;
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = kpPlainDBusValue(it.value());
        return map;
    }
    case QDBusArgument::ArrayType: {
        QVariantList list;
        argument >> list;
        for (QVariant& element : list)
            element = kpPlainDBusValue(element);
        return list;
    }
    default:
        return value;
    }
}

class KPSessionSignalListener final : public KPDesktopSignals::Listener
{
public:
    KPSessionSignalListener(const QString& interface, const QString& member, KPDesktopSignals::Handler handler)
        : mInterface(interface), mMember(member)
    {
        mReceiver.handler = [handler = std::move(handler)](const QDBusMessage& message) {
            QVariantMap arguments;
            if (!message.arguments().isEmpty())
                arguments = kpPlainDBusValue(message.arguments().constFirst()).toMap();
            handler(arguments);
        };
        mConnected = QDBusConnection::sessionBus().connect(QString(), QString(), mInterface, mMember, &mReceiver,
                                                           SLOT(receive(QDBusMessage)));
    }
    ~KPSessionSignalListener() override
    {
        if (mConnected)
            QDBusConnection::sessionBus().disconnect(QString(), QString(), mInterface, mMember, &mReceiver,
                                                     SLOT(receive(QDBusMessage)));
    }
    bool connected() const { return mConnected; }

private:
    QString mInterface;
    QString mMember;
    KPDesktopSignalReceiver mReceiver;
    bool mConnected = false;
};
} // namespace

std::unique_ptr<KPDesktopSignals::Listener> KPDesktopSignals::listenForSessionSignal(const QString& interface,
                                                                                     const QString& member, Handler handler)
{
    if (!QDBusConnection::sessionBus().isConnected())
        return nullptr;
    auto listener = std::make_unique<KPSessionSignalListener>(interface, member, std::move(handler));
    if (!listener->connected())
        return nullptr;
    return listener;
}
