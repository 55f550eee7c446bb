#include "proxy/relay_timer.h"

#include <QTimer>

namespace kinorell {
namespace {

class EventLoopTimer final : public RelayTimer {
public:
    explicit EventLoopTimer(std::function<void()> timeout) {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(timeout));
    }
    void start(int ms) override { m_timer.start(ms); }
    void stop() override { m_timer.stop(); }
    [[nodiscard]] bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

} // namespace

RelayTimerFactory eventLoopTimers() {
    return [](std::function<void()> timeout) -> std::unique_ptr<RelayTimer> {
        return std::make_unique<EventLoopTimer>(std::move(timeout));
    };
}

} // namespace kinorell
