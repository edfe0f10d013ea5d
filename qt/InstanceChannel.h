// One window for many files (Qt): a start of the program with names hands them to the window
// of a start that runs already, over a local socket only this user can reach, and ends.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace QtMain {

// This user's channel: a socket in the user's own runtime folder (XDG_RUNTIME_DIR).
QString InstanceChannelName();

// Hands names to the window listening on channel; true once that window has them.
bool HandToRunningWindow(const QString& channel, const std::vector<std::string>& names);

// Listens on the channel and passes each message's names on, on the window's thread. Names
// are only names: they are never run, and never read as options.
class TInstanceServer final : public QObject {
public:
    using Receiver = std::function<void(const std::vector<std::string>&)>;
    explicit TInstanceServer(QObject* parent = nullptr);
    // Takes the channel; false when another start holds it (or it cannot be made).
    bool Listen(const QString& channel);
    void SetReceiver(Receiver receiver) { receiver_ = std::move(receiver); }

private:
    void accept();
    QLocalServer server_;
    Receiver receiver_;
};

// Becomes the channel's listener, or hands names to the one that is: what a start does
// before it makes a window. True when the names were handed over (the start ends).
bool HandOverOrListen(TInstanceServer& server, const QString& channel, const std::vector<std::string>& names);

}  // namespace QtMain
