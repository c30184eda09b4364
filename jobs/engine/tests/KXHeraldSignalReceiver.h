#pragma once

#include <QObject>
#include <QVariantMap>

// Receives the notifier's "KTHeraldNotification" session-bus signals in the tests.
class KXHeraldSignalReceiver : public QObject
{
    Q_OBJECT

public:
    // Subscribes on the session bus; false without one.
    bool listen();
    QList<QVariantMap> received;

public slots:
    void heraldNotification(const QVariantMap& info);
};
