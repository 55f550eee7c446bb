#include "core/data_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kinorell {
namespace {

class DataFolder : public ::testing::Test {
protected:
    QString path(const char* name) const {
        return QDir(m_temp.path()).filePath(QString::fromLatin1(name));
    }

    void SetUp() override {
        ASSERT_TRUE(m_temp.isValid());
        ASSERT_TRUE(QDir().mkpath(path("program")));
        QFile file(path("a-file"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QTemporaryDir m_temp;
};

TEST_F(DataFolder, TheProgramsFolderWhenItCanBeWritten) {
    EXPECT_EQ(chooseDataFolder({}, path("program"), path("user/data")), path("program"));
    EXPECT_FALSE(QFileInfo::exists(path("user"))) << "the user's folder is left alone";
}

TEST_F(DataFolder, TheUsersFolderCreatedWhenTheProgramsFolderCannotBeUsed) {
    // Permissions do not stop root, so the program's folder is made unusable by its shape.
    for (const char* program : {"a-file", "missing"}) {
        const QString user = path("user/.local/share/Kinorell");
        EXPECT_EQ(chooseDataFolder({}, path(program), user), user) << program;
        EXPECT_TRUE(QFileInfo(user).isDir()) << program;
    }
}

TEST_F(DataFolder, TheFolderAskedForWinsAndIsMadeAbsoluteAndCreated) {
    const QString asked = path("movies/2026");
    EXPECT_EQ(chooseDataFolder(asked, path("program"), path("user")), asked);
    EXPECT_TRUE(QFileInfo(asked).isDir());
    EXPECT_FALSE(QFileInfo::exists(path("user")));

    const QString relative = QDir::current().relativeFilePath(path("relative"));
    EXPECT_EQ(chooseDataFolder(relative + QStringLiteral("/"), path("program"), path("user")),
              path("relative"));
}

} // namespace
} // namespace kinorell
