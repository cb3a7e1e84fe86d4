#include "core/mqttfeed.h"

#include "core/spectrumexport.h"
#include "core/spectrumrecorder.h"

#include <mosquitto.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace varno {

// ------------------------------------------------------------ the address --

QString MqttAddress::text() const
{
    const QString h = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return h + QLatin1Char(':') + QString::number(port);
}

std::optional<MqttAddress> parseMqttAddress(const QString& text, QString* error)
{
    const auto fail = [error, &text](const QString& why) -> std::optional<MqttAddress> {
        if (error != nullptr)
            *error = QStringLiteral("\"%1\" is not a broker address (HOST or HOST:PORT): %2").arg(text, why);
        return std::nullopt;
    };
    MqttAddress address;
    QString portText;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return fail(QStringLiteral("no ] after the IPv6 address"));
        address.host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
            return fail(QStringLiteral("something other than :PORT after the ]"));
        portText = rest.mid(1);
        if (rest == QStringLiteral(":"))
            return fail(QStringLiteral("no port after the colon"));
    } else if (text.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        address.host = text.left(colon);
        portText = text.mid(colon + 1);
        if (portText.isEmpty())
            return fail(QStringLiteral("no port after the colon"));
    } else if (text.contains(QLatin1Char(':'))) {
        return fail(QStringLiteral("an IPv6 address goes in brackets, [::1]:1883"));
    } else {
        address.host = text;
    }
    if (address.host.isEmpty())
        return fail(QStringLiteral("no host"));
    if (address.host.contains(QLatin1Char('/')) || address.host.contains(QLatin1Char(' ')))
        return fail(QStringLiteral("a host name holds no / or blank"));
    if (!portText.isEmpty()) {
        bool ok = false;
        const int port = portText.toInt(&ok);
        const bool digits = std::all_of(portText.begin(), portText.end(), [](QChar c) { return c.isDigit(); });
        if (!ok || !digits || port < 1 || port > 65535)
            return fail(QStringLiteral("the port is a number from 1 to 65535"));
        address.port = port;
    }
    return address;
}

bool isPublishTopic(const QString& topic)
{
    const QByteArray bytes = topic.toUtf8();
    return !bytes.isEmpty() && bytes.size() <= 65535 && !bytes.contains('+') && !bytes.contains('#')
           && !bytes.contains('\0');
}

// ------------------------------------------------------------ the message --

namespace {

void appendJsonString(std::string& out, const QString& text)
{
    out += '"';
    for (const char c : text.toStdString()) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            static constexpr char hex[] = "0123456789abcdef";
            out += "\\u00";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

void appendJsonNumbers(std::string& out, std::span<const double> values, int decimals)
{
    out += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += ',';
        const std::size_t before = out.size();
        appendDecimal(out, values[i], decimals);
        if (out.size() == before)
            out += "null";
    }
    out += ']';
}

}  // namespace

QByteArray spectrumMessageJson(const SpectrumMessage& m)
{
    std::string out;
    out.reserve(64 + 20 * (m.nm.size() + m.values.size()));
    out += "{\"time\":";
    appendJsonString(out, m.time);
    out += ",\"camera\":";
    appendJsonString(out, m.camera);
    out += ",\"quantity\":";
    appendJsonString(out, m.quantity);
    out += ",\"nm\":";
    appendJsonNumbers(out, m.nm, 2);
    out += ",\"values\":";
    appendJsonNumbers(out, m.values, m.decimals);
    if (!m.bands.empty()) {
        out += ",\"bands\":{";
        for (std::size_t i = 0; i < m.bands.size(); ++i) {
            if (i > 0)
                out += ',';
            appendJsonString(out, m.bands[i].first);
            out += ':';
            const std::size_t before = out.size();
            appendDecimal(out, m.bands[i].second, m.decimals);
            if (out.size() == before)
                out += "null";
        }
        out += '}';
    }
    out += '}';
    return QByteArray::fromStdString(out);
}

// --------------------------------------------------------------- the feed --

namespace {

void initialiseLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// The text of a libmosquitto result, the system's own for a system error.
QString resultText(int rc, int errorNumber)
{
    if (rc == MOSQ_ERR_ERRNO && errorNumber != 0)
        return systemErrorText(errorNumber);
    QString text = QString::fromUtf8(mosquitto_strerror(rc));
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

}  // namespace

// Everything the feed's thread and the callers share, and the thread's own
// state. The queue, the status and the requests are under `mutex`; the
// libmosquitto handle and the fields below "thread's own" are touched by
// the feed's thread alone (its callbacks run inside its calls).
struct MqttFeed::Worker {
    MqttAddress address;
    QByteArray topic;
    std::function<void()> stateChanged;

    mutable std::mutex mutex;
    std::deque<QByteArray> queue;
    std::size_t queuedBytes = 0;
    Status status;
    bool finishing = false;
    bool stopped = false;
    std::chrono::steady_clock::time_point finishDeadline{};
    int wakeFd = -1;  // eventfd: a message queued, or finish requested

    // --- thread's own ---
    mosquitto* client = nullptr;
    bool socketOpen = false;
    bool accepted = false;  // CONNACK with success
    QString refusal;        // the broker's refusal of the last connection
    int unwritten = 0;
    int retrySeconds = firstRetrySeconds;
    std::chrono::steady_clock::time_point nextAttempt{};
    std::chrono::steady_clock::time_point connectDeadline{};
    std::thread thread;

    void wake() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd, &one, sizeof one);
    }

    // Changes the state and the error shown; tells the owner when either
    // changed.
    void setState(State state, const QString& error = {}, int retryIn = 0)
    {
        bool changed = false;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            changed = status.state != state || status.error != error || status.retryInSeconds != retryIn;
            status.state = state;
            status.error = error;
            status.retryInSeconds = retryIn;
        }
        if (changed && stateChanged)
            stateChanged();
    }

    void countDropped(std::uint64_t n)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        status.dropped += n;
    }

    static void onConnect(mosquitto*, void* self, int rc)
    {
        auto* w = static_cast<Worker*>(self);
        if (rc == 0) {
            w->accepted = true;
            w->retrySeconds = firstRetrySeconds;
            w->setState(State::Connected);
        } else {
            w->refusal = QString::fromUtf8(mosquitto_connack_string(rc));
        }
    }

    static void onPublish(mosquitto*, void* self, int)
    {
        auto* w = static_cast<Worker*>(self);
        w->unwritten = std::max(0, w->unwritten - 1);
        const std::lock_guard<std::mutex> lock(w->mutex);
        ++w->status.sent;
    }

    // The connection is gone (or never came): messages handed over and not
    // written are lost with it; the next try waits a little longer.
    void connectionEnded(const QString& why)
    {
        if (unwritten > 0)
            countDropped(static_cast<std::uint64_t>(unwritten));
        unwritten = 0;
        socketOpen = false;
        accepted = false;
        const QString error = refusal.isEmpty() ? why : refusal;
        refusal.clear();
        nextAttempt = std::chrono::steady_clock::now() + std::chrono::seconds(retrySeconds);
        setState(State::Waiting, error, retrySeconds);
        retrySeconds = std::min(retrySeconds * 2, lastRetrySeconds);
    }

    void tryConnect()
    {
        setState(State::Connecting, status.error);
        errno = 0;
        const int rc = mosquitto_connect_async(client, address.host.toUtf8().constData(), address.port,
                                               keepAliveSeconds);
        const int error = errno;
        if (rc != MOSQ_ERR_SUCCESS) {
            connectionEnded(resultText(rc, error));
            return;
        }
        socketOpen = true;
        connectDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(connectTimeoutSeconds);
    }

    // Hands queued messages to libmosquitto, as far as it has written the
    // ones before.
    void handOver()
    {
        while (accepted && unwritten < maxUnwritten) {
            QByteArray message;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (queue.empty())
                    return;
                message = std::move(queue.front());
                queue.pop_front();
                queuedBytes -= static_cast<std::size_t>(message.size());
                status.queued = queue.size();
            }
            ++unwritten;
            const int rc = mosquitto_publish(client, nullptr, topic.constData(), static_cast<int>(message.size()),
                                             message.constData(), 0, false);
            if (rc == MOSQ_ERR_NO_CONN) {
                // Not taken: it goes back to the front for the next connection.
                --unwritten;
                const std::lock_guard<std::mutex> lock(mutex);
                queuedBytes += static_cast<std::size_t>(message.size());
                queue.push_front(std::move(message));
                status.queued = queue.size();
                return;
            }
            if (rc != MOSQ_ERR_SUCCESS && rc != MOSQ_ERR_ERRNO && rc != MOSQ_ERR_CONN_LOST) {
                // Refused for itself (too large): it is dropped alone.
                --unwritten;
                countDropped(1);
            }
        }
    }

    bool done(std::chrono::steady_clock::time_point now)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (stopped)
            return true;
        if (!finishing)
            return false;
        if (now >= finishDeadline)
            return true;
        // Not connected and not about to be: nothing more can be sent.
        if (!socketOpen)
            return true;
        return accepted && queue.empty() && unwritten == 0;
    }

    void run()
    {
        using clock = std::chrono::steady_clock;
        client = mosquitto_new(nullptr, true, this);
        if (client == nullptr) {
            setState(State::Stopped, QStringLiteral("libmosquitto could not make a client"));
            return;
        }
        mosquitto_connect_callback_set(client, &Worker::onConnect);
        mosquitto_publish_callback_set(client, &Worker::onPublish);
        nextAttempt = clock::now();
        while (true) {
            auto now = clock::now();
            if (done(now))
                break;
            if (!socketOpen && now >= nextAttempt) {
                bool finishingNow = false;
                {
                    const std::lock_guard<std::mutex> lock(mutex);
                    finishingNow = finishing;
                }
                if (finishingNow)
                    break;
                tryConnect();
                continue;
            }
            if (socketOpen && !accepted && now >= connectDeadline) {
                connectionEnded(QStringLiteral("no answer from the broker"));
                continue;
            }
            handOver();

            // Sleep until the socket, a new message, the next try or the
            // next keep-alive check.
            auto until = !socketOpen ? nextAttempt
                         : accepted  ? now + std::chrono::seconds(1)
                                     : std::min(now + std::chrono::seconds(1), connectDeadline);
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (finishing)
                    until = std::min(until, finishDeadline);
            }
            pollfd fds[2] = {{wakeFd, POLLIN, 0}, {-1, 0, 0}};
            const int sock = socketOpen ? mosquitto_socket(client) : -1;
            if (sock >= 0) {
                fds[1].fd = sock;
                fds[1].events = static_cast<short>(POLLIN | (mosquitto_want_write(client) ? POLLOUT : 0));
            }
            const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
            const int ready = ::poll(fds, sock >= 0 ? 2 : 1, static_cast<int>(std::clamp<long long>(wait, 0, 1000)));
            if (ready < 0 && errno != EINTR)
                break;
            if (fds[0].revents & POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = ::read(wakeFd, &count, sizeof count);
            }
            if (!socketOpen)
                continue;
            if (sock < 0) {
                connectionEnded(QStringLiteral("the connection was lost"));
                continue;
            }
            int rc = MOSQ_ERR_SUCCESS;
            errno = 0;
            if (fds[1].revents & (POLLIN | POLLERR | POLLHUP))
                rc = mosquitto_loop_read(client, 1);
            if (rc == MOSQ_ERR_SUCCESS && (fds[1].revents & POLLOUT))
                rc = mosquitto_loop_write(client, 1);
            if (rc == MOSQ_ERR_SUCCESS)
                rc = mosquitto_loop_misc(client);
            const int error = errno;
            if (rc != MOSQ_ERR_SUCCESS || mosquitto_socket(client) < 0)
                connectionEnded(rc == MOSQ_ERR_SUCCESS ? QStringLiteral("the connection was lost")
                                                       : resultText(rc, error));
        }
        if (socketOpen && accepted) {
            // A clean goodbye, written at once if the socket takes it.
            mosquitto_disconnect(client);
            mosquitto_loop_write(client, 1);
        }
        mosquitto_destroy(client);
        client = nullptr;
        std::size_t left = 0;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            left = queue.size() + static_cast<std::size_t>(unwritten);
            queue.clear();
            queuedBytes = 0;
            status.queued = 0;
            status.dropped += left;
        }
        unwritten = 0;
        setState(State::Stopped, status.error);
    }
};

MqttFeed::MqttFeed(MqttAddress address, QString topic, std::function<void()> stateChanged)
    : topic_(std::move(topic)), worker_(std::make_unique<Worker>())
{
    initialiseLibrary();
    Worker& w = *worker_;
    w.address = std::move(address);
    w.topic = topic_.toUtf8();
    w.stateChanged = std::move(stateChanged);
    w.status.broker = w.address.text();
    w.wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    w.thread = std::thread([&w] { w.run(); });
}

MqttFeed::~MqttFeed()
{
    {
        const std::lock_guard<std::mutex> lock(worker_->mutex);
        worker_->stopped = true;
    }
    worker_->wake();
    if (worker_->thread.joinable())
        worker_->thread.join();
    if (worker_->wakeFd >= 0)
        ::close(worker_->wakeFd);
}

void MqttFeed::publish(QByteArray payload)
{
    Worker& w = *worker_;
    {
        const std::lock_guard<std::mutex> lock(w.mutex);
        if (w.finishing || w.stopped || static_cast<std::size_t>(payload.size()) > maxQueuedBytes) {
            ++w.status.dropped;
            return;
        }
        w.queuedBytes += static_cast<std::size_t>(payload.size());
        w.queue.push_back(std::move(payload));
        // Beyond the bound the oldest go: a live feed's newest spectra
        // matter most.
        while (w.queue.size() > maxQueuedMessages || w.queuedBytes > maxQueuedBytes) {
            w.queuedBytes -= static_cast<std::size_t>(w.queue.front().size());
            w.queue.pop_front();
            ++w.status.dropped;
        }
        w.status.queued = w.queue.size();
    }
    w.wake();
}

bool MqttFeed::finish(std::chrono::milliseconds timeout)
{
    Worker& w = *worker_;
    {
        const std::lock_guard<std::mutex> lock(w.mutex);
        if (!w.finishing) {
            w.finishing = true;
            w.finishDeadline = std::chrono::steady_clock::now() + timeout;
        }
    }
    w.wake();
    if (w.thread.joinable())
        w.thread.join();
    const std::lock_guard<std::mutex> lock(w.mutex);
    return w.status.dropped == 0;
}

MqttFeed::Status MqttFeed::status() const
{
    const std::lock_guard<std::mutex> lock(worker_->mutex);
    return worker_->status;
}

QString mqttStatusText(const MqttFeed::Status& s)
{
    using State = MqttFeed::State;
    QString text = QStringLiteral("MQTT: ");
    switch (s.state) {
    case State::Connecting:
        text += QStringLiteral("connecting to %1").arg(s.broker);
        break;
    case State::Connected:
        text += QStringLiteral("connected to %1").arg(s.broker);
        break;
    case State::Waiting:
        text += QStringLiteral("cannot reach %1").arg(s.broker);
        if (!s.error.isEmpty())
            text += QStringLiteral(" (%1)").arg(s.error);
        text += QStringLiteral(", next try in %1 s").arg(s.retryInSeconds);
        break;
    case State::Stopped:
        text += QStringLiteral("stopped");
        break;
    }
    QStringList counts;
    if (s.sent > 0 || s.state == State::Connected || s.state == State::Stopped)
        counts << QStringLiteral("%1 sent").arg(s.sent);
    if (s.queued > 0 || s.state == State::Waiting)
        counts << QStringLiteral("%1 queued").arg(s.queued);
    if (s.dropped > 0)
        counts << QStringLiteral("%1 dropped").arg(s.dropped);
    if (!counts.isEmpty())
        text += (s.state == State::Waiting ? QStringLiteral("; ") : QStringLiteral(", ")) + counts.join(QStringLiteral(", "));
    return text;
}

}  // namespace varno
