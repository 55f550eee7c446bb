#include "ui/about_window.h"

#include "core/prompter.h"
#include "core/version.h"
#include "ui/app_icon.h"
#include "ui/fonts.h"

#include <QDir>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

namespace kinorell {
namespace {

constexpr Qt::WindowFlags kFixedDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

QLabel* wrappedLabel(QWidget* parent, const char* name, const QString& text, QRect geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(geometry);
    return label;
}

} // namespace

frmAbout::frmAbout(Prompter& prompter, std::function<bool()> startSystemInfo,
                   const QString& dataFolder, QWidget* parent)
    : QWidget(parent, kFixedDialogFlags)
    , m_prompter(prompter)
    , m_startSystemInfo(std::move(startSystemInfo)) {
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(420, 340);
    setFont(ui::dialogFont());

    const QString title = QStringLiteral("Kinorell");
    setWindowTitle(QStringLiteral("About ") + title);

    picIcon = new QLabel(this);
    picIcon->setObjectName(QStringLiteral("picIcon"));
    picIcon->setGeometry(16, 16, 48, 48);
    picIcon->setPixmap(ui::appIcon().pixmap(48, 48));

    lblTitle = new QLabel(title, this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setFont(ui::captionFont());
    lblTitle->setGeometry(80, 16, 320, 24);

    lblVersion = new QLabel(
        QStringLiteral("Version %1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionPatch),
        this);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setGeometry(80, 44, 320, 18);

    lblDescription = wrappedLabel(
        this, "lblDescription",
        QStringLiteral(
            "Kinorell is an application developed for recording movies in tibia.\n"
            "The files created by Kinorell are small and can be uploaded to the internet "
            "easily. Kinorell was written by Tomas Verhagen.\n"
            "tomas.verhagen@example.org"),
        QRect(80, 72, 324, 84));

    lblDisclaimer = wrappedLabel(
        this, "lblDisclaimer",
        QStringLiteral(
            "Warning: Kinorell is freeware and is freely distributed as is. It is not "
            "made, distributed or supported by Brightfell Interactive.\n\n"
            "Tibia\u00ae - Graphical Multi-User-Dungeon\n\n"
            "Tibia is a trademark of Brightfell Interactive GmbH, owned by Marten Brandt "
            "and Ilse Kamphuis."),
        QRect(16, 164, 300, 120));
    // Fine print: a quieter grey than the description, still easy to read.
    QPalette quiet = lblDisclaimer->palette();
    quiet.setColor(QPalette::WindowText, QColor(0x50, 0x50, 0x50));
    lblDisclaimer->setPalette(quiet);

    cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setGeometry(328, 220, 80, 25);
    cmdOK->setDefault(true);

    cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    cmdSysInfo->setGeometry(328, 256, 80, 25);

    // Where this run keeps its movies and its log, selectable so that it can be copied.
    lblDataFolder = wrappedLabel(this, "lblDataFolder",
                                 QStringLiteral("Movies and Kinorell.log are kept in: %1")
                                     .arg(QDir::toNativeSeparators(dataFolder)),
                                 QRect(16, 292, 392, 40));
    lblDataFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblDataFolder->setToolTip(QDir::toNativeSeparators(dataFolder));

    connect(cmdOK, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdSysInfo, &QPushButton::clicked, this, &frmAbout::StartSysInfo);
}

void frmAbout::StartSysInfo() {
    if (!m_startSystemInfo || !m_startSystemInfo()) {
        m_prompter.message(QStringLiteral("Kinorell"),
                           QStringLiteral("System Information Is Unavailable At This Time"),
                           Prompter::Icon::None);
    }
}

frmHelp::frmHelp(QWidget* parent)
    : QWidget(parent, kFixedDialogFlags) {
    setObjectName(QStringLiteral("frmHelp"));
    setWindowTitle(QStringLiteral("Help"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(440, 560);
    setFont(ui::dialogFont());

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 8, 440, 48);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(ui::appIcon().pixmap(48, 48));

    lblTitle = new QLabel(QStringLiteral("Getting started with Kinorell"), this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setFont(ui::captionFont());
    lblTitle->setAlignment(Qt::AlignCenter);
    lblTitle->setGeometry(0, 64, 440, 24);

    lblInstructions = wrappedLabel(
        this, "lblInstructions",
        QStringLiteral(
            "When you have started Kinorell and Tibia press the activate button.\n"
            "To start recording a movie press Record, and login to Tibia. Every movement and "
            "action you do will now be recorded.\n"
            "When you press the Stop recording button the file will be saved, before you press "
            "the button make sure you have typed a filename in the \"Save file as:\" field.\n"
            "To play a movie, start Tibia and Kinorell, press activate then press play. Login to "
            "Tibia without account number and password, at the character list you can now choose "
            "what movie to play. Select the desired movie and press Ok.\n"
            "You can check the movie status at the Kinorell main window.\n"
            "Ofcourse you can play a movie right after you have recorded it, but you must logout "
            "before you can select a movie.\n"
            "If you press play when you are logged in to Tibia, you may get kicked."),
        QRect(16, 96, 408, 176));

    lblAdvice = wrappedLabel(
        this, "lblAdvice",
        QStringLiteral("If you find a bug, or something that isn't working properly please press "
                       "Options and check the Debug option. That will created a file called "
                       "Kinorell.log. That file will help me fix the bugs much easier. Just send "
                       "the file to me and I'll try to fix the bug."),
        QRect(16, 280, 408, 64));

    lblCommands =
        wrappedLabel(this, "lblCommands",
                     QStringLiteral("While a movie plays you can control it from the game: say\n"
                                    "!speed N to set the speed from 0 to 20,\n"
                                    "!pause to pause it and !play to go on at the speed you had,\n"
                                    "!step while paused to send exactly one more packet,\n"
                                    "!goto N to jump to N percent of the movie, forward or back,\n"
                                    "!goto 12:30 to jump to a time of the movie,\n"
                                    "!next and !prev to jump to the next or the previous marker,\n"
                                    "!marks to list the markers with their times,\n"
                                    "!info to see the movie's name, time and speed."),
                     QRect(16, 352, 408, 136));

    lblLibrary = wrappedLabel(
        this, "lblLibrary",
        QStringLiteral("Movies in the menu bar opens the library: every movie of the folder with "
                       "its length, client, server and character, and a timeline of the selected "
                       "one. While you record, Mark there or the Pause key (even while Tibia has "
                       "the focus) marks the moment."),
        QRect(16, 492, 408, 60));
}

} // namespace kinorell
