#include "platform/key_state.h"

#include <cstdlib>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QByteArray>

namespace kinorell::platform {

namespace {

// Key symbols of the three keys. The keypad's Page Up / Page Down share their keys with 9 and 3,
// and the key map cannot tell whether NumLock made them digits, so they are left out.
constexpr xcb_keysym_t kPrior = 0xff55;
constexpr xcb_keysym_t kNext = 0xff56;
constexpr xcb_keysym_t kPause = 0xff13;

std::vector<xcb_keycode_t> keycodesOf(xcb_key_symbols_t* symbols,
                                      std::initializer_list<xcb_keysym_t> keysyms) {
    std::vector<xcb_keycode_t> result;
    for (xcb_keysym_t keysym : keysyms) {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        for (xcb_keycode_t* code = codes; code && *code != XCB_NO_SYMBOL; ++code) {
            result.push_back(*code);
        }
        std::free(codes);
    }
    return result;
}

/// The keyboard of the X server, read through its key map: a key counts while it is held. The X
/// server keeps no "pressed since the last query", so a tap shorter than one poll can be missed.
class X11KeyState : public KeyState {
public:
    explicit X11KeyState(xcb_connection_t* connection)
        : m_connection(connection) {
        if (xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection)) {
            m_pageUp = keycodesOf(symbols, {kPrior});
            m_pageDown = keycodesOf(symbols, {kNext});
            m_pause = keycodesOf(symbols, {kPause});
            xcb_key_symbols_free(symbols);
        }
    }
    ~X11KeyState() override { xcb_disconnect(m_connection); }
    X11KeyState(const X11KeyState&) = delete;
    X11KeyState& operator=(const X11KeyState&) = delete;

    bool pressed(Key key) override {
        if (xcb_connection_has_error(m_connection) != 0) {
            return false;
        }
        xcb_query_keymap_reply_t* reply =
            xcb_query_keymap_reply(m_connection, xcb_query_keymap(m_connection), nullptr);
        if (!reply) {
            return false;
        }
        bool down = false;
        for (xcb_keycode_t code : codesOf(key)) {
            down = down || (reply->keys[code / 8] & (1u << (code % 8))) != 0;
        }
        std::free(reply);
        return down;
    }

private:
    [[nodiscard]] const std::vector<xcb_keycode_t>& codesOf(Key key) const {
        switch (key) {
        case Key::PageUp:
            return m_pageUp;
        case Key::PageDown:
            return m_pageDown;
        case Key::Pause:
            return m_pause;
        }
        return m_pause;
    }

    xcb_connection_t* m_connection;
    std::vector<xcb_keycode_t> m_pageUp;
    std::vector<xcb_keycode_t> m_pageDown;
    std::vector<xcb_keycode_t> m_pause;
};

} // namespace

std::unique_ptr<KeyState> createSystemKeyState() {
    // Only an X11 session offers a system-wide key map. When Kinorell's own windows are put on
    // another platform (Wayland, offscreen), the keys are left to its window.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (qEnvironmentVariableIsEmpty("DISPLAY") ||
        (!platform.isEmpty() && !platform.startsWith("xcb"))) {
        return nullptr;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::make_unique<X11KeyState>(connection);
}

} // namespace kinorell::platform
