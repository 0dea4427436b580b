#include "shell/ui/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QPointer>
#include <QLockFile>
#include <QtEndian>

#include <unistd.h>

namespace ondrel::ui {

namespace {

constexpr quint32 kMaxPathBytes = 64 * 1024;
constexpr int kConnectTimeoutMs = 1000;

} // namespace

QString SingleInstanceServerName(const std::string& dataFolder)
{
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray::fromStdString(dataFolder), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("Ondrel-%1-%2").arg(static_cast<qulonglong>(getuid())).arg(QString::fromLatin1(hash));
}

QByteArray EncodeHandOver(unsigned dwData, const std::string& path)
{
    QByteArray out(8, '\0');
    qToLittleEndian<quint32>(dwData, out.data());
    qToLittleEndian<quint32>(static_cast<quint32>(path.size() + 1), out.data() + 4);
    out.append(path.data(), static_cast<qsizetype>(path.size()));
    out.append('\0');
    return out;
}

std::optional<std::pair<unsigned, std::string>> DecodeHandOver(QByteArray& buffer, bool& bad)
{
    bad = false;
    if (buffer.size() < 8)
        return std::nullopt;
    const quint32 dwData = qFromLittleEndian<quint32>(buffer.constData());
    const quint32 cbData = qFromLittleEndian<quint32>(buffer.constData() + 4);
    if (cbData == 0 || cbData > kMaxPathBytes) {
        bad = true;
        return std::nullopt;
    }
    if (buffer.size() < 8 + static_cast<qsizetype>(cbData))
        return std::nullopt;
    const QByteArray body = buffer.mid(8, cbData);
    buffer.remove(0, 8 + cbData);
    const qsizetype nul = body.indexOf('\0');
    if (nul < 0) {
        bad = true;
        return std::nullopt;
    }
    return std::make_pair(static_cast<unsigned>(dwData), body.left(nul).toStdString());
}

SingleInstance::SingleInstance(QObject* parent) : QObject(parent)
{
    // Only this user may hand files over.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
}

std::unique_ptr<SingleInstance> SingleInstance::Start(const QString& serverName, const std::optional<std::string>& path,
                                                      Role& role, QString* error)
{
    // Two starts at the same moment must not both become the first.
    QLockFile lock(QDir(QDir::tempPath()).filePath(serverName + QStringLiteral(".lock")));
    lock.setStaleLockTime(10000);
    lock.tryLock(5000);

    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (socket.waitForConnected(kConnectTimeoutMs)) {
        lock.unlock();
        role = Role::HandedOver;
        if (path) {
            socket.write(EncodeHandOver(1, *path));
            socket.flush();
            // Wait for the answer without a time limit: the first instance may
            // be showing a message box about the file.
            while (socket.state() == QLocalSocket::ConnectedState && socket.bytesAvailable() == 0) {
                if (socket.bytesToWrite() > 0)
                    socket.waitForBytesWritten(100);
                socket.waitForReadyRead(500);
            }
        }
        socket.disconnectFromServer();
        return nullptr;
    }

    std::unique_ptr<SingleInstance> self(new SingleInstance);
    QLocalServer::removeServer(serverName); // left behind by a crashed instance
    if (!self->server_.listen(serverName)) {
        if (error)
            *error = self->server_.errorString();
        role = Role::Failed;
        return nullptr;
    }
    role = Role::First;
    return self;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        socket->setProperty("buffer", QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void SingleInstance::onReadyRead(QLocalSocket* socket)
{
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    bool bad = false;
    auto message = DecodeHandOver(buffer, bad);
    socket->setProperty("buffer", buffer);
    if (bad) {
        socket->abort();
        return;
    }
    if (!message)
        return;
    if (!receiver_) {
        pending_.emplace_back(socket, *message);
        return;
    }
    // The receiver may run a nested event loop (a message box) in which the
    // sender can go away and the socket be deleted.
    const QPointer<QLocalSocket> guard(socket);
    receiver_(message->first, message->second);
    if (guard && socket->state() == QLocalSocket::ConnectedState) {
        socket->write("1", 1);
        socket->flush();
        socket->disconnectFromServer();
    }
}

void SingleInstance::SetReceiver(Receiver receiver)
{
    receiver_ = std::move(receiver);
    auto pending = std::move(pending_);
    pending_.clear();
    for (auto& [socket, message] : pending) {
        receiver_(message.first, message.second);
        if (!socket || socket->state() != QLocalSocket::ConnectedState)
            continue;
        socket->write("1", 1);
        socket->flush();
        socket->disconnectFromServer();
    }
}

} // namespace ondrel::ui
