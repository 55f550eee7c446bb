#include "ui/options_window.h"

#include "core/state.h"
#include "engine/engine.h"
#include "ui/app_icon.h"
#include "ui/fonts.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace kinorell {

namespace {

template <typename W>
W* place(QWidget* parent, const char* name, int left, int top, int width, int height) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel* placeLabel(QWidget* parent, const char* name, const char* text, int left, int top,
                   int width, int height) {
    auto* label = place<QLabel>(parent, name, left, top, width, height);
    label->setText(QString::fromLatin1(text));
    return label;
}

QPushButton* placeButton(QWidget* parent, const char* name, const char* text, int left, int top,
                         int width, int height) {
    auto* button = place<QPushButton>(parent, name, left, top, width, height);
    button->setText(QString::fromLatin1(text));
    return button;
}

/// How much lower than in the original layout everything under the login server sits: room for the
/// sixth choice and the other server's host and port.
constexpr int kServerRows = 44;

} // namespace

frmOptions::frmOptions(Engine& engine, QWidget* parent)
    : QWidget(parent,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , m_engine(engine) {
    setObjectName(QStringLiteral("frmOptions"));
    setWindowTitle(QStringLiteral("Options"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(368, 295 + kServerRows);

    auto* frame = place<QGroupBox>(this, "Frame1", 0, 0, 368, 295 + kServerRows);
    frame->setTitle(QStringLiteral("Recording options"));
    frame->setFont(ui::captionFont());
    frame->setStyleSheet(ui::frameStyleSheet(QFontMetrics(ui::captionFont()).height()));

    // The controls take the ordinary dialog font, not the frame's large caption font.
    const QFont font = ui::dialogFont();
    placeLabel(frame, "Label1", "Login server options:", 16, 32, 137, 17);
    List1 = place<QListWidget>(frame, "List1", 16, 56, 113, 90);
    List1->setSelectionMode(QAbstractItemView::SingleSelection);
    for (const QByteArray& server : m_engine.settings().LoginServers) {
        List1->addItem(QString::fromLatin1(server));
    }
    List1->addItem(QStringLiteral("Other server:"));
    txtServerHost = place<QLineEdit>(frame, "txtServerHost", 16, 152, 169, 21);
    // Printable ASCII without blanks, as a host name or an address is written.
    txtServerHost->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[!-~]{0,255}")), txtServerHost));
    lblServerPort = placeLabel(frame, "lblServerPort", "Port:", 192, 154, 33, 17);
    txtServerPort = place<QLineEdit>(frame, "txtServerPort", 224, 152, 57, 21);
    txtServerPort->setValidator(new QIntValidator(1, 65535, txtServerPort));
    chkDebugMode = place<QCheckBox>(frame, "chkDebugMode", 136, 56, 97, 17);
    chkDebugMode->setText(QStringLiteral("Debug mode"));
    Check1 = place<QCheckBox>(frame, "Check1", 136, 72, 97, 17);
    Check1->setText(QStringLiteral("Block VIP list"));

    auto* advanced = place<QGroupBox>(frame, "Frame2", 136, 96, 193, 49);
    advanced->setTitle(QStringLiteral("Advanced"));
    // Kept for the layout users know; it has no action.
    Command5 = placeButton(advanced, "Command5", "Memory/Protocol setup", 8, 16, 177, 25);

    placeLabel(frame, "Label2", "Scramble names:", 16, 136 + kServerRows, 113, 17);
    List2 = place<QListWidget>(frame, "List2", 16, 160 + kServerRows, 169, 74);
    placeLabel(frame, "Label3", "Name:", 192, 168 + kServerRows, 33, 17);
    Text1 = place<QLineEdit>(frame, "Text1", 224, 168 + kServerRows, 97, 19);
    Command3 = placeButton(frame, "Command3", "Add name", 192, 200 + kServerRows, 73, 25);
    Command4 = placeButton(frame, "Command4", "Clear names", 264, 200 + kServerRows, 73, 25);
    Command1 = placeButton(frame, "Command1", "Ok", 168, 248 + kServerRows, 81, 25);
    Command2 = placeButton(frame, "Command2", "Cancel", 256, 248 + kServerRows, 81, 25);

    auto* image = place<QLabel>(frame, "Image1", 304, 16, 34, 34);
    image->setAlignment(Qt::AlignCenter);
    image->setPixmap(ui::appIcon().pixmap(32, 32));

    for (QWidget* child : frame->findChildren<QWidget*>()) {
        child->setFont(font);
    }

    connect(Command1, &QPushButton::clicked, this, &frmOptions::apply);
    connect(Command2, &QPushButton::clicked, this, &QWidget::close);
    connect(Command3, &QPushButton::clicked, this, &frmOptions::addName);
    connect(Command4, &QPushButton::clicked, this, &frmOptions::clearNames);
    // Typing a server means choosing it.
    for (QLineEdit* box : {txtServerHost, txtServerPort}) {
        connect(box, &QLineEdit::textEdited, this,
                [this] { List1->setCurrentRow(kOtherServerIndex); });
    }

    // A server that Activate takes while the window is open shows here, so Ok keeps it.
    connect(&m_engine, &Engine::loginServerChanged, this, &frmOptions::showLoginServer);
    fillFromSettings();
}

void frmOptions::fillFromSettings() {
    const Settings settings = m_engine.settings();
    chkDebugMode->setChecked(settings.DebugMode);
    Check1->setChecked(settings.BlockVipOption);
    showLoginServer();
    List2->clear();
    for (std::size_t i = 1; i < settings.ScrambleNames.size(); ++i) {
        List2->addItem(QString::fromLatin1(settings.ScrambleNames[i]));
    }
}

void frmOptions::showLoginServer() {
    const Settings& settings = m_engine.settings();
    List1->setCurrentRow(settings.SelectedLoginServer);
    txtServerHost->setText(QString::fromLatin1(settings.OtherLoginServerHost));
    txtServerPort->setText(QString::number(settings.OtherLoginServerPort));
}

void frmOptions::apply() {
    Settings settings = m_engine.settings();
    const QByteArray host = txtServerHost->text().toLatin1();
    bool portOk = false;
    const int port = txtServerPort->text().toInt(&portOk);
    if (portOk && port >= 1 && port <= 65535) {
        settings.OtherLoginServerPort = static_cast<std::uint16_t>(port);
    }
    settings.OtherLoginServerHost = host;
    // A list box can lose its selection (Ctrl+click), and the other server needs a host; the relay
    // must always have a server to use, so the previous choice stays then.
    const int row = List1->currentRow();
    if (row >= 0 && row < kOtherServerIndex) {
        settings.SelectedLoginServer = static_cast<std::int16_t>(row);
    } else if (row == kOtherServerIndex && !host.isEmpty()) {
        settings.SelectedLoginServer = kOtherServerIndex;
    }
    if (settings.SelectedLoginServer == kOtherServerIndex && host.isEmpty()) {
        settings.OtherLoginServerHost = m_engine.settings().OtherLoginServerHost;
    }
    settings.DebugMode = chkDebugMode->isChecked();
    settings.BlockVipOption = Check1->isChecked();
    m_engine.applySettings(settings);
    close();
}

void frmOptions::addName() {
    // Stored exactly as typed, as single-byte text like everything on the wire.
    const QString name = Text1->text();
    m_engine.addScrambleName(name.toLatin1());
    List2->addItem(name);
    Text1->clear();
}

void frmOptions::clearNames() {
    List2->clear();
    m_engine.clearScrambleNames();
}

} // namespace kinorell
