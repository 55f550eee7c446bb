#pragma once

#include "sim/messages.h"

#include <cstdint>

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTcpServer>

namespace kinorell::sim {

/// A login server: answers each login request with a message of the day and a character list, then
/// closes the connection, as the real ones do.
class SimLoginServer : public QObject {
    Q_OBJECT

public:
    explicit SimLoginServer(QObject* parent = nullptr);
    ~SimLoginServer() override;

    /// Listens on `address` and `port`; 0 picks a free port (see port()). False when impossible.
    bool listen(std::uint16_t port = 0, const QHostAddress& address = QHostAddress::LocalHost);
    void close();
    [[nodiscard]] std::uint16_t port() const;
    [[nodiscard]] QString errorString() const;

    void setMotd(const QByteArray& motd) { m_motd = motd; }
    [[nodiscard]] const QByteArray& motd() const { return m_motd; }
    void setCharacters(const QList<SimCharacter>& characters) { m_characters = characters; }
    [[nodiscard]] const QList<SimCharacter>& characters() const { return m_characters; }
    void setPremiumDays(std::uint16_t days) { m_premiumDays = days; }

    /// The reply a login request gets, as sent.
    [[nodiscard]] QByteArray reply() const;

    /// Every login request received, in order, exactly as it arrived.
    [[nodiscard]] const QList<QByteArray>& requests() const { return m_requests; }

Q_SIGNALS:
    void loginRequestReceived(const QByteArray& request);
    void replySent(const QByteArray& reply);

private:
    void onNewConnection();

    QTcpServer m_server;
    QByteArray m_motd = "1\nWelcome to the simulated world.";
    QList<SimCharacter> m_characters;
    std::uint16_t m_premiumDays = 0;
    QList<QByteArray> m_requests;
};

} // namespace kinorell::sim
