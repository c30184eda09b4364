/*
 * Keeps a TCP connection to a hub on the local machine and answers its commands through a
 * delegate. Set-up runs in steps recorded in mStep: a script checks for the hub, the socket
 * connects, a second script checks for Resolve, and then the driver reports itself connected. Each
 * step ends in a callback from the event loop, which first checks that its step or socket is still
 * the current one. Incoming bytes pass from readAvailable through the framer to handleBody, and
 * the replies are gathered and written together. After a lost connection everything returns to
 * idle, and a new attempt needs another call of setupConnection.
 */
#include "drivers/tangent/TangentHUBDriver.h"

#include "platform/core/KPBundle.h"
#include "platform/core/KPUserDefaults.h"

#include "extensions/foundation/KUErrorInitializers.h"

#include <QDir>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

KPError hubError(int code)
{
    return KUErrorInitializers::errorWithDomain(
        TangentHUBDriver::kErrorDomain, code,
        QStringLiteral("The connection to TangentHub failed becuase of error: %1").arg(code));
}

} // namespace

TangentHUBDriver::Options TangentHUBDriver::defaultOptions()
{
    Options options;
    bool ok = false;
    const uint port = qEnvironmentVariable(kPortVariable).toUInt(&ok);
    // An unset variable, text that is no number, 0 and values such as 70000 all leave the default
    // port in place.
    if (ok && port > 0 && port < 65536)
        options.port = static_cast<quint16>(port);
    if (const KPBundle* bundle = KPBundle::bundleNamed(QStringLiteral("KorvaneTangentWaveHIDDriver"))) {
        options.hubCheckScript = bundle->pathForResource(QStringLiteral("checkForTangentHub"), QStringLiteral("sh"));
        options.resolveCheckScript = bundle->pathForResource(QStringLiteral("checkForResolve"), QStringLiteral("sh"));
    }
    KPUserDefaults& defaults = KPUserDefaults::standardUserDefaults();
    options.hubProcessNames = defaults.stringArrayForKey(kHubProcessNamesKey);
    options.resolveProcessNames = defaults.stringArrayForKey(kResolveProcessNamesKey);
    // cleanPath removes the dot segments and any slash at the end, so one is added back to mark a
    // folder.
    options.resourceFolder =
        QDir::cleanPath(KPBundle::executableFolder() + QStringLiteral("/../share/korvane/tangent")) + u'/';
    return options;
}

TangentHUBDriver& TangentHUBDriver::sharedDriver()
{
    // Never destroyed: the connection lives as long as the process.
    static TangentHUBDriver* shared = [] {
        auto* driver = new TangentHUBDriver(defaultOptions());
        // Runs inside the static's initialiser, so only the first call starts a connection. Later
        // calls return the same driver whatever its state.
        driver->setupConnection();
        return driver;
    }();
    return *shared;
}

// mContext is the parent, directly or through another object, of every process, timer and socket
// made here, so deleting it ends them all.
TangentHUBDriver::TangentHUBDriver(Options options) : mOptions(std::move(options)), mContext(std::make_unique<QObject>()) {}

TangentHUBDriver::~TangentHUBDriver()
{
    mContext.reset(); // kills running checks, closes the socket
}

QVariant TangentHUBDriver::valueForKey(const QString& key) const
{
    if (key == kElementConnectedKey)
        return mElementConnected;
    // No error is reported as an invalid QVariant rather than as an empty error object.
    if (key == kConnectionErrorKey)
        return mConnectionError ? QVariant::fromValue(mConnectionError) : QVariant();
    if (key == kHubConnectedKey)
        return mHubConnected;
    return KPObject::valueForKey(key);
}

void TangentHUBDriver::setElementConnected(bool value)
{
    // The assignment runs inside changeValueForKey so that observers of the key hear of it.
    // Setting the member directly would bypass them.
    changeValueForKey(kElementConnectedKey, [&] { mElementConnected = value; });
}

void TangentHUBDriver::setConnectionError(const KPError& error)
{
    changeValueForKey(kConnectionErrorKey, [&] { mConnectionError = error; });
}

void TangentHUBDriver::setHubConnected(bool value)
{
    changeValueForKey(kHubConnectedKey, [&] { mHubConnected = value; });
}

void TangentHUBDriver::setupConnection()
{
    // Cleared even when the hub stays connected; the next value the hub asks for sets it again in
    // valueForID.
    setElementConnected(false);
    // With a working connection nothing is rebuilt. The hub is only told that all values may have
    // changed.
    if (mHubConnected) {
        SendAllChange();
        return;
    }
    if (mStep != Step::Idle)
        return; // a set-up is under way
    mStep = Step::HubCheck;
    runScript(mOptions.hubCheckScript, mOptions.hubProcessNames, [this](bool running) { hubCheckFinished(running); });
}

// Reports true only for a normal exit with code 0. The callback runs at most once, and not at all
// if mContext is destroyed first.
void TangentHUBDriver::runScript(const QString& script, const QStringList& arguments, std::function<void(bool)> done)
{
    if (script.isEmpty()) {
        // Answers from the event loop rather than inside this call, as a real script would.
        QTimer::singleShot(0, mContext.get(), [done] { done(false); });
        return;
    }
    auto* process = new QProcess(mContext.get());
    auto* limit = new QTimer(process);
    // Shared because the handlers below each hold their own copy of finish; a plain captured flag
    // would be separate in each.
    auto finished = std::make_shared<bool>(false);
    // The answer is given once; the process goes when it has ended (a killed one a moment later).
    const auto finish = [done, finished](bool running) {
        if (*finished)
            return;
        *finished = true;
        done(running);
    };
    // A group of its own, so that a script killed at the limit takes its children along.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, process, [process, finish](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        finish(status == QProcess::NormalExit && code == 0);
    });
    // Only a failed start needs handling here, because no finished signal follows it. A crash also
    // ends in finished.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            process->deleteLater();
            finish(false);
        }
    });
    limit->setSingleShot(true);
    // The negative number addresses the whole process group. A process id of 0 has to be kept out,
    // since kill would then reach the application's own group.
    QObject::connect(limit, &QTimer::timeout, process, [process, finish] {
        // Too slow counts as not running; what the script started goes with it.
        if (process->processId() > 0)
            ::kill(-pid_t(process->processId()), SIGKILL);
        process->kill();
        finish(false);
    });
    limit->start(mOptions.scriptTimeoutMs);
    // The script is passed to the shell as an argument, so it needs no execute permission.
    process->start(QStringLiteral("/bin/sh"), QStringList{script} + arguments);
}

void TangentHUBDriver::hubCheckFinished(bool running)
{
    // Kept for connectFailed, which reports an error only if the check had found a hub. When none
    // is running, a failed connection stays silent.
    mHubCheckSaidRunning = running;
    // A hub that is listening proves itself, whatever the check said.
    if (const int code = startupTangentHUBConnector()) {
        mStep = Step::Idle;
        if (running)
            setConnectionError(hubError(code));
    }
}

// Returns 0 as soon as connecting has begun. Success or failure comes later, through the socket's
// signals or the timer.
int TangentHUBDriver::startupTangentHUBConnector()
{
    if (mSocket) {
        mSocket->abort();
        mSocket->deleteLater();
        mSocket = nullptr;
    }
    // Drops any half-received message, which would otherwise be joined to the first bytes of the
    // new connection.
    mFramer.reset();
    mStep = Step::Connecting;
    mSocket = new QTcpSocket(mContext.get());
    QTcpSocket* socket = mSocket;
    // Owned by the socket, so it disappears together with it.
    mConnectTimer = new QTimer(socket);
    mConnectTimer->setSingleShot(true);
    QObject::connect(mConnectTimer, &QTimer::timeout, socket, [this] { connectFailed(); });
    QObject::connect(socket, &QTcpSocket::connected, socket, [this] { connected(); });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this] {
        ++mReadyReads;
        readAvailable();
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [this, socket](QAbstractSocket::SocketError error) {
        // A late signal from a socket that has been replaced must not bring down its successor.
        if (socket != mSocket)
            return;
        if (mStep == Step::Connecting) {
            // Failure to get a socket at all is reported with code 10 whatever the hub check said,
            // unlike a refused or slow connection.
            if (error == QAbstractSocket::SocketResourceError) {
                std::printf("create socket failed with error %d\n", static_cast<int>(error));
                mStep = Step::Idle;
                dropConnection();
                setConnectionError(hubError(10));
                return;
            }
            connectFailed();
        } else {
            dropConnection();
        }
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
        if (socket == mSocket)
            dropConnection();
    });
    mConnectTimer->start(mOptions.connectTimeoutMs);
    socket->connectToHost(QHostAddress(QHostAddress::LocalHost), mOptions.port);
    return 0;
}

void TangentHUBDriver::connectFailed()
{
    // The timer and the socket error can both lead here; whichever comes second finds the step
    // changed and does nothing.
    if (mStep != Step::Connecting)
        return;
    mStep = Step::Idle;
    dropConnection();
    if (mHubCheckSaidRunning)
        setConnectionError(hubError(11));
}

void TangentHUBDriver::connected()
{
    mConnectTimer->stop();
    // Messages from the hub are already answered during this step, because readAvailable looks
    // only at the socket.
    mStep = Step::ResolveCheck;
    runScript(mOptions.resolveCheckScript, mOptions.resolveProcessNames,
              [this](bool running) { resolveCheckFinished(running); });
}

void TangentHUBDriver::resolveCheckFinished(bool running)
{
    if (mStep != Step::ResolveCheck)
        return; // the hub went meanwhile
    mStep = Step::Idle;
    // A running Resolve sets error 20 but does not prevent the connection; otherwise an earlier
    // error is cleared. This comes before setHubConnected so that its observers find the error up
    // to date.
    setConnectionError(
        running ? KUErrorInitializers::errorWithDomain(kErrorDomain, 20, QStringLiteral("Resolve Daemon is running"))
                : KPError());
    setHubConnected(true);
}

void TangentHUBDriver::dropConnection()
{
    if (mSocket) {
        QTcpSocket* socket = mSocket;
        // The member is cleared and the signals are cut before the abort, so that closing the
        // socket cannot lead back into this method. Deletion is deferred because the call may come
        // from one of the socket's own signals.
        mSocket = nullptr;
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    }
    mFramer.reset();
    // A hub check under way keeps its step, as its result will open the next connection.
    if (mStep != Step::HubCheck)
        mStep = Step::Idle;
    if (mElementConnected)
        setElementConnected(false);
    if (mHubConnected)
        setHubConnected(false);
}

void TangentHUBDriver::readAvailable()
{
    if (!mSocket)
        return;
    const QByteArray data = mSocket->readAll();
    std::vector<QByteArray> bodies;
    const TipcCodec::Framer::Status status = mFramer.append(data, bodies);
    // A delegate may drop or replace the connection while a command is handled. The guarded
    // pointer turns null if the socket is deleted, and the comparison below catches a replacement.
    QPointer<QTcpSocket> socket(mSocket);
    mBatching = true;
    std::vector<TipcCodec::Command> commands; // reused from body to body
    for (const QByteArray& body : bodies) {
        handleBody(body, commands);
        if (!socket || socket != mSocket) {
            mBatching = false;
            // Replies meant for the lost connection must not go out on the next one.
            mOutgoing.clear();
            return; // dropped by a delegate
        }
    }
    // Has to be off before the send below, which would otherwise put the bytes back into mOutgoing
    // instead of writing them.
    mBatching = false;
    if (!mOutgoing.isEmpty()) {
        const QByteArray out = std::exchange(mOutgoing, QByteArray());
        send(out);
    }
    // Checked last, so the messages framed from the same read are still answered before the
    // connection closes.
    if (status == TipcCodec::Framer::Status::TooLong) {
        std::printf("message length from the hub out of range, closing the connection\n");
        dropConnection();
    }
}

void TangentHUBDriver::handleBody(const QByteArray& body, std::vector<TipcCodec::Command>& commands)
{
    TipcCodec::parseBody(body, commands);
    for (const TipcCodec::Command& command : commands) {
        const int id = static_cast<int>(command.id);
        switch (command.kind) {
        case TipcCodec::Command::Kind::Handshake:
            send(TipcCodec::handshakeReply(QStringLiteral("Korvane"), mOptions.resourceFolder));
            break;
        case TipcCodec::Command::Kind::Change:
            if (mDelegate)
                mDelegate->modifyValueByDelta(command.delta, id);
            // The value is read back after the change, so the hub shows what the delegate settled
            // on, for instance at a limit, and not its own sum. Without a delegate the reply is 0.
            sendValue(command.id, valueForID(id));
            break;
        case TipcCodec::Command::Kind::Reset:
            if (mDelegate)
                mDelegate->resetParameterWithID(id);
            sendValue(command.id, valueForID(id));
            break;
        case TipcCodec::Command::Kind::ValueRequest:
            sendValue(command.id, valueForID(id));
            break;
        case TipcCodec::Command::Kind::Action:
            if (mDelegate)
                mDelegate->performActionWithID(id);
            break;
        }
        // The delegate's work may have closed the connection; the remaining commands are then
        // dropped.
        if (!mSocket)
            return;
    }
}

float TangentHUBDriver::valueForID(int parameterID)
{
    // A request for a value is taken as the sign that a panel is in use. Changes, resets and value
    // requests come through here, while handshakes and actions do not.
    if (!mElementConnected)
        setElementConnected(true);
    return mDelegate ? mDelegate->valueForID(parameterID) : 0.0f;
}

bool TangentHUBDriver::send(const QByteArray& message)
{
    if (!mSocket || mSocket->state() != QAbstractSocket::ConnectedState)
        return false;
    // True here means queued, not written; readAvailable sends the whole batch once the bodies are
    // handled.
    if (mBatching) {
        mOutgoing += message;
        return true;
    }
    const qint64 written = mSocket->write(message);
    if (written < 0) {
        std::printf("write failed with error %d\n", static_cast<int>(mSocket->error()));
        return false;
    }
    if (written != message.size()) {
        std::printf("write data streams are out of sync");
        return false;
    }
    return true;
}

void TangentHUBDriver::sendValue(quint32 id, float value)
{
    // Adds straight to the batch without building a separate array. The connection state is
    // checked when the batch is sent.
    if (mBatching)
        TipcCodec::appendValueReply(mOutgoing, id, value);
    else
        send(TipcCodec::valueReply(id, value));
}

bool TangentHUBDriver::SendAllChange()
{
    // Returns false when no hub is connected.
    return send(TipcCodec::allChange());
}

bool TangentHUBDriver::SendModeValue(int mode)
{
    // The mode travels as an unsigned number, so -1 would go out as 4294967295.
    return send(TipcCodec::modeValue(static_cast<quint32>(mode)));
}

void TangentHUBDriver::setMode(int mode)
{
    // The mode is not stored here and the result is ignored, so a mode set while disconnected is
    // not sent later.
    SendModeValue(mode);
}
