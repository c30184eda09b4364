#pragma once

#include "platform/core/KPError.h"
#include "platform/core/KPObject.h"

#include "drivers/tangent/TipcCodec.h"

#include <QString>
#include <QStringList>

#include <memory>

class QObject;
class QProcess;
class QTcpSocket;
class QTimer;

// The receiver of the hub's requests; every operation is optional (the defaults do nothing and
// a value asked of a delegate without values is 0).
class TangentHUBDriverDelegate
{
public:
    virtual ~TangentHUBDriverDelegate() = default;
    virtual float valueForID(int /*parameterID*/) { return 0; }
    virtual void modifyValueByDelta(float /*delta*/, int /*parameterID*/) {}
    virtual void resetParameterWithID(int /*parameterID*/) {}
    virtual void performActionWithID(int /*actionID*/) {}
};

// The client of the Tangent hub on this machine (loopback TCP only). The socket lives on the
// main thread, so the hub's requests run where the grade lives and a value reply after a change
// carries the value after it. The check scripts run asynchronously with a time limit:
// setupConnection() returns at once and the connection follows.
class TangentHUBDriver : public KPObject
{
    KP_OBJECT(TangentHUBDriver)
public:
    static inline const QString kErrorDomain = QStringLiteral("KXTangentHUBErrorDomain");
    static inline const QString kElementConnectedKey = QStringLiteral("elementConnected");
    static inline const QString kConnectionErrorKey = QStringLiteral("connectionError");
    static inline const QString kHubConnectedKey = QStringLiteral("hubConnected");
    static inline const QString kHubProcessNamesKey = QStringLiteral("tangentHubProcessNames");
    static inline const QString kResolveProcessNamesKey = QStringLiteral("resolveDaemonProcessNames");
    static constexpr quint16 kPort = 64246;
    static inline const char* kPortVariable = "KORVANE_TANGENT_HUB_PORT";

    struct Options
    {
        quint16 port = kPort;
        QString hubCheckScript;     // exit 0: the hub runs
        QString resolveCheckScript; // exit 0: the other application's daemon runs
        QStringList hubProcessNames;
        QStringList resolveProcessNames;
        int scriptTimeoutMs = 5000;
        int connectTimeoutMs = 2000;
        QString resourceFolder; // sent to the hub in the handshake
    };

    // The process-wide driver; made and connected at first use.
    static TangentHUBDriver& sharedDriver();
    // The options of the shared driver: its scripts, the settings' process names, the port.
    static Options defaultOptions();

    explicit TangentHUBDriver(Options options);
    ~TangentHUBDriver() override;

    TangentHUBDriverDelegate* delegate() const { return mDelegate; }
    // Not owned; a delegate clears itself before it goes.
    void setDelegate(TangentHUBDriverDelegate* delegate) { mDelegate = delegate; }

    bool elementConnected() const { return mElementConnected; }
    KPError connectionError() const { return mConnectionError; }
    bool hubConnected() const { return mHubConnected; }

    // (Re)establishes the connection; returns at once.
    void setupConnection();
    void setMode(int mode);
    bool SendAllChange();
    bool SendModeValue(int mode);
    // 0 or the error code (10 socket, 11 connection); the connection is made asynchronously,
    // so this only starts it and answers the socket's own failure.
    int startupTangentHUBConnector();

    float valueForID(int parameterID);

    // Times the socket signalled incoming data (tests: no busy loop after the hub goes).
    int readyReadCount() const { return mReadyReads; }
    bool settingUp() const { return mStep != Step::Idle; }

    QVariant valueForKey(const QString& key) const override;

private:
    enum class Step { Idle, HubCheck, Connecting, ResolveCheck };
    void runScript(const QString& script, const QStringList& arguments, std::function<void(bool)> done);
    void hubCheckFinished(bool running);
    void connected();
    void connectFailed();
    void resolveCheckFinished(bool running);
    void dropConnection();
    void readAvailable();
    void handleBody(const QByteArray& body, std::vector<TipcCodec::Command>& commands);
    bool send(const QByteArray& message);
    void sendValue(quint32 id, float value);
    void setElementConnected(bool value);
    void setConnectionError(const KPError& error);
    void setHubConnected(bool value);

    Options mOptions;
    TangentHUBDriverDelegate* mDelegate = nullptr;
    bool mElementConnected = false;
    KPError mConnectionError;
    bool mHubConnected = false;
    bool mHubCheckSaidRunning = false;
    Step mStep = Step::Idle;
    int mReadyReads = 0;
    TipcCodec::Framer mFramer;
    // The replies to one batch of received data, written at once.
    QByteArray mOutgoing;
    bool mBatching = false;
    std::unique_ptr<QObject> mContext; // parent of the socket, timers and processes
    QTcpSocket* mSocket = nullptr;
    QTimer* mConnectTimer = nullptr;
};
