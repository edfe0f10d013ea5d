#include "InstanceChannel.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include "ArrivingNames.h"
#include "MainWindow.h"

namespace QtMain {

namespace {

constexpr int ConnectMs = 2000;
constexpr int ReplyMs = 5000;
const char Taken = '1';

QByteArray bytesOf(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

QString InstanceChannelName() {
    // The runtime folder belongs to the user alone (mode 0700); Qt makes a private one in the
    // temporary folder where the session has none. The user's name keeps two users apart
    // even then.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) folder = QDir::tempPath();
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty()) user = QDir::home().dirName();
    return folder + "/filemd5-" + user + ".socket";
}

bool HandToRunningWindow(const QString& channel, const std::vector<std::string>& names) {
    QLocalSocket socket;
    socket.connectToServer(channel);
    if (!socket.waitForConnected(ConnectMs)) return false;
    socket.write(bytesOf(ArrivingNames::Encode(names)));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(ReplyMs)) return false;
    // The window answers once it holds the names; without an answer this start opens its own.
    if (!socket.waitForReadyRead(ReplyMs)) return false;
    return socket.read(1) == QByteArray(1, Taken);
}

TInstanceServer::TInstanceServer(QObject* parent) : QObject(parent) {
    // Only this user may connect, whatever folder the socket is in.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &TInstanceServer::accept);
}

bool TInstanceServer::Listen(const QString& channel) { return server_.listen(channel); }

void TInstanceServer::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto* buffer = new QByteArray;
        connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const std::string bytes(buffer->constData(), static_cast<std::size_t>(buffer->size()));
            if (bytes.size() > ArrivingNames::MaxMessageBytes) {
                socket->abort();
                return;
            }
            if (!ArrivingNames::IsWhole(bytes)) return;
            const auto names = ArrivingNames::Decode(bytes);
            buffer->clear();
            if (!names) {
                socket->abort();
                return;
            }
            if (receiver_) receiver_(*names);
            socket->write(QByteArray(1, Taken));
            socket->disconnectFromServer();
        });
        // A client that never finishes its message is let go.
        QTimer::singleShot(ReplyMs * 2, socket, [socket] { socket->abort(); });
    }
}

bool HandOverOrListen(TInstanceServer& server, const QString& channel, const std::vector<std::string>& names) {
    if (!names.empty() && HandToRunningWindow(channel, names)) return true;
    if (server.Listen(channel)) return false;
    // Another start took the channel between the two steps: it has a window for the names.
    if (!names.empty() && HandToRunningWindow(channel, names)) return true;
    // Nobody answers on it: a socket left by a start that ended without closing it.
    QLocalSocket probe;
    probe.connectToServer(channel);
    if (!probe.waitForConnected(ConnectMs)) {
        QLocalServer::removeServer(channel);
        server.Listen(channel);
    }
    return false;
}

void TFormMain::NamesArrived(const std::vector<std::string>& names) {
    gatherer_.Arrived(names, ArrivingNames::Clock::now());
    armGathering();
}

void TFormMain::armGathering() {
    const auto next = gatherer_.NextTick();
    if (!next) return;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*next - ArrivingNames::Clock::now());
    gatherTimer_.start(std::max<int>(0, static_cast<int>(wait.count()) + 1));
}

void TFormMain::gatherTick() {
    if (!isVisible()) return;  // closed: names that come now start nothing
    gatherer_.Tick(ArrivingNames::Clock::now(),
                   [this](const std::vector<std::string>& names) { return ArrivingNames::Deliver(names, *this); });
    armGathering();
}

}  // namespace QtMain
