/*
 * Lets long work keep the window alive. DoEvents runs the pending events once. WaitFor blocks in a
 * nested event loop that a single-shot timer or a readable descriptor ends.
 */
#include "app/QtEventPump.h"

#include <poll.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>
#include <vector>

namespace vellumar {

namespace {

bool AnyReady(std::span<const int> fds) {
    std::vector<pollfd> polls;
    for (const int fd : fds) {
        polls.push_back(pollfd{fd, POLLIN, 0});
    }
    // A zero timeout only checks. An empty list counts as not ready, so the wait then runs on the
    // timer alone.
    return !polls.empty() && ::poll(polls.data(), polls.size(), 0) > 0;
}

}  // namespace

void QtEventPump::DoEvents() {
    QCoreApplication::processEvents();
}

void QtEventPump::WaitFor(std::chrono::milliseconds timeout, std::span<const int> wakeFds) {
    // When data is already waiting, one pass over the pending events takes the place of the wait.
    if (AnyReady(wakeFds)) {
        QCoreApplication::processEvents();
        return;
    }
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The notifiers are destroyed when the function returns, so none outlives the loop it quits.
    std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
    for (const int fd : wakeFds) {
        auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &loop, &QEventLoop::quit);
        notifiers.push_back(std::move(notifier));
    }
    timer.start(timeout);
    loop.exec();
}

}  // namespace vellumar
