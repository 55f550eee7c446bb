// Who holds a TCP address and port, read from a /proc of the test's own: the box that says the
// port is taken must name the program that listens where Kinorell wanted to, not another one on
// the same port.

#include "platform/port_holder.h"

#include <arpa/inet.h>
#include <cstring>
#include <optional>
#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kinorell::platform {
namespace {

/// An address as /proc/net/tcp and tcp6 print it: each 32-bit word in the machine's byte order.
QByteArray procHex(const char* address) {
    unsigned char bytes[16] = {};
    const bool v6 = std::strchr(address, ':') != nullptr;
    EXPECT_EQ(inet_pton(v6 ? AF_INET6 : AF_INET, address, bytes), 1) << address;
    QByteArray hex;
    for (int word = 0; word < (v6 ? 4 : 1); ++word) {
        std::uint32_t value = 0;
        std::memcpy(&value, bytes + 4 * word, 4);
        hex += QByteArray::number(value, 16).rightJustified(8, '0').toUpper();
    }
    return hex;
}

class PortHolder : public ::testing::Test {
protected:
    PortHolder() {
        tcp = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
              "timeout inode\n";
        tcp6 = tcp;
    }

    /// Process `pid` named `name` listens on `address`:`port` through socket `inode`.
    void listens(int pid, const char* name, const char* address, std::uint16_t port, int inode,
                 const char* state = "0A") {
        QByteArray& table = std::strchr(address, ':') ? tcp6 : tcp;
        table += "   0: " + procHex(address) + ':' +
                 QByteArray::number(port, 16).rightJustified(4, '0').toUpper() + " 00000000:0000 " +
                 state + " 00000000:00000000 00:00000000 00000000  1000 0 " +
                 QByteArray::number(inode) + " 1 0000000000000000 100 0 0 10 0\n";
        const QDir process(root.filePath(QString::number(pid)));
        ASSERT_TRUE(QDir().mkpath(process.filePath(QStringLiteral("fd"))));
        QFile comm(process.filePath(QStringLiteral("comm")));
        ASSERT_TRUE(comm.open(QIODevice::WriteOnly));
        comm.write(QByteArray(name) + '\n');
        ASSERT_TRUE(QFile::link(QStringLiteral("socket:[%1]").arg(inode),
                                process.filePath(QStringLiteral("fd/%1").arg(inode % 100))));
    }

    std::optional<QString> holderOf(const QString& address, std::uint16_t port) {
        QDir().mkpath(root.filePath(QStringLiteral("net")));
        for (const auto& [name, table] : {std::pair{"net/tcp", tcp}, std::pair{"net/tcp6", tcp6}}) {
            QFile file(root.filePath(QString::fromLatin1(name)));
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(table);
        }
        return tcpPortHolder(address, port, root.path());
    }

    QTemporaryDir root;
    QByteArray tcp;
    QByteArray tcp6;
};

TEST_F(PortHolder, IsLookedUpByAddressAndPort) {
    listens(100, "otherserver", "127.0.0.2", 7171, 9101);
    listens(200, "kinorell", "127.0.0.1", 7171, 9202);
    listens(300, "gameserver", "0.0.0.0", 7172, 9303);
    listens(400, "dualstack", "::", 7173, 9404);
    listens(500, "mapped", "::ffff:127.0.0.1", 7174, 9505);
    listens(600, "sixonly", "::1", 7175, 9606);
    listens(700, "connected", "127.0.0.1", 7176, 9707, "01");

    struct Case {
        const char* address;
        std::uint16_t port;
        std::optional<QString> holder;
    };
    for (const Case& c : {
             Case{"127.0.0.1", 7171, QStringLiteral("kinorell, process 200")},
             Case{"127.0.0.2", 7171, QStringLiteral("otherserver, process 100")},
             Case{"127.0.0.3", 7171, std::nullopt},
             Case{"127.0.0.1", 7172, QStringLiteral("gameserver, process 300")},
             Case{"127.0.0.1", 7173, QStringLiteral("dualstack, process 400")},
             Case{"127.0.0.1", 7174, QStringLiteral("mapped, process 500")},
             Case{"127.0.0.1", 7175, std::nullopt},
             Case{"::1", 7175, QStringLiteral("sixonly, process 600")},
             Case{"127.0.0.1", 7176, std::nullopt},
             Case{"not an address", 7171, std::nullopt},
         }) {
        SCOPED_TRACE(std::string(c.address) + ":" + std::to_string(c.port));
        EXPECT_EQ(holderOf(QString::fromLatin1(c.address), c.port), c.holder);
    }
}

} // namespace
} // namespace kinorell::platform
