#include "core/settings_store.h"

#include "platform/plain_file.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

namespace kinorell {

namespace {

const QString kSelected = QStringLiteral("LoginServer/Selected");
const QString kOtherHost = QStringLiteral("LoginServer/OtherHost");
const QString kOtherPort = QStringLiteral("LoginServer/OtherPort");
const QString kDebugMode = QStringLiteral("Recording/DebugMode");
const QString kBlockVip = QStringLiteral("Recording/BlockVipList");
const QString kNamesGroup = QStringLiteral("ScrambleNames");

// Far more than any settings take.
constexpr std::int64_t kMaxFileSize = std::int64_t{1024} * 1024;

/// QSettings reads and writes the INI text, but only on a copy in a folder of Kinorell's own: it
/// would open the settings file itself in ways that wait on a FIFO or write through a link.
class IniCopy {
public:
    [[nodiscard]] bool isValid() const { return m_folder.isValid(); }
    [[nodiscard]] QString path() const { return m_folder.filePath(QStringLiteral("Kinorell.ini")); }

    bool put(const QByteArray& text) const {
        QFile file(path());
        return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.flush();
    }
    [[nodiscard]] QByteArray take() const {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_folder;
};

/// A host name as the Options window or a client gives one: printable ASCII.
bool isHostText(const QString& host) {
    return host.size() <= 255 && std::all_of(host.begin(), host.end(), [](QChar c) {
               return c.unicode() >= 0x20 && c.unicode() < 0x7F;
           });
}

/// Reads the settings the file holds; nothing when a value is there but not a valid one.
class Reader {
public:
    explicit Reader(QSettings& file)
        : m_file(file) {}

    std::optional<int> number(const QString& key, int fallback, int low, int high) {
        if (!m_file.contains(key)) {
            return fallback;
        }
        bool ok = false;
        const int value = m_file.value(key).toString().toInt(&ok);
        if (!ok || value < low || value > high) {
            fail(key);
            return std::nullopt;
        }
        return value;
    }

    std::optional<bool> flag(const QString& key) {
        if (!m_file.contains(key)) {
            return false;
        }
        const QString text = m_file.value(key).toString();
        if (text == QLatin1String("true") || text == QLatin1String("false")) {
            return text == QLatin1String("true");
        }
        fail(key);
        return std::nullopt;
    }

    std::optional<QString> text(const QString& key) {
        const QVariant value = m_file.value(key);
        if (!value.isValid()) {
            return QString();
        }
        if (value.typeId() != QMetaType::QString) {
            fail(key);
            return std::nullopt;
        }
        return value.toString();
    }

    /// The names of the group, keyed 1, 2, ... n without gaps, in order.
    std::optional<ScrambleNameList> names() {
        m_file.beginGroup(kNamesGroup);
        const QStringList keys = m_file.childKeys();
        ScrambleNameList names(1);
        names.reserve(static_cast<std::size_t>(keys.size()) + 1);
        bool ok = m_file.childGroups().isEmpty();
        for (qsizetype i = 1; ok && i <= keys.size(); ++i) {
            const QVariant value = m_file.value(QString::number(i));
            ok = value.typeId() == QMetaType::QString;
            names.push_back(value.toString().toLatin1());
        }
        m_file.endGroup();
        if (!ok) {
            fail(kNamesGroup);
            return std::nullopt;
        }
        return names;
    }

    [[nodiscard]] const QString& badKey() const { return m_badKey; }

private:
    void fail(const QString& key) {
        if (m_badKey.isEmpty()) {
            m_badKey = key;
        }
    }

    QSettings& m_file;
    QString m_badKey;
};

/// Puts `settings` into the INI file `file` and writes it.
bool writeIni(const Settings& settings, QSettings& file) {
    file.clear();
    file.setValue(kSelected, static_cast<int>(settings.SelectedLoginServer));
    file.setValue(kOtherHost, QString::fromLatin1(settings.OtherLoginServerHost));
    file.setValue(kOtherPort, static_cast<int>(settings.OtherLoginServerPort));
    file.setValue(kDebugMode, settings.DebugMode);
    file.setValue(kBlockVip, settings.BlockVipOption);
    file.beginGroup(kNamesGroup);
    for (std::size_t i = 1; i < settings.ScrambleNames.size(); ++i) {
        file.setValue(QString::number(i), QString::fromLatin1(settings.ScrambleNames[i]));
    }
    file.endGroup();
    file.sync();
    return file.status() == QSettings::NoError;
}

} // namespace

SettingsStore::SettingsStore(QString filePath)
    : m_filePath(std::move(filePath)) {}

QString SettingsStore::defaultFilePath() {
    // The folder where QSettings keeps the user's INI files, shown by a name of Kinorell's that is
    // never used: QSettings opens its file as soon as it is made, and the settings file itself
    // may be a FIFO that would hold the start up.
    const QSettings probe(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kinorell"),
                          QStringLiteral("Kinorell folder"));
    return QFileInfo(probe.fileName()).dir().filePath(QStringLiteral("Kinorell.ini"));
}

SettingsStore::Loaded SettingsStore::load() const {
    Loaded loaded;
    if (m_filePath.isEmpty()) {
        return loaded;
    }
    auto problem = [&](const QString& why) {
        loaded.settings = Settings{};
        loaded.problem =
            QStringLiteral("The settings in %1 %2; the defaults are used.").arg(m_filePath, why);
        return loaded;
    };
    QByteArray text;
    const platform::FileOutcome opened = platform::readPlainFile(m_filePath, kMaxFileSize, &text);
    if (opened.kind == platform::FileOutcome::Kind::Missing) {
        return loaded; // the first start: the defaults
    }
    if (!opened.done()) {
        return problem(QStringLiteral("cannot be read (%1)").arg(opened.error));
    }
    const IniCopy copy;
    if (!copy.isValid() || !copy.put(text)) {
        return problem(QStringLiteral("cannot be read"));
    }
    QSettings file(copy.path(), QSettings::IniFormat);
    if (file.status() != QSettings::NoError) {
        return problem(QStringLiteral("cannot be read"));
    }

    const QStringList keys = file.allKeys();
    const bool holdsSettings = std::any_of(keys.begin(), keys.end(), [](const QString& key) {
        return key == kSelected || key == kOtherHost || key == kOtherPort || key == kDebugMode ||
               key == kBlockVip || key.startsWith(kNamesGroup + QLatin1Char('/'));
    });
    if (!holdsSettings && !text.isEmpty()) {
        return problem(QStringLiteral("are damaged: the file holds no settings"));
    }

    Reader read(file);
    Settings& s = loaded.settings;
    const auto selected = read.number(kSelected, 0, 0, kOtherServerIndex);
    const auto host = read.text(kOtherHost);
    const auto port = read.number(kOtherPort, kGamePort, 1, 65535);
    const auto debug = read.flag(kDebugMode);
    const auto blockVip = read.flag(kBlockVip);
    auto names = read.names();
    if (!read.badKey().isEmpty()) {
        return problem(QStringLiteral("are damaged at \"%1\"").arg(read.badKey()));
    }
    if (!isHostText(*host) || (*selected == kOtherServerIndex && host->isEmpty())) {
        return problem(QStringLiteral("are damaged at \"%1\"").arg(kOtherHost));
    }
    s.SelectedLoginServer = static_cast<std::int16_t>(*selected);
    s.OtherLoginServerHost = host->toLatin1();
    s.OtherLoginServerPort = static_cast<std::uint16_t>(*port);
    s.DebugMode = *debug;
    s.BlockVipOption = *blockVip;
    s.ScrambleNames = std::move(*names);
    return loaded;
}

bool SettingsStore::save(const Settings& settings, QString* why) const {
    if (m_filePath.isEmpty()) {
        return true;
    }
    const auto fail = [why](const QString& reason) {
        if (why != nullptr) {
            *why = reason;
        }
    };
    const IniCopy copy;
    if (!copy.isValid()) {
        fail(QStringLiteral("no temporary folder"));
        return false;
    }
    {
        QSettings file(copy.path(), QSettings::IniFormat);
        if (!writeIni(settings, file)) {
            fail(QStringLiteral("the settings text could not be made"));
            return false;
        }
    }
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    const platform::FileOutcome written = platform::replacePlainFile(m_filePath, copy.take());
    fail(written.error);
    return written.done();
}

} // namespace kinorell
