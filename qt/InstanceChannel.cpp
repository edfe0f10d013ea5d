#include "InstanceChannel.h"

#include <QFile>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>

#include "ArrivingNames.h"
#include "MainWindow.h"

namespace QtMain {

namespace {

constexpr int ConnectMs = 2000;
constexpr int ReplyMs = 5000;
constexpr int RetryMs = 20;

// The hand-over, as the two ends speak it. The sender writes the names; the window answers
// Taken; the sender, only if it is still waiting for that answer, writes Confirm and has
// handed its names over. The window runs the names only once Confirm has come. A sender that
// gave up waiting (and opens its own window for the names) closes the connection instead,
// and the window, answering late, finds the end of the connection and drops the names: the
// names are run once, by one of the two, whoever's word came last (the sender's).
const char Taken = '1';
const char Confirm = '2';

QByteArray bytesOf(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// One connection on the window's side, from its first byte to the names run or dropped.
struct Incoming {
    QByteArray buffer;
    std::vector<std::string> names;
    bool answered = false;  // Taken is written: only Confirm may follow
    bool done = false;
};

}  // namespace

QString InstanceChannelName() {
    const std::string folder = InstanceChannelOs::PrivateFolder(qgetenv("XDG_RUNTIME_DIR").toStdString());
    if (folder.empty()) return {};
    return QFile::decodeName(QByteArray::fromStdString(folder + "/filemd5.socket"));
}

HandOverResult HandToRunningWindow(const QString& channel, const std::vector<std::string>& names) {
    QLocalSocket socket;
    socket.connectToServer(channel);
    if (!socket.waitForConnected(ConnectMs)) {
        const auto error = socket.error();
        return error == QLocalSocket::ServerNotFoundError || error == QLocalSocket::ConnectionRefusedError
                   ? HandOverResult::NoListener
                   : HandOverResult::NotTaken;
    }
    // Not a byte to a listener of another user, whatever folder it is in.
    if (!InstanceChannelOs::PeerIsThisUser(socket.socketDescriptor())) return HandOverResult::NotTaken;
    socket.write(bytesOf(ArrivingNames::Encode(names)));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(ReplyMs)) return HandOverResult::NotTaken;
    // The window answers once it holds the names; without an answer in time this start
    // closes the connection (the window then drops them) and opens its own.
    if (!socket.waitForReadyRead(ReplyMs) || socket.read(1) != QByteArray(1, Taken)) return HandOverResult::NotTaken;
    socket.write(QByteArray(1, Confirm));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(ReplyMs)) return HandOverResult::NotTaken;
    // Written to the system's buffer: the window reads it even after this start has ended.
    socket.disconnectFromServer();
    return HandOverResult::Taken;
}

TInstanceServer::TInstanceServer(QObject* parent) : QObject(parent) {
    // Only this user may connect (the socket's mode; the folder is private too).
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &TInstanceServer::accept);
    watch_.setInterval(1000);
    connect(&watch_, &QTimer::timeout, this, &TInstanceServer::keepListening);
}

TInstanceServer::~TInstanceServer() {
    // The socket at the channel's name is this window's as long as it holds the lock: it
    // removes its own, then lets the next start have the channel.
    server_.close();
    lock_.Release();
}

TInstanceServer::ListenResult TInstanceServer::Listen(const QString& channel) {
    if (server_.isListening()) return ListenResult::Listening;
    if (!lock_.TryTake(QFile::encodeName(channel + ".lock").toStdString())) return ListenResult::Held;
    // A socket left at the name by a start that ended without closing it.
    QLocalServer::removeServer(channel);
    if (server_.listen(channel)) {
        channel_ = channel;
        watch_.start();
        return ListenResult::Listening;
    }
    lock_.Release();
    return ListenResult::Failed;
}

void TInstanceServer::keepListening() {
    if (server_.isListening()) return;
    // Listens again (the socket at the name is gone: Qt removed it), or, while it cannot,
    // leaves the lock to the next start; another start that took it meanwhile keeps it.
    if (Listen(channel_) == ListenResult::Held) watch_.stop();
}

void TInstanceServer::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Names only from a start of this user.
        if (!InstanceChannelOs::PeerIsThisUser(socket->socketDescriptor())) {
            socket->abort();
            continue;
        }
        auto in = std::make_shared<Incoming>();
        const auto read = [this, socket, in] {
            if (in->done) return;
            // Only what arrived is appended, and the message is looked at as a whole once,
            // when it ends: a large message costs its length, not its length squared.
            in->buffer.append(socket->readAll());
            if (in->answered) {
                if (in->buffer.isEmpty()) return;
                in->done = true;
                if (in->buffer == QByteArray(1, Confirm) && receiver_) receiver_(in->names);
                socket->disconnectFromServer();
                return;
            }
            if (static_cast<std::size_t>(in->buffer.size()) > ArrivingNames::MaxMessageBytes) {
                in->done = true;
                socket->abort();
                return;
            }
            // Whole once it ends in its closing NUL (ArrivingNames::IsWhole on the last two bytes).
            const std::string tail(in->buffer.constData() + std::max<qsizetype>(0, in->buffer.size() - 2),
                                   static_cast<std::size_t>(std::min<qsizetype>(2, in->buffer.size())));
            if (!ArrivingNames::IsWhole(tail)) return;
            const std::string bytes(in->buffer.constData(), static_cast<std::size_t>(in->buffer.size()));
            auto names = ArrivingNames::Decode(bytes);
            in->buffer.clear();
            if (!names || !receiver_) {  // not our message, or no window to take it
                in->done = true;
                socket->abort();
                return;
            }
            in->names = std::move(*names);
            in->answered = true;
            socket->write(QByteArray(1, Taken));
            socket->flush();
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        // A client that never finishes its message, or never confirms, is let go; a Confirm
        // that waits unread in the system's buffer is still read first.
        QTimer::singleShot(ReplyMs * 2, socket, [socket, in, read] {
            if (in->done) return;
            if (in->answered) {
                socket->waitForReadyRead(0);
                read();
            }
            if (!in->done) socket->abort();
        });
    }
}

bool HandOverOrListen(TInstanceServer& server, const QString& channel, const std::vector<std::string>& names) {
    // No private folder: no channel, and this start keeps its names in its own window.
    if (channel.isEmpty()) return false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ConnectMs);
    for (;;) {
        switch (server.Listen(channel)) {
        case TInstanceServer::ListenResult::Listening:
        case TInstanceServer::ListenResult::Failed:
            return false;
        case TInstanceServer::ListenResult::Held:
            break;
        }
        // Another start's window holds the channel: a start without names opens a window of
        // its own beside it, off the channel.
        if (names.empty()) return false;
        switch (HandToRunningWindow(channel, names)) {
        case HandOverResult::Taken:
            return true;
        case HandOverResult::NotTaken:
            return false;
        case HandOverResult::NoListener:
            break;
        }
        // The holder has taken the lock and not listened yet (or has just ended): ask again.
        if (std::chrono::steady_clock::now() > until) return false;
        QThread::msleep(RetryMs);
    }
}

void OpenOwnNames(const TInstanceServer& server, TFormMain& window, const std::vector<std::string>& names) {
    if (server.Listening() && !names.empty())
        window.NamesArrived(names);
    else
        window.OpenNamed(names);
}

void TFormMain::NamesArrived(const std::vector<std::string>& names) { arrivals_.Arrived(names); }

}  // namespace QtMain
