#include "app/toolkit/StartWatch.h"

#include <QObject>
#include <QTimer>

namespace tapirel {

void WatchStart(QObject* owner, std::unique_ptr<StartedProgram> program,
                std::function<void(const StartFailure& failure)> onFailure) {
    if (!program) return;
    auto* timer = new QTimer(owner);
    timer->setInterval(kStartWatchIntervalMs);
    // Shared: a Qt slot must be copyable, the program object is not.
    std::shared_ptr<StartedProgram> watched = std::move(program);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, watched, onFailure = std::move(onFailure)] {
        const StartCheck check = watched->Check();
        if (check.state == StartState::Watching) return;
        // Stopped before telling: the message box runs an event loop of its
        // own, in which this timer must not fire again.
        timer->stop();
        timer->deleteLater();
        if (check.state == StartState::FailedEarly && onFailure) onFailure(check.failure);
    });
    timer->start();
}

}  // namespace tapirel
