// The library window over a folder of movies with and without facts: what the table shows, how it
// sorts, filters and follows the folder, and what its buttons and timeline ask of the program.

#include "movie/movie_facts.h"
#include "movie/movie_file.h"
#include "support/hex.h"
#include "support/movie/movies.h"
#include "ui/library_actions.h"
#include "ui/movie_library_model.h"
#include "ui/movie_timeline.h"
#include "ui/movies_window.h"

#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace kinorell::test {
namespace {

QStringList names(std::initializer_list<const char*> list) {
    QStringList result;
    for (const char* name : list) {
        result << QString::fromLatin1(name);
    }
    return result;
}

MovieFacts raidFacts() {
    MovieFacts facts = test::gameFacts();
    facts.character = "Ann";
    facts.startedAtUtcMs = 1'797'000'000'000;
    facts.duration = 125'000;
    facts.packetCount = 3;
    facts.markers = {{60'000, "boss"}, {100'000, "loot"}};
    return facts;
}

/// Each file of the folder, as a test writes it.
struct MovieFile {
    QString name;
    QByteArray bytes;
};

std::vector<MovieFile> folderOfMovies() {
    const QByteArray raid = serializeMovie(movieOf(
        {{0, hex("03 00 0A 0B 0C")}, {60'000, hex("01 00 FF")}, {125'000, hex("02 00 01 02")}}));
    MovieFacts hunt = raidFacts();
    hunt.clientVersion = "7.40";
    hunt.character = "Bob";
    hunt.duration = 30'000;
    hunt.markers.clear();
    hunt.startedAtUtcMs = 1'796'000'000'000;
    return {
        {QStringLiteral("raid.rec"), raid + encodeMovieTrailer(raidFacts())},
        {QStringLiteral("hunt.rec"),
         serializeMovie(movieOf({{30'000, hex("01 00 FF")}})) + encodeMovieTrailer(hunt)},
        // An older movie: no facts, so one scan of its records.
        {QStringLiteral("old.rec"),
         serializeMovie(movieOf({{0, hex("01 00 01")}, {61'000, hex("01 00 02")}}))},
        // Cut in the middle of a message: it loads, but Verify finds the fault.
        {QStringLiteral("broken.rec"), serializeMovie(movieOf({{0, hex("05 00 01")}}))},
        {QStringLiteral("junk.rec"), QByteArray("not a movie at all")},
        {QStringLiteral("notes.txt"), QByteArray("not listed")},
    };
}

class MoviesWindow : public ::testing::Test {
protected:
    MoviesWindow() {
        for (const MovieFile& file : folderOfMovies()) {
            write(file.name, file.bytes);
        }
        actions.play = [this](const QString& name) {
            played << name;
        };
        actions.seekToTime = [this](std::int32_t ms) {
            seeks.push_back(ms);
            return true;
        };
        actions.playbackPosition = [this] {
            return position;
        };
        actions.addMarker = [this] {
            ++markers;
            return recording;
        };
        actions.isRecording = [this] {
            return recording;
        };
    }

    void write(const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    /// The window over a model that has read the folder.
    frmMovies* open() {
        if (!model) {
            model = std::make_unique<MovieLibraryModel>(folder.path());
            QSignalSpy done(model.get(), &MovieLibraryModel::scanFinished);
            EXPECT_TRUE(done.wait(10'000));
        }
        window = std::make_unique<frmMovies>(*model, actions);
        window->show();
        return window.get();
    }

    /// The text the table shows for the movie `name` in `column`.
    QString cell(const QString& name, int column) const {
        const int row = model->rowOf(name);
        return row < 0 ? QStringLiteral("<no row>")
                       : model->index(row, column).data(Qt::DisplayRole).toString();
    }

    QStringList namesShown() const {
        QStringList names;
        for (int row = 0; row < window->proxy->rowCount(); ++row) {
            names << window->proxy->index(row, MovieLibraryModel::Name).data().toString();
        }
        return names;
    }

    void selectAndWaitForTimeline(const QString& name) {
        window->selectMovie(name);
        ASSERT_EQ(window->selectedMovie(), name);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !window->timeline->message().startsWith(QStringLiteral("Reading")); },
            10'000));
    }

    QTemporaryDir folder;
    LibraryActions actions;
    QStringList played;
    std::vector<std::int32_t> seeks;
    LibraryPlayback position;
    int markers = 0;
    bool recording = false;
    std::unique_ptr<MovieLibraryModel> model;
    std::unique_ptr<frmMovies> window;
};

TEST_F(MoviesWindow, ShowsEveryMovieWithItsFactsOrWhatOneScanFound) {
    open();
    EXPECT_EQ(model->rowCount(), 5) << "every .rec, and nothing else";
    using C = MovieLibraryModel;
    struct Row {
        const char* name;
        const char* length;
        const char* client;
        const char* server;
        const char* character;
        const char* markers;
    };
    const std::vector<Row> rows = {
        {"raid.rec", "2:05", "7.60", "login.example.org:7171", "Ann on Antica", "2"},
        {"hunt.rec", "0:30", "7.40", "login.example.org:7171", "Bob on Antica", ""},
        {"old.rec", "1:01", "", "", "", ""},
        {"broken.rec", "0:00", "", "", "", ""},
        {"junk.rec", "cannot be played", "", "", "", ""},
    };
    for (const Row& r : rows) {
        const QString name = QString::fromLatin1(r.name);
        EXPECT_EQ(cell(name, C::Length), QString::fromLatin1(r.length)) << r.name;
        EXPECT_EQ(cell(name, C::Client), QString::fromLatin1(r.client)) << r.name;
        EXPECT_EQ(cell(name, C::Server), QString::fromLatin1(r.server)) << r.name;
        EXPECT_EQ(cell(name, C::Character), QString::fromLatin1(r.character)) << r.name;
        EXPECT_EQ(cell(name, C::Markers), QString::fromLatin1(r.markers)) << r.name;
    }
    const QModelIndex raid = model->index(model->rowOf(QStringLiteral("raid.rec")), C::Recorded);
    EXPECT_EQ(raid.data(C::kSortRole).toLongLong(), raidFacts().startedAtUtcMs.value());
    EXPECT_TRUE(model->index(model->rowOf(QStringLiteral("junk.rec")), C::Name)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains(QStringLiteral("not a Kinorell movie")));
}

TEST_F(MoviesWindow, SortsByTheValueAndFiltersOnAnyColumn) {
    open();
    window->table->sortByColumn(MovieLibraryModel::Length, Qt::DescendingOrder);
    EXPECT_EQ(namesShown(), (names({"raid.rec", "old.rec", "hunt.rec", "broken.rec", "junk.rec"})))
        << "by length, not by its text; the unplayable last";
    // The facts' start where there are facts: hunt.rec was recorded before raid.rec, and both
    // before the other files were written.
    window->table->sortByColumn(MovieLibraryModel::Recorded, Qt::AscendingOrder);
    EXPECT_EQ(namesShown().mid(0, 2), (names({"hunt.rec", "raid.rec"})));

    QTest::keyClicks(window->filterBox, QStringLiteral("bob"));
    EXPECT_EQ(namesShown(), names({"hunt.rec"})) << "a character, whatever its case";
    window->filterBox->setText(QStringLiteral("7.60"));
    EXPECT_EQ(namesShown(), names({"raid.rec"}));
    window->filterBox->clear();
    EXPECT_EQ(namesShown().size(), 5);
}

TEST_F(MoviesWindow, FollowsTheFolderAsMoviesComeAndGo) {
    open();
    write(QStringLiteral("new.rec"), serializeMovie(movieOf({{2'000, hex("01 00 FF")}})));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model->rowOf(QStringLiteral("new.rec")) >= 0; }, 10'000));
    EXPECT_EQ(cell(QStringLiteral("new.rec"), MovieLibraryModel::Length), QStringLiteral("0:02"));

    ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("old.rec"))));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model->rowOf(QStringLiteral("old.rec")) < 0; }, 10'000));

    // Saved again with other content, as Kinorell saves (beside, then renamed over): the row
    // shows the new movie, not the remembered one.
    ASSERT_TRUE(writeMovieFile(folder.filePath(QStringLiteral("hunt.rec")),
                               movieOf({{0, "a"}, {90'000, "b"}})));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return cell(QStringLiteral("hunt.rec"), MovieLibraryModel::Length) ==
                   QStringLiteral("1:30");
        },
        10'000));
    EXPECT_EQ(cell(QStringLiteral("hunt.rec"), MovieLibraryModel::Client), QString());
}

TEST_F(MoviesWindow, OpensAgainAtOnceFromWhatItRead) {
    open();
    window.reset();
    open();
    EXPECT_EQ(window->proxy->rowCount(), 5) << "no new look is needed to show them";
    EXPECT_FALSE(window->statusLabel->text().contains(QStringLiteral("Reading")));
}

TEST_F(MoviesWindow, PlayAsksForTheSelectedMovieAndOnlyAPlayableOne) {
    open();
    EXPECT_FALSE(window->playButton->isEnabled()) << "nothing selected";
    window->selectMovie(QStringLiteral("junk.rec"));
    EXPECT_FALSE(window->playButton->isEnabled());
    window->selectMovie(QStringLiteral("old.rec"));
    QTest::mouseClick(window->playButton, Qt::LeftButton);
    EXPECT_EQ(played, names({"old.rec"}));

    // Without a play call, the button stays off.
    actions.play = nullptr;
    open();
    window->selectMovie(QStringLiteral("old.rec"));
    EXPECT_FALSE(window->playButton->isEnabled());
}

TEST_F(MoviesWindow, MarkWorksOnlyWhileRecording) {
    open();
    EXPECT_FALSE(window->markButton->isEnabled());
    recording = true;
    window->setRecording(true);
    ASSERT_TRUE(window->markButton->isEnabled());
    QTest::mouseClick(window->markButton, Qt::LeftButton);
    EXPECT_EQ(markers, 1);
    window->setRecording(false);
    EXPECT_FALSE(window->markButton->isEnabled());
}

TEST_F(MoviesWindow, TimelineShowsServerDataAndMarkersAndSeeksWhileTheMoviePlays) {
    open();
    selectAndWaitForTimeline(QStringLiteral("raid.rec"));
    MovieTimeline* timeline = window->timeline;
    EXPECT_EQ(timeline->length(), 125'000);
    EXPECT_EQ(timeline->markers().size(), 2U);
    qint64 total = 0;
    for (const qint64 bytes : timeline->bytes()) {
        total += bytes;
    }
    EXPECT_EQ(total, 5 + 3 + 4);
    EXPECT_FALSE(timeline->position()) << "not playing";

    // A click does nothing while the movie does not play.
    QTest::mouseClick(timeline, Qt::LeftButton, {}, {timeline->xOf(60'000), 50});
    EXPECT_TRUE(seeks.empty());

    position = {QStringLiteral("raid.rec"), 30'000, 125'000};
    window->setPlayingMovie(QStringLiteral("raid.rec"));
    EXPECT_TRUE(window->positionTimer->isActive());
    EXPECT_EQ(timeline->position(), 30'000);
    position.time = 45'000;
    window->pollPosition();
    EXPECT_EQ(timeline->position(), 45'000);

    const int x = timeline->xOf(100'000);
    QTest::mouseClick(timeline, Qt::LeftButton, {}, {x, 50});
    ASSERT_EQ(seeks.size(), 1U);
    EXPECT_NEAR(seeks.front(), 100'000, 125'000 / timeline->width() + 1);

    // Another movie selected: its timeline shows no position and does not seek.
    selectAndWaitForTimeline(QStringLiteral("old.rec"));
    EXPECT_FALSE(timeline->position());
    QTest::mouseClick(timeline, Qt::LeftButton, {}, {x, 50});
    EXPECT_EQ(seeks.size(), 1U);

    window->setPlayingMovie({});
    EXPECT_FALSE(window->positionTimer->isActive());
}

TEST_F(MoviesWindow, RenamesOnlyToAPlainNewNameInTheFolder) {
    open();
    const int row = model->rowOf(QStringLiteral("old.rec"));
    struct Case {
        const char* name;
        bool works;
    };
    for (const Case c : {Case{"../outside", false}, Case{"sub/dir", false}, Case{"raid", false},
                         Case{".hidden", false}, Case{"", false}}) {
        QString error;
        EXPECT_FALSE(model->rename(row, QString::fromLatin1(c.name), &error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("old.rec"))));
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("raid.rec"))));

    // As typed into the table: ".rec" is added.
    ASSERT_TRUE(model->setData(model->index(row, MovieLibraryModel::Name),
                               QStringLiteral("first hunt"), Qt::EditRole));
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("first hunt.rec"))));
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("old.rec"))));
    EXPECT_EQ(cell(QStringLiteral("first hunt.rec"), MovieLibraryModel::Length),
              QStringLiteral("1:01"));

    QSignalSpy failed(model.get(), &MovieLibraryModel::renameFailed);
    EXPECT_FALSE(model->setData(model->index(row, MovieLibraryModel::Name),
                                QStringLiteral("hunt.rec"), Qt::EditRole));
    EXPECT_EQ(failed.size(), 1);
}

TEST_F(MoviesWindow, DeleteMovesTheMovieToTheTrash) {
#ifndef Q_OS_LINUX
    GTEST_SKIP() << "the trash of this case is the freedesktop one, under XDG_DATA_HOME";
#endif
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    open();
    window->selectMovie(QStringLiteral("hunt.rec"));
    QTest::mouseClick(window->deleteButton, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("hunt.rec"))));
    EXPECT_TRUE(QFile::exists(home.filePath(QStringLiteral("Trash/files/hunt.rec"))));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return model->rowOf(QStringLiteral("hunt.rec")) < 0; }, 10'000));
    qunsetenv("XDG_DATA_HOME");
}

TEST_F(MoviesWindow, VerifySaysWhatTheMovieToolSays) {
    open();
    struct Case {
        const char* name;
        const char* says;
    };
    for (const Case c : {Case{"raid.rec", "raid.rec: sound movie, 3 packets"},
                         Case{"broken.rec", "broken.rec: the movie ends inside a message"},
                         Case{"junk.rec", "junk.rec cannot be played"}}) {
        window->selectMovie(QString::fromLatin1(c.name));
        QSignalSpy done(window.get(), &frmMovies::verified);
        QTest::mouseClick(window->verifyButton, Qt::LeftButton);
        ASSERT_TRUE(done.wait(10'000)) << c.name;
        EXPECT_TRUE(window->statusLabel->text().startsWith(QString::fromLatin1(c.says)))
            << window->statusLabel->text().toStdString();
    }
}

} // namespace
} // namespace kinorell::test
