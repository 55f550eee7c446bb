#include "ui/main_window.h"

#include "core/status_text.h"
#include "engine/engine.h"
#include "platform/key_state.h"
#include "ui/about_window.h"
#include "ui/engine_library_actions.h"
#include "ui/focus_key_state.h"
#include "ui/fonts.h"
#include "ui/movie_library_model.h"
#include "ui/movies_window.h"
#include "ui/options_window.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

namespace kinorell {
namespace {

constexpr int kStatusIntervalMs = 500;
constexpr int kSpeedKeysIntervalMs = 50;
constexpr int kSliderMaximum = 20;

template <typename W>
W* place(QWidget* parent, const char* name, QRect geometry) {
    auto* widget = new W(parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

/// A label that grows with its text from its top-left corner, so no caption or status is cut.
QLabel* placeLabel(QWidget* parent, const char* name, const char* text, QRect geometry,
                   const QFont& font) {
    auto* label = place<QLabel>(parent, name, geometry);
    label->setFont(font);
    label->setText(QString::fromLatin1(text));
    label->adjustSize();
    return label;
}

QPushButton* placeButton(QWidget* parent, const char* name, const char* text, QRect geometry,
                         const QFont& font) {
    auto* button = place<QPushButton>(parent, name, geometry);
    button->setFont(font);
    button->setText(QString::fromLatin1(text));
    return button;
}

} // namespace

frmReelstow::frmReelstow(Engine& engine, Prompter& prompter,
                         std::unique_ptr<platform::KeyState> keys,
                         std::function<bool()> startSystemInfo, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_engine(engine)
    , m_prompter(prompter)
    , m_keys(std::move(keys))
    , m_startSystemInfo(std::move(startSystemInfo))
    , m_libraryActions(engineLibraryActions(engine)) {
    if (!m_keys) {
        m_keys = std::make_unique<ui::FocusKeyState>();
    }
    setObjectName(QStringLiteral("frmReelstow"));
    setWindowTitle(QStringLiteral("Kinorell"));

    buildControls();
    connectEngine();

    // The slider's start value reaches the engine through its change event, like every later one.
    Slider1->setValue(1);
    syncControls();

    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(kStatusIntervalMs);
    connect(Timer2, &QTimer::timeout, this, &frmReelstow::refreshStatus);
    Timer2->start();

    Timer3 = new QTimer(this);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(kSpeedKeysIntervalMs);
    connect(Timer3, &QTimer::timeout, this, &frmReelstow::pollSpeedKeys);
    connect(Timer3, &QTimer::timeout, this, &frmReelstow::pollMarkKey);
    Timer3->start();
}

frmReelstow::~frmReelstow() = default;

frmOptions* frmReelstow::optionsWindow() const {
    return m_options;
}
frmAbout* frmReelstow::aboutWindow() const {
    return m_about;
}
frmHelp* frmReelstow::helpWindow() const {
    return m_help;
}
frmMovies* frmReelstow::moviesWindow() const {
    return m_movies;
}

void frmReelstow::buildControls() {
    // Top-level menu items that act when clicked; they open no menus.
    menuBar()->setNativeMenuBar(false);
    mnuOptions = menuBar()->addAction(QStringLiteral("Options"));
    mnuOptions->setObjectName(QStringLiteral("mnuOptions"));
    mnuHelp = menuBar()->addAction(QStringLiteral("Help"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    mnuAbout = menuBar()->addAction(QStringLiteral("About"));
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
    connect(mnuOptions, &QAction::triggered, this, &frmReelstow::showOptions);
    connect(mnuHelp, &QAction::triggered, this, &frmReelstow::showHelp);
    mnuMovies = menuBar()->addAction(QStringLiteral("Movies"));
    mnuMovies->setObjectName(QStringLiteral("mnuMovies"));
    connect(mnuAbout, &QAction::triggered, this, &frmReelstow::showAbout);
    connect(mnuMovies, &QAction::triggered, this, &frmReelstow::showMovies);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("clientArea"));
    client->setFixedSize(241, 263);
    setCentralWidget(client);
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    const QFont buttons = ui::buttonFont();
    const QFont labels = ui::labelFont();
    const QFont small = ui::smallBoldFont();

    Command1 = placeButton(client, "Command1", "Activate", {0, 0, 241, 25}, buttons);
    Command2 = placeButton(client, "Command2", "Record", {0, 24, 129, 25}, buttons);
    Command3 = placeButton(client, "Command3", "Play", {128, 24, 113, 25}, buttons);
    Label1 = placeLabel(client, "Label1", "Save file as:", {8, 56, 73, 17}, labels);
    Text1 = place<QLineEdit>(client, "Text1", {88, 56, 145, 19});

    Frame1 = place<QGroupBox>(client, "Frame1", {8, 80, 233, 177});
    Frame1->setTitle(QStringLiteral("Status"));
    Frame1->setFont(labels);
    Frame1->setStyleSheet(ui::frameStyleSheet(QFontMetrics(labels).height()));
    Label2 = placeLabel(Frame1, "Label2", "Recording:", {8, 16, 59, 14}, labels);
    Label3 = placeLabel(Frame1, "Label3", "Playing:", {8, 32, 42, 14}, labels);
    Label4 = placeLabel(Frame1, "Label4", "Current Time:", {8, 48, 77, 14}, labels);
    Label5 = placeLabel(Frame1, "Label5", "Total Time:", {8, 64, 61, 14}, labels);
    Label7 = placeLabel(Frame1, "Label7", "Memory Injection:", {8, 80, 99, 14}, labels);
    Label8 = placeLabel(Frame1, "Label8", "Speed 0-20:", {8, 96, 63, 14}, labels);

    Slider1 = place<QSlider>(Frame1, "Slider1", {80, 96, 137, 13});
    Slider1->setOrientation(Qt::Horizontal);
    Slider1->setRange(0, kSliderMaximum);
    Slider1->setPageStep(1);
    Slider1->setStyleSheet(QStringLiteral(
        "QSlider { background: #add8e6; }"
        "QSlider::groove:horizontal { height: 3px; background: white; margin: 0 2px; }"
        "QSlider::handle:horizontal { background: white; border: 1px solid #4f7f93;"
        " width: 7px; margin: -5px 0; }"));
    // Page Up and Page Down belong to Timer3, which steps the slider once per poll.
    Slider1->installEventFilter(this);

    Label9 = placeLabel(Frame1, "Label9", "Fast forward to:", {8, 120, 87, 14}, labels);
    Text3 = place<QLineEdit>(Frame1, "Text3", {96, 120, 17, 13});
    Text3->setFont(small);
    Text3->setMaxLength(2);
    Text3->setTextMargins(0, 0, 0, 0);
    Text3->setStyleSheet(QStringLiteral("QLineEdit { padding: 0px; }"));
    Label10 = placeLabel(Frame1, "Label10", "percent.", {120, 120, 46, 14}, labels);
    Command4 = placeButton(Frame1, "Command4", "Go", {176, 120, 49, 14}, labels);

    // The bar is drawn under its outline, and the percentage over both.
    Shape2 = place<QFrame>(Frame1, "Shape2", {9, 153, 1, 16});
    Shape2->setAutoFillBackground(true);
    QPalette bar = Shape2->palette();
    bar.setColor(QPalette::Window, QColor(0x87, 0xb5, 0xe5));
    Shape2->setPalette(bar);
    Shape1 = place<QFrame>(Frame1, "Shape1", {8, 152, 209, 17});
    Shape1->setFrameShape(QFrame::Box);
    Shape1->setLineWidth(1);
    Shape1->setAttribute(Qt::WA_TransparentForMouseEvents);
    Label6 = placeLabel(Frame1, "Label6", "100%", {104, 154, 25, 9}, small);
    Label6->setAlignment(Qt::AlignCenter);
    Label6->raise();

    connect(Command1, &QPushButton::clicked, this, [this] { m_engine.activate(); });
    connect(Command2, &QPushButton::clicked, this, [this] {
        m_engine.toggleRecording();
        syncControls();
    });
    connect(Command3, &QPushButton::clicked, this, [this] {
        m_engine.togglePlayback();
        syncControls();
    });
    connect(Command4, &QPushButton::clicked, this, [this] {
        m_engine.goOrStopSeek();
        syncControls();
    });
    connect(Text1, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_engine.setMovieFileName(text); });
    connect(Text3, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_engine.setSeekTarget(text); });
    connect(Slider1, &QSlider::valueChanged, this, [this](int value) { m_engine.setSpeed(value); });
}

void frmReelstow::connectEngine() {
    connect(&m_engine, &Engine::recordingChanged, this, &frmReelstow::syncControls);
    connect(&m_engine, &Engine::playbackModeChanged, this, &frmReelstow::syncControls);
    connect(&m_engine, &Engine::seekingChanged, this, &frmReelstow::syncControls);
    connect(&m_engine, &Engine::playbackEnded, this, &frmReelstow::syncControls);
    // "!speed", "!pause" and "!play" typed in the game: the slider shows the speed they set (the
    // engine has it already).
    connect(&m_engine, &Engine::speedChanged, this, [this](int sliderValue) {
        const QSignalBlocker quiet(Slider1);
        Slider1->setValue(sliderValue);
    });
    // The save completes the name (".rec") or takes it from the "Save as" question.
    connect(&m_engine, &Engine::movieFileNameChanged, this, &frmReelstow::syncControls);
    connect(&m_engine, &Engine::movieSaved, this, &frmReelstow::syncControls);
}

void frmReelstow::syncControls() {
    const Modes& modes = m_engine.state().modes;
    Command2->setText(modes.recording() ? QStringLiteral("Stop Recording")
                                        : QStringLiteral("Record"));
    Command3->setText(modes.playbackMode() ? QStringLiteral("Stop") : QStringLiteral("Play"));
    const bool seeking = m_engine.isSeeking();
    Command4->setText(seeking ? QStringLiteral("Stop") : QStringLiteral("Go"));
    Text3->setEnabled(!seeking);
    Slider1->setEnabled(!seeking);
    if (Text1->text() != m_engine.movieFileName()) {
        Text1->setText(m_engine.movieFileName());
    }
}

void frmReelstow::setLabelText(QLabel* label, const QString& text) {
    if (label->text() != text) {
        label->setText(text);
        label->adjustSize();
    }
}

void frmReelstow::refreshStatus() {
    // The read of the client's memory also re-attaches a client that has gone or come.
    const bool redirected = m_engine.refreshRedirection();
    showStatus(m_engine.statusTexts(redirected));
    // The modes can also change from the relay's side (a movie that ends); the captions catch up
    // on every tick even if a signal was missed.
    syncControls();
}

void frmReelstow::showStatus(const StatusTexts& texts) {
    setLabelText(Label2, texts.recording);
    setLabelText(Label3, texts.playing);
    setLabelText(Label4, texts.currentTime);
    setLabelText(Label5, texts.totalTime);
    setLabelText(Label7, texts.memoryInjection);
    setLabelText(Label8, texts.speed);

    Shape2->resize(static_cast<int>(Shape1->width() * texts.progress), Shape2->height());
    setLabelText(Label6, texts.percent);
    Label6->move(Shape1->x() + (Shape1->width() - Label6->width()) / 2,
                 Shape1->y() + (Shape1->height() - Label6->height()) / 2);
}

void frmReelstow::pollSpeedKeys() {
    if (m_keys->pressed(platform::KeyState::Key::PageUp)) {
        if (Slider1->value() == kSliderMaximum) {
            return;
        }
        Slider1->setValue(Slider1->value() + 1);
    }
    if (m_keys->pressed(platform::KeyState::Key::PageDown) && Slider1->value() != 0) {
        Slider1->setValue(Slider1->value() - 1);
    }
}

void frmReelstow::pollMarkKey() {
    // A held key counts once: the marker goes where it was pressed.
    const bool down = m_keys->pressed(platform::KeyState::Key::Pause);
    if (down && !m_markKeyDown && m_libraryActions.addMarker) {
        m_libraryActions.addMarker();
    }
    m_markKeyDown = down;
}

void frmReelstow::closeEvent(QCloseEvent* event) {
    Timer2->stop();
    Timer3->stop();
    m_engine.shutDown();
    event->accept();
}

bool frmReelstow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Slider1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

template <typename Window, typename Make>
static void showOnce(QPointer<Window>& window, Make make) {
    if (!window) {
        window = make();
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void frmReelstow::showOptions() {
    showOnce(m_options, [this] { return new frmOptions(m_engine, this); });
}

void frmReelstow::showHelp() {
    showOnce(m_help, [this] { return new frmHelp(this); });
}

void frmReelstow::showAbout() {
    showOnce(m_about, [this] {
        return new frmAbout(m_prompter, m_startSystemInfo, m_engine.config().movieFolder, this);
    });
}

void frmReelstow::showMovies() {
    if (m_library == nullptr) {
        m_library = new MovieLibraryModel(m_engine.config().movieFolder, this);
    }
    showOnce(m_movies, [this] {
        auto* window = new frmMovies(*m_library, m_libraryActions, this);
        followEngine(m_engine, *window);
        return window;
    });
}

} // namespace kinorell
