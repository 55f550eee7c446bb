// What the next start makes of a journal that a crash, a kill or a power cut left behind, and of
// names in the movie folder that only look like journals.

#include "core/version.h"
#include "movie/journal_recovery.h"
#include "movie/movie_facts.h"
#include "movie/movie_file.h"
#include "platform/journal_file.h"
#include "support/hex.h"

#include <cctype>

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

using test::hex;
using test::toHex;

const QString kJournalName = QStringLiteral("Recording 2026-12-16 21-04-33.rec.part");
const QString kMovieName = QStringLiteral("Recovered 2026-12-16 21-04-33.rec");

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// A journal as a crash leaves it: three records of 2, 1 and 3 bytes, taken whole or damaged.
QByteArray journalBytes(std::int32_t count) {
    QByteArray bytes = hex("03 01");
    bytes += QByteArray(reinterpret_cast<const char*>(&count), 4);
    bytes += hex("02 00 00 00  00 00 00 00  AA BB");
    bytes += hex("01 00 00 00  E2 04 00 00  CC");
    bytes += hex("03 00 00 00  F0 04 00 00  00 00 DD");
    return bytes;
}

class RecoveryFolder : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    [[nodiscard]] QString path(const QString& name) const { return dir.filePath(name); }
    [[nodiscard]] QStringList files() const {
        return QDir(dir.path())
            .entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    void write(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir dir;
};

struct RecoveryCase {
    const char* what;
    QByteArray bytes;
    int packets; // 0: the journal holds no whole packet and is removed
    const char* damage;
};

void PrintTo(const RecoveryCase& c, std::ostream* out) {
    *out << c.what;
}

class Recovery : public RecoveryFolder, public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(Recovery, YieldsEveryWholePacketBeforeTheDamage) {
    const RecoveryCase& c = GetParam();
    write(kJournalName, c.bytes);

    QByteArray bytes = c.bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const JournalScan scan = scanJournal(buffer, bytes.size());
    EXPECT_EQ(scan.packets, c.packets);
    EXPECT_EQ(scan.damage.toStdString(), c.damage);

    const JournalRecovery recovery = recoverJournals(dir.path());

    ASSERT_EQ(recovery.logLines.size(), 1) << recovery.logLines.join(u'\n').toStdString();
    if (c.packets == 0) {
        EXPECT_TRUE(files().isEmpty()) << "removed";
        EXPECT_TRUE(recovery.movies.isEmpty());
        EXPECT_TRUE(recovery.logLines[0].contains(kJournalName));
        return;
    }
    EXPECT_EQ(files(), QStringList{kMovieName}) << "the journal became the movie";
    EXPECT_EQ(recovery.movies, QStringList{kMovieName});
    EXPECT_TRUE(recovery.logLines[0].contains(kMovieName));
    Movie movie;
    QString error;
    ASSERT_TRUE(readMovieFile(path(kMovieName), movie, &error)) << error.toStdString();
    const std::vector<QByteArray> expected = {hex("AA BB"), hex("CC"), hex("00 00 DD")};
    ASSERT_EQ(movie.packetCount(), c.packets);
    for (int i = 1; i <= c.packets; ++i) {
        EXPECT_EQ(movie.packet(i).strData.toByteArray(), expected[std::size_t(i - 1)]) << i;
    }
    // Nothing past the last whole packet is kept but the facts the journal tells.
    QFile file(path(kMovieName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const MovieTrailer trailer = readMovieTrailer(file, file.size(), scan.end);
    ASSERT_TRUE(trailer.facts) << trailer.note.toStdString();
    EXPECT_EQ(file.size(), scan.end + trailer.size);
    EXPECT_EQ(trailer.facts->packetCount, c.packets);
    EXPECT_EQ(trailer.facts->duration, movie.lastTime());
    EXPECT_EQ(trailer.facts->startedAtUtcMs,
              QDateTime(QDate(2026, 12, 16), QTime(21, 4, 33)).toMSecsSinceEpoch())
        << "the journal is named at the first packet, on the local clock";
    EXPECT_EQ(trailer.facts->writtenBy, QByteArray(kVersionText));
    EXPECT_EQ(trailer.facts->character, QByteArray()) << "the journal does not know the game";
}

INSTANTIATE_TEST_SUITE_P(
    CutAndDamagedJournals, Recovery,
    ::testing::Values(
        RecoveryCase{"whole, counted", journalBytes(3), 3, ""},
        RecoveryCase{"killed before the last flush: the count lags", journalBytes(1), 3, ""},
        RecoveryCase{"no flush at all", journalBytes(0), 3, ""},
        RecoveryCase{"a count beyond the records", journalBytes(9), 3, ""},
        RecoveryCase{"cut inside the last packet's bytes", journalBytes(2).chopped(1), 2,
                     "packet 3 is cut short"},
        RecoveryCase{"cut inside a record's header", journalBytes(2).chopped(11 - 5), 2,
                     "packet 3 is cut short"},
        RecoveryCase{"zeros where unsynced records were", journalBytes(2) + QByteArray(4096, 0), 3,
                     "packet 4 says it has 0 bytes"},
        RecoveryCase{"a time that goes back",
                     journalBytes(3).chopped(11) + hex("03 00 00 00 10 00 00 00 00 00 DD"), 2,
                     "the time of packet 3 goes back"},
        RecoveryCase{"a negative length",
                     journalBytes(3).left(16) + hex("FF FF FF FF 00 00 00 00 CC"), 1,
                     "packet 2 says it has -1 bytes"},
        RecoveryCase{"only the header", journalBytes(0).left(6), 0, ""},
        RecoveryCase{"cut inside the header", journalBytes(0).left(4), 0,
                     "it ends inside its header"},
        RecoveryCase{"empty", QByteArray(), 0, "it ends inside its header"},
        RecoveryCase{"not a movie's header", hex("02 01") + journalBytes(3).mid(2), 0,
                     "its header is not a movie's"}),
    [](const ::testing::TestParamInfo<RecoveryCase>& param) {
        QByteArray name(param.param.what);
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) {
                c = '_';
            }
        }
        return name.toStdString();
    });

TEST(RecoveredMovieNames, ComeFromTheJournalsTime) {
    struct Case {
        const char* journal;
        const char* movie;
    };
    for (const Case& c : {
             Case{"Recording 2026-12-16 21-04-33.rec.part", "Recovered 2026-12-16 21-04-33.rec"},
             Case{"Recording 2026-12-16 21-04-33 (2).rec.part",
                  "Recovered 2026-12-16 21-04-33.rec"},
             Case{"Recording 2026-12-16 21-04-33.rec", ""},
             Case{"Recording ../2026-12-16 21-04-33.rec.part", ""},
         }) {
        EXPECT_EQ(recoveredMovieName(QString::fromLatin1(c.journal)), QString::fromLatin1(c.movie))
            << c.journal;
    }
}

TEST_F(RecoveryFolder, NeverOverwrites_namesEveryMovie_andLeavesOthersAlone) {
    write(kMovieName, QByteArray("an older movie"));
    // A link that leads nowhere takes a name as well.
    ASSERT_TRUE(QFile::link(path(QStringLiteral("gone.rec")),
                            path(QStringLiteral("Recovered 2026-12-16 21-04-33 (2).rec"))));
    write(kJournalName, journalBytes(1));
    write(QStringLiteral("Recording 2026-12-16 21-04-33 (2).rec.part"), journalBytes(3));
    write(QStringLiteral("Recording 2026-12-17 08-00-00.rec.part"), journalBytes(0));
    write(QStringLiteral("notes.rec.part"), journalBytes(3));
    // A journal that a running recording holds (here: another open file of this process).
    QString error;
    auto live = platform::JournalFile::createNew(
        path(QStringLiteral("Recording 2026-12-18 10-00-00.rec.part")), &error);
    ASSERT_TRUE(live) << error.toStdString();

    const JournalRecovery recovery = recoverJournals(dir.path());

    const QStringList made = {QStringLiteral("Recovered 2026-12-16 21-04-33 (3).rec"),
                              QStringLiteral("Recovered 2026-12-16 21-04-33 (4).rec"),
                              QStringLiteral("Recovered 2026-12-17 08-00-00.rec")};
    EXPECT_EQ(recovery.movies, made);
    ASSERT_EQ(recovery.logLines.size(), 1) << "one line for them all";
    for (const QString& movie : made) {
        EXPECT_TRUE(recovery.logLines[0].contains(movie)) << recovery.logLines[0].toStdString();
    }
    EXPECT_EQ(fileBytes(path(kMovieName)), QByteArray("an older movie"));
#ifndef Q_OS_WIN // where QFile::link makes a shortcut file instead, which files() shows kept
    EXPECT_TRUE(
        QFileInfo(path(QStringLiteral("Recovered 2026-12-16 21-04-33 (2).rec"))).isSymLink());
#endif
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("gone.rec"))));
    EXPECT_EQ(files(), (QStringList{QStringLiteral("Recording 2026-12-18 10-00-00.rec.part"),
                                    QStringLiteral("Recovered 2026-12-16 21-04-33 (2).rec"),
                                    QStringLiteral("Recovered 2026-12-16 21-04-33 (3).rec"),
                                    QStringLiteral("Recovered 2026-12-16 21-04-33 (4).rec"),
                                    QStringLiteral("Recovered 2026-12-16 21-04-33.rec"),
                                    QStringLiteral("Recovered 2026-12-17 08-00-00.rec"),
                                    QStringLiteral("notes.rec.part")}));
}

// Links, FIFOs and the immutable flag are Linux's own: these cases run in the Linux build only.
#ifdef __linux__

// A journal's name that leads to another file: a symbolic link, or a second name of it. Recovery
// must neither cut the file nor count its packets, nor make a movie of it.
struct LinkCase {
    const char* name;
    bool symbolic;
};

void PrintTo(const LinkCase& c, std::ostream* out) {
    *out << c.name;
}

class JournalNameOfAnotherFile : public RecoveryFolder,
                                 public ::testing::WithParamInterface<LinkCase> {};

TEST_P(JournalNameOfAnotherFile, IsNeitherWrittenNorRenamed_andTheLogSaysWhy) {
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    // A movie whose bytes past its first record read as damage to a journal's scan.
    const QString target = QDir(elsewhere.path()).filePath(QStringLiteral("kept.rec"));
    const QByteArray movie =
        journalBytes(1).left(16) + hex("00 00 00 00 00 00 00 00") + journalBytes(3).mid(16);
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(movie);
    }
    const bool linked = GetParam().symbolic
                            ? QFile::link(target, path(kJournalName))
                            : ::link(QFile::encodeName(target).constData(),
                                     QFile::encodeName(path(kJournalName)).constData()) == 0;
    if (!linked) {
        GTEST_SKIP() << "cannot make the link here";
    }

    const JournalRecovery recovery = recoverJournals(dir.path());

    EXPECT_TRUE(recovery.movies.isEmpty());
    ASSERT_EQ(recovery.logLines.size(), 1);
    EXPECT_TRUE(recovery.logLines[0].contains(kJournalName)) << recovery.logLines[0].toStdString();
    EXPECT_TRUE(recovery.logLines[0].contains(QStringLiteral("link")))
        << recovery.logLines[0].toStdString();
    EXPECT_EQ(toHex(fileBytes(target)), toHex(movie)) << "the other file is untouched";
    EXPECT_EQ(files(), QStringList{kJournalName});
}

INSTANTIATE_TEST_SUITE_P(Links, JournalNameOfAnotherFile,
                         ::testing::Values(LinkCase{"Symbolic", true}, LinkCase{"Hard", false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(RecoveryFolder, AFifoNamedAsAJournal_isRefusedWithoutWaiting) {
    if (::mkfifo(QFile::encodeName(path(kJournalName)).constData(), 0600) != 0) {
        GTEST_SKIP() << "cannot make a FIFO here";
    }
    const JournalRecovery recovery = recoverJournals(dir.path());
    EXPECT_TRUE(recovery.movies.isEmpty());
    ASSERT_EQ(recovery.logLines.size(), 1);
    EXPECT_TRUE(recovery.logLines[0].contains(kJournalName));
}

/// Makes `folder` immutable while it lives: its names can then not change, though its files can
/// still be written. Needs the rights of root and a file system that knows the flag.
class ImmutableFolder {
public:
    explicit ImmutableFolder(const QString& folder)
        : m_fd(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY)) {
        int flags = 0;
        if (m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            m_flags = flags;
            flags |= FS_IMMUTABLE_FL;
            m_active = ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
    }
    ~ImmutableFolder() {
        if (m_active) {
            ::ioctl(m_fd, FS_IOC_SETFLAGS, &m_flags);
        }
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;
    [[nodiscard]] bool active() const { return m_active; }

private:
    int m_fd;
    int m_flags = 0;
    bool m_active = false;
};

TEST_F(RecoveryFolder, AJournalThatCannotBeRenamed_isLeftAsItWas) {
    const QByteArray journal = journalBytes(1) + hex("05 00");
    write(kJournalName, journal);
    JournalRecovery recovery;
    {
        ImmutableFolder frozen(dir.path());
        if (!frozen.active()) {
            GTEST_SKIP() << "cannot make a folder immutable here";
        }
        recovery = recoverJournals(dir.path());
    }
    EXPECT_TRUE(recovery.movies.isEmpty());
    ASSERT_EQ(recovery.logLines.size(), 1);
    EXPECT_TRUE(recovery.logLines[0].contains(QStringLiteral("cannot be renamed")))
        << recovery.logLines[0].toStdString();
    EXPECT_EQ(toHex(fileBytes(path(kJournalName))), toHex(journal))
        << "neither its count nor its damaged end changed";
}

#endif // __linux__

} // namespace
} // namespace kinorell
