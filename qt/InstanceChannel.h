// One window for many files (Qt): a start of the program with names hands them to the window
// of a start that runs already, over a local socket only this user can reach, and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "InstanceChannel_posix.h"

namespace QtMain {

// This user's channel: a socket in the user's own runtime folder (XDG_RUNTIME_DIR), when that
// folder is a directory of this user's that nobody else may enter. Empty otherwise: then
// there is no channel, and every start has its own window.
QString InstanceChannelName();

// How a hand-over ended.
enum class HandOverResult {
    Taken,       // the window has the names
    NoListener,  // nobody listens on the channel
    NotTaken,    // a listener that is not this user's, or a window that did not answer in time
};

// Hands names to the window listening on channel.
HandOverResult HandToRunningWindow(const QString& channel, const std::vector<std::string>& names);

// Listens on the channel and passes each message's names on, on the window's thread. Names
// are only names: they are never run, and never read as options.
class TInstanceServer final : public QObject {
public:
    using Receiver = std::function<void(const std::vector<std::string>&)>;
    enum class ListenResult {
        Listening,  // this start is the channel's listener
        Held,       // another start is
        Failed,     // the socket could not be made
    };
    explicit TInstanceServer(QObject* parent = nullptr);
    ~TInstanceServer() override;
    // Takes the channel when no other start holds it. Once listening, the server is watched:
    // where it stops (Qt closes it, and removes its socket, when accepting a connection fails,
    // as when this process has run out of descriptors), it listens again within a second, or
    // gives the channel up while it cannot, so that later starts do not wait for a window
    // that no longer answers.
    ListenResult Listen(const QString& channel);
    bool Listening() const { return server_.isListening(); }
    // Whether this start holds the channel's lock.
    bool HoldsChannel() const { return lock_.Held(); }
    void SetReceiver(Receiver receiver) { receiver_ = std::move(receiver); }

private:
    void accept();
    void keepListening();
    InstanceChannelOs::TListenerLock lock_;  // goes after the server and its socket
    QLocalServer server_;
    QTimer watch_;
    QString channel_;
    Receiver receiver_;
};

// Becomes the channel's listener, or hands names to the one that is: what a start does
// before it makes a window. True when the names were handed over (the start ends).
bool HandOverOrListen(TInstanceServer& server, const QString& channel, const std::vector<std::string>& names);

class TFormMain;
// The names of the start that made window: a start that listens on the channel gathers them
// as it gathers those other starts hand over, so that starts a moment apart (a file manager
// starts one per file) make one list and at most one message; else they open at once.
void OpenOwnNames(const TInstanceServer& server, TFormMain& window, const std::vector<std::string>& names);

}  // namespace QtMain
