// A recording relayed through the engine lands in the data folder chosen at start: the user's
// folder when the program's own cannot be used, as for an installed Kinorell.

#include "core/data_folder.h"
#include "e2e_fixture.h"
#include "movie/movie_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace kinorell::test {
namespace {

class DataFolderRecording : public EndToEnd {
protected:
    /// Servers up, and an activated engine whose movies and log go to `dataFolder`.
    void startIn(const QString& dataFolder) {
        ASSERT_TRUE(game.listen()) << game.errorString().toStdString();
        QList<sim::SimCharacter> characters = login.characters();
        for (sim::SimCharacter& character : characters) {
            character.port = game.port();
        }
        login.setCharacters(characters);
        ASSERT_TRUE(login.listen()) << login.errorString().toStdString();
        locator.client = testing::FakeClient::ofBuild(4);
        state.settings.LoginServers[0] = "127.0.0.1";
        EngineConfig config;
        config.movieFolder = dataFolder;
        config.listenPort = 0;
        config.loginServerPorts[0] = login.port();
        engine = std::make_unique<Engine>(state, config, prompter, locator);
        engine->setMovieFileName(QStringLiteral("game"));
        engine->activate();
        ASSERT_TRUE(engine->isListening());
        client.setClientVersion(4);
    }

    QString path(const char* name) const {
        return QDir(folder.path()).filePath(QString::fromLatin1(name));
    }
};

TEST_F(DataFolderRecording, AnInstalledKinorellSavesItsRecordingInTheUsersFolder) {
    // The program's folder is unusable (root writes anywhere, so it is a file here).
    const QString programFolder = path("usr-bin");
    {
        QFile file(programFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString userFolder = path("home/.local/share/Kinorell");
    const QString dataFolder = chooseDataFolder({}, programFolder, userFolder);
    ASSERT_EQ(dataFolder, userFolder);

    ASSERT_NO_FATAL_FAILURE(startIn(dataFolder));
    engine->toggleRecording();
    playWholeGame();
    const QString saved = stopRecordingAndWaitForSave();

    EXPECT_EQ(saved, QDir(userFolder).filePath(QStringLiteral("game.rec")));
    Movie movie;
    QString error;
    ASSERT_TRUE(readMovieFile(saved, movie, &error)) << error.toStdString();
    EXPECT_EQ(qsizetype(movie.packetCount()), client.receivedMessages().size());
    EXPECT_GT(QFileInfo(QDir(userFolder).filePath(QStringLiteral("Kinorell.log"))).size(), 0)
        << "the engine's log lines go to the same folder";
}

} // namespace
} // namespace kinorell::test
