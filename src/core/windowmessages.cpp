#include "core/windowmessages.h"

#include <QCoreApplication>

#include <chrono>

namespace varno {

namespace {
std::function<std::uint32_t()>& tickSource()
{
    static std::function<std::uint32_t()> source;
    return source;
}
}  // namespace

WindowMessage::WindowMessage(int id, int code) : QEvent(typeFor(id)), id_(id), code_(code) {}

QEvent::Type WindowMessage::typeFor(int id)
{
    // The three identifiers sit just above the toolkit's user base, so they
    // map one to one into Qt's user event range.
    return static_cast<QEvent::Type>(QEvent::User + id);
}

const WindowMessage* WindowMessage::match(const QEvent* e, int id)
{
    if (e == nullptr || e->type() != typeFor(id))
        return nullptr;
    return static_cast<const WindowMessage*>(e);
}

void postMessage(QObject* target, int id, int code)
{
    if (target == nullptr)
        return;
    QCoreApplication::postEvent(target, new WindowMessage(id, code));
}

void sendMessage(QObject* target, int id, int code)
{
    if (target == nullptr)
        return;
    WindowMessage m(id, code);
    QCoreApplication::sendEvent(target, &m);
}

std::uint32_t tickCount()
{
    if (const auto& source = tickSource())
        return source();
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void setTickSource(std::function<std::uint32_t()> source) { tickSource() = std::move(source); }

void waitWithMessages(int ms)
{
    if (ms < 1)
        ms = 1;
    const std::uint32_t deadline = tickCount() + static_cast<std::uint32_t>(ms);
    // Compare through the signed difference so that a deadline beyond the
    // 2^32 wrap still ends the wait.
    do {
        QCoreApplication::processEvents();
    } while (static_cast<std::int32_t>(tickCount() - deadline) <= 0);
}

}  // namespace varno
