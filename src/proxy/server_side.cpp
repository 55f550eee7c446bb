#include "proxy/server_side.h"

#include "core/client_messages.h"
#include "core/log.h"
#include "proxy/login_messages.h"

namespace kinorell {

namespace {

QByteArray stateNumber(LinkState state) {
    return QByteArray::number(static_cast<int>(state));
}

} // namespace

ServerSide::ServerSide(const Settings& settings, const AttachedClient& attachedClient,
                       ClientConnection& connection, ServerLink& server, const Log& log,
                       ServerBlockRecorder& recorder, ServerSideConfig config, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_attachedClient(attachedClient)
    , m_connection(connection)
    , m_client(connection.link())
    , m_server(server)
    , m_log(log)
    , m_recorder(recorder)
    , m_config(std::move(config))
    , m_retryTimer(m_config.timers([this] { startAttempt(); }))
    , m_giveUpTimer(m_config.timers([this] { giveUp(); })) {

    connect(&m_server, &ServerLink::connected, this, &ServerSide::onConnected);
    connect(&m_server, &ServerLink::blockReceived, this, &ServerSide::onServerBlock);
    connect(&m_server, &ServerLink::disconnected, this, &ServerSide::onServerClosed);
    connect(&m_server, &ServerLink::errorOccurred, this, &ServerSide::onServerError);
    connect(&m_server, &ServerLink::bytesWritten, this, &ServerSide::resumeIfDrained);
    connect(&m_client, &ClientLink::bytesWritten, this, &ServerSide::resumeIfDrained);
    connect(&m_server, &ServerLink::messageCutOff, this, [this](qint64 bytes) {
        m_log.append("The server closed the connection in the middle of a message; its last " +
                     QByteArray::number(bytes) + " bytes were dropped.");
    });
}

void ServerSide::openLoginConnection() {
    if (m_settings.SelectedLoginServer == kOtherServerIndex &&
        !m_settings.OtherLoginServerHost.isEmpty()) {
        // A name is looked up by the socket itself, without holding up the event loop.
        connectTo(QString::fromLatin1(m_settings.OtherLoginServerHost),
                  m_settings.OtherLoginServerPort, Purpose::Login);
        return;
    }
    int index = m_settings.SelectedLoginServer;
    if (index < 0 || index >= static_cast<int>(m_settings.LoginServers.size())) {
        index = 0;
    }
    const auto slot = static_cast<std::size_t>(index);
    connectTo(QString::fromLatin1(m_settings.LoginServers[slot]), m_config.loginServerPorts[slot],
              Purpose::Login);
}

bool ServerSide::openGameConnection(const QByteArray& gameWorldLogin) {
    std::optional<protocol::WorldAddress> world;
    if (const std::optional<QByteArray> name =
            protocol::gameLoginCharacterName(gameWorldLogin, m_attachedClient.ClientVersion)) {
        world = protocol::findCharacterWorld(m_loginReply, *name);
    }
    if (!world) {
        close();
        return false;
    }
    const QString dotted = world->dotted();
    connectTo(dotted, world->port, Purpose::Game);
    // The port in this line has always read 7171, whatever port the world uses.
    m_log.append(QByteArray("Trying to connect to the game server IP: ") + dotted.toLatin1() +
                 "   Port:7171");
    m_recorder.gameConnectionOpened();
    return true;
}

void ServerSide::forward(const QByteArray& block) {
    m_queue.push_back(block);
    m_queuedBytes += block.size();
    if (m_server.state() == LinkState::Connected) {
        sendQueued();
        return;
    }
    if (m_queuedBytes > m_config.backlogLimit) {
        // A client does not pour this much into a connection that is still being made.
        m_log.append("The client sent " + QByteArray::number(m_queuedBytes) +
                     " bytes before the server connection was up; closing the connection.");
        releaseClient(ClientRelease::ClientFlooded);
        return;
    }
    ensureConnection();
}

void ServerSide::sendQueued() {
    while (!m_queue.empty() && m_server.state() == LinkState::Connected) {
        const QByteArray block = std::move(m_queue.front());
        m_queue.pop_front();
        m_queuedBytes -= block.size();
        m_server.send(block);
    }
    holdBackIfBacklogged();
}

void ServerSide::close() {
    stopTrying();
    m_queue.clear();
    m_queuedBytes = 0;
    m_announceLogin = false;
    m_server.close();
    m_serverPaused = false; // a new connection starts unpaused
    if (m_clientPaused) {
        m_clientPaused = false;
        m_client.resumeReading();
    }
}

void ServerSide::releaseClient(ClientRelease reason) {
    m_connection.release(reason);
    close();
}

void ServerSide::holdBackIfBacklogged() {
    if (!m_clientPaused && m_server.bytesToWrite() > m_config.backlogLimit) {
        m_clientPaused = true;
        m_client.pauseReading();
    }
    if (!m_serverPaused && m_client.bytesToWrite() > m_config.backlogLimit) {
        m_serverPaused = true;
        m_server.pauseReading();
    }
}

void ServerSide::resumeIfDrained() {
    if (m_clientPaused && m_server.bytesToWrite() <= m_config.backlogLimit) {
        m_clientPaused = false;
        m_client.resumeReading();
    }
    if (m_serverPaused && m_client.bytesToWrite() <= m_config.backlogLimit) {
        m_serverPaused = false;
        m_server.resumeReading();
    }
}

void ServerSide::connectTo(const QString& host, std::uint16_t port, Purpose purpose) {
    // A new connection starts clean: what waited for the previous one was meant for another server.
    close();
    m_host = host;
    m_port = port;
    m_purpose = purpose;
    m_announceLogin = purpose == Purpose::Login;
    // The bound runs before the first attempt: a socket may report its failure at once.
    m_giveUpTimer->start(m_config.reconnectLimitMs);
    startAttempt();
}

void ServerSide::ensureConnection() {
    switch (m_server.state()) {
    case LinkState::Connected:
        return;
    case LinkState::Open:
    case LinkState::ConnectionPending:
    case LinkState::ResolvingHost:
    case LinkState::HostResolved:
    case LinkState::Connecting:
        // On its way; the bound still applies.
        if (!m_giveUpTimer->isActive()) {
            m_giveUpTimer->start(m_config.reconnectLimitMs);
        }
        return;
    case LinkState::Closed:
    case LinkState::Listening:
    case LinkState::Closing:
    case LinkState::Error:
        break;
    }
    if (m_host.isEmpty()) {
        // No server was ever chosen: there is nowhere to take these blocks.
        m_queue.clear();
        m_queuedBytes = 0;
        return;
    }
    if (!m_giveUpTimer->isActive()) {
        m_giveUpTimer->start(m_config.reconnectLimitMs);
    }
    if (!m_retryTimer->isActive()) {
        startAttempt();
    }
}

void ServerSide::startAttempt() {
    if (m_server.state() != LinkState::Closed) {
        m_server.close();
    }
    m_server.connectToServer(m_host, m_port);
}

void ServerSide::giveUp() {
    const bool wasLogin = m_purpose == Purpose::Login;
    close();
    m_client.send(TibiaMsgBox(kUnreachableText));
    m_log.append(QByteArray("Could not reach the ") + (wasLogin ? "login" : "game") + " server " +
                 m_host.toLatin1() + ":" + QByteArray::number(m_port) + ", gave up after " +
                 QByteArray::number(m_config.reconnectLimitMs) + " ms.");
}

void ServerSide::stopTrying() {
    m_retryTimer->stop();
    m_giveUpTimer->stop();
}

void ServerSide::onConnected() {
    stopTrying();
    if (m_announceLogin) {
        m_announceLogin = false;
        // Spelled as it always was, on purpose: users and their tools search the log for this line.
        m_log.append("Trying to connect to the select Tibia Login server");
    }
    sendQueued();
}

void ServerSide::onServerBlock(QByteArray block) {
    if (block.isEmpty()) {
        return;
    }
    if (!m_recorder.hasMovieFileName()) {
        // Without a file name nothing gets through, so a recording can never be lost for want
        // of one.
        m_client.send(TibiaMsgBox2("Warning: No file name specified"));
        return;
    }
    if (m_settings.BlockVipOption && protocol::isVipCarrier(block)) {
        m_recorder.cutVipList(block);
    }
    if (m_settings.DebugMode) {
        // Spelled as it always was, on purpose: users and their tools search the log for this line.
        m_log.append("Data recieved from server, parsing and forwarding to client.");
    }
    // Whatever connection it comes from, a block of type 0x14 is taken for the login reply.
    const bool loginReply = protocol::isLoginReply(block);
    if (!loginReply) {
        m_recorder.capture(block);
    }
    if (loginReply) {
        onLoginReply(block);
        return;
    }
    if (m_client.state() == LinkState::Connected) {
        m_client.send(block);
        holdBackIfBacklogged();
    }
}

void ServerSide::onLoginReply(QByteArray& block) {
    m_loginReply = block;
    protocol::rewriteCharacterList(block,
                                   protocol::WorldAddress{{127, 0, 0, 1}, m_client.listenPort()});
    m_log.append({QByteArray("Client state: ") + stateNumber(m_client.state()),
                  QByteArray("Server state: ") + stateNumber(m_server.state())});
    if (m_client.state() != LinkState::Connected) {
        return;
    }
    m_log.append("Sending client character list then closing connection.");
    m_client.send(block);
    if (m_settings.DebugMode) {
        m_log.append({QByteArrayView("Data from server: "), QByteArrayView(block)});
    }
    releaseClient(ClientRelease::LoginPassed);
}

void ServerSide::onServerClosed() {
    releaseClient(ClientRelease::ServerGone);
}

void ServerSide::onServerError(int number, const QString& description) {
    // The socket reports no separate status code; its error number stands in for it.
    // Named so on every system, on purpose: users and their tools search the log for this line.
    m_log.append(QByteArray("ERROR WINSOCKET: ") + QByteArray::number(number) +
                 "    DESC:  " + description.toLatin1() + "       " + QByteArray::number(number) +
                 "   STATE OF SERVER SOCKET: " + stateNumber(m_server.state()) +
                 "    STATE OF CLIENT SOCKET: " + stateNumber(m_client.state()));
    // An attempt that failed is tried again, paced, until it works or its time is up.
    if (m_giveUpTimer->isActive() && !m_retryTimer->isActive()) {
        m_retryTimer->start(m_config.reconnectIntervalMs);
    }
}

} // namespace kinorell
