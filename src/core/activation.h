#pragma once

// "Activate": which login server the client's logins go to, which port Kinorell listens on for the
// client, that Kinorell never relays to itself, what is written into the client and what the user
// and the log are told. The engine gives it the listening socket's operations, the prompter and
// the settings writer; it decides, they act.

#include "core/client_attachment.h"
#include "core/settings.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

namespace kinorell {

class Log;
class Prompter;

/// The socket that listens for the game client, as Activate uses it.
struct ClientListener {
    /// The port of the next listen; 0 leaves the choice to the system.
    std::function<void(std::uint16_t port)> setPort;
    /// Ends the connection or the listening, then listens. False when it cannot.
    std::function<bool()> listen;
    /// The port it listens on, or is to listen on.
    std::function<std::uint16_t()> port;
    /// Whether it listens or holds a client now.
    std::function<bool()> isListening;
    /// Why the last listen failed.
    std::function<QString()> errorString;
};

/// Where Activate's rules meet the program.
struct ActivationConfig {
    /// Kinorell listens here only (the loopback address of the program).
    QHostAddress listenAddress = QHostAddress(QHostAddress::LocalHost);
    /// The port to listen on; 0 leaves it to the system.
    std::uint16_t listenPort = kGamePort;
    /// Names the program that listens on a TCP address and port ("gameserver, process 4242"), for
    /// the box that says the port is taken; nothing when the system cannot tell.
    std::function<std::optional<QString>(const QHostAddress& address, std::uint16_t port)>
        portHolder;
    /// Looks a host name up without waiting and calls `answer` with its addresses (none when it
    /// cannot be found), later, from the event loop. The system's resolver when not set.
    std::function<void(const QString& host, std::function<void(const QList<QHostAddress>&)> answer)>
        lookUpHost;
    /// Whether an address is one of this machine's own: loopback, the wildcard address or the
    /// address of one of its interfaces. The machine's interfaces when not set.
    std::function<bool(const QHostAddress& address)> isThisMachine;
};

class Activation : public QObject {
    Q_OBJECT

public:
    /// `settings` is the record's: Activate changes the login server choice there and has it
    /// written through `saveSettings`.
    Activation(ClientAttachment& attachment, Settings& settings, ClientListener listener,
               Prompter& prompter, const Log& log, std::function<void()> saveSettings,
               ActivationConfig config, QObject* parent = nullptr);

    /// The click of "Activate": attach to the client and identify its build (a client of no known
    /// build ends the program once the box saying so is closed), listen for it and redirect its
    /// login hosts to Kinorell. A login server of the user's own found in the client becomes the
    /// selected "other server"; a login server that is Kinorell itself is never chosen. Where
    /// the answer depends on the addresses of a host name, the rest waits for its lookup; a later
    /// Activate replaces one still waiting.
    void activate();

Q_SIGNALS:
    /// The login server choice changed: the client's own was taken, or one that is Kinorell itself
    /// was left.
    void loginServerChanged();
    /// The program must end now: the client is of no known build.
    void quitRequested();

private:
    struct Server {
        QByteArray host;
        std::uint16_t port = 0;
    };
    using Addresses = QHash<QByteArray, QList<QHostAddress>>;

    /// The rest of activate() once the addresses that matter are known.
    void finish(const ClientAttachment::Identification& found, const Addresses& addresses);
    /// The servers whose addresses decide something: the one found in the client and the one
    /// chosen before, where their port is one that Kinorell listens on or would.
    [[nodiscard]] QList<Server> serversToPlace(const ClientAttachment::Identification& found) const;
    /// Listens again on the configured port. A client whose entries carry the port can be sent
    /// anywhere, so for it (`mayMove`) a taken port gives a free one of the system's choice, and
    /// `avoid` (the player's own server wants the port) goes there at once; otherwise a box says
    /// why nobody listens.
    void restartListening(bool mayMove, const std::optional<Server>& avoid);
    /// Whether a login server at `host` and `port` is Kinorell's own listening socket: dialling it
    /// would relay the client to itself, round and round.
    [[nodiscard]] bool isKinorellItself(const Server& server, const Addresses& addresses) const;
    void refuseToRelayToItself(const Server& server);

    quint64 m_generation = 0;

    ClientAttachment& m_attachment;
    Settings& m_settings;
    ClientListener m_listener;
    Prompter& m_prompter;
    const Log& m_log;
    std::function<void()> m_saveSettings;
    ActivationConfig m_config;
};

} // namespace kinorell
