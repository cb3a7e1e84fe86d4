#include "core/mqttfeed.h"

#include "commalocale.h"
#include "mqttbroker.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace varno {
namespace {

using namespace std::chrono_literals;
using testsupport::MqttBroker;
using testsupport::MqttSubscriber;

// ------------------------------------------------------------ the address --

TEST(MqttAddress, HostAndPort)
{
    struct Case {
        const char* text;
        const char* host;  // nullptr: refused
        int port;
    };
    const Case cases[] = {
        {"localhost", "localhost", 1883},
        {"broker.lan:1884", "broker.lan", 1884},
        {"192.168.1.5:65535", "192.168.1.5", 65535},
        {"[::1]", "::1", 1883},
        {"[fe80::1]:8883", "fe80::1", 8883},
        {"", nullptr, 0},
        {":1883", nullptr, 0},
        {"host:", nullptr, 0},
        {"host:0", nullptr, 0},
        {"host:65536", nullptr, 0},
        {"host:+12", nullptr, 0},
        {"host:12x", nullptr, 0},
        {"::1", nullptr, 0},
        {"[::1", nullptr, 0},
        {"[::1]x", nullptr, 0},
        {"mqtt://host", nullptr, 0},
    };
    for (const Case& c : cases) {
        QString error;
        const std::optional<MqttAddress> a = parseMqttAddress(QString::fromUtf8(c.text), &error);
        if (c.host == nullptr) {
            EXPECT_FALSE(a) << c.text;
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.text))) << error.toStdString();
            continue;
        }
        ASSERT_TRUE(a) << c.text << ": " << error.toStdString();
        EXPECT_EQ(a->host, QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(a->port, c.port) << c.text;
    }
    EXPECT_EQ(parseMqttAddress(QStringLiteral("[::1]"))->text(), QStringLiteral("[::1]:1883"));
}

TEST(MqttAddress, TopicsToPublishTo)
{
    EXPECT_TRUE(isPublishTopic(QStringLiteral("varno/spectrum")));
    EXPECT_TRUE(isPublishTopic(QStringLiteral("lab/α/spectrometer 1")));
    for (const QString& bad : {QString(), QStringLiteral("varno/+"), QStringLiteral("varno/#"),
                               QStringLiteral("a") + QChar(0) + QStringLiteral("b"), QString(65536, u'x')})
        EXPECT_FALSE(isPublishTopic(bad)) << bad.left(20).toStdString();
}

// ------------------------------------------------------------ the message --

TEST(SpectrumMessage, OneJsonObjectOtherProgramsRead)
{
    testsupport::CommaLocale comma;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> nm = {400.0, 546.0749, 700.5};
    const std::vector<double> values = {12.34567, nan, -0.5};
    SpectrumMessage m;
    m.time = QStringLiteral("2024-03-05T14:07:09.250+01:00");
    m.camera = QStringLiteral("Cam \"A\"\\B\n\x01");
    m.quantity = QStringLiteral("absorbance");
    m.nm = nm;
    m.values = values;
    m.decimals = 4;
    const QByteArray json = spectrumMessageJson(m);
    EXPECT_EQ(json.toStdString(),
              R"({"time":"2024-03-05T14:07:09.250+01:00","camera":"Cam \"A\"\\B\u000a\u0001",)"
              R"("quantity":"absorbance","nm":[400.00,546.07,700.50],"values":[12.3457,null,-0.5000]})");
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(json, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(o.value(QStringLiteral("camera")).toString(), m.camera);
    EXPECT_FALSE(o.contains(QStringLiteral("bands")));
    EXPECT_TRUE(o.value(QStringLiteral("values")).toArray().at(1).isNull());

    // A time series adds its bands.
    m.bands = {{QStringLiteral("Band 1"), 0.25}, {QStringLiteral("dye"), nan}};
    const QJsonObject withBands = QJsonDocument::fromJson(spectrumMessageJson(m)).object();
    const QJsonObject bands = withBands.value(QStringLiteral("bands")).toObject();
    EXPECT_DOUBLE_EQ(bands.value(QStringLiteral("Band 1")).toDouble(), 0.25);
    EXPECT_TRUE(bands.value(QStringLiteral("dye")).isNull());
    EXPECT_EQ(bands.size(), 2);
}

TEST(MqttStatus, TextSaysStateAndCounts)
{
    using State = MqttFeed::State;
    MqttFeed::Status s;
    s.broker = QStringLiteral("localhost:1883");
    s.state = State::Connecting;
    EXPECT_EQ(mqttStatusText(s), QStringLiteral("MQTT: connecting to localhost:1883"));
    s.state = State::Connected;
    s.sent = 120;
    EXPECT_EQ(mqttStatusText(s), QStringLiteral("MQTT: connected to localhost:1883, 120 sent"));
    s.state = State::Waiting;
    s.error = QStringLiteral("Connection refused");
    s.retryInSeconds = 4;
    s.queued = 12;
    s.dropped = 3;
    EXPECT_EQ(mqttStatusText(s), QStringLiteral("MQTT: cannot reach localhost:1883 (Connection refused), next try "
                                                "in 4 s; 120 sent, 12 queued, 3 dropped"));
}

// ---------------------------------------------------------- with a broker --

#define SKIP_WITHOUT_BROKER()                                                                   \
    if (testsupport::mosquittoBinary().isEmpty())                                                \
    GTEST_SKIP() << "the broker program mosquitto (Debian package mosquitto) is not installed"

// Waits (at most timeout) until the feed's status satisfies pred.
template <typename Pred>
bool waitForStatus(const MqttFeed& feed, Pred pred, std::chrono::milliseconds timeout = 20s)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!pred(feed.status())) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

TEST(MqttFeedBroker, EveryMessageArrivesInOrder)
{
    SKIP_WITHOUT_BROKER();
    const int port = testsupport::freeLoopbackPort();
    MqttBroker broker;
    ASSERT_TRUE(broker.start(port)) << broker.error().toStdString();
    MqttSubscriber subscriber;
    ASSERT_TRUE(subscriber.subscribe(port, QStringLiteral("lab/spectra")));

    MqttFeed feed({QStringLiteral("127.0.0.1"), port}, QStringLiteral("lab/spectra"));
    // Published at once, before the connection is made: they wait for it.
    constexpr int count = 200;
    for (int i = 0; i < count; ++i)
        feed.publish(QByteArray::number(i) + QByteArray(30000, 'x'));
    EXPECT_TRUE(feed.finish(10s));
    ASSERT_TRUE(subscriber.waitFor(count, 10s));
    const std::vector<QByteArray> got = subscriber.messages();
    ASSERT_EQ(got.size(), std::size_t{count});
    for (int i = 0; i < count; ++i)
        EXPECT_TRUE(got[static_cast<std::size_t>(i)].startsWith(QByteArray::number(i) + 'x')) << i;
    const MqttFeed::Status s = feed.status();
    EXPECT_EQ(s.sent, std::uint64_t{count});
    EXPECT_EQ(s.dropped, 0u);
    EXPECT_EQ(s.state, MqttFeed::State::Stopped);
}

// A feed whose tries to connect can be waited for: a broker started right
// after a failed try with a long wait before the next is up and subscribed
// to before the feed tries again (a message sent while nobody subscribes
// would be lost).
class WatchedFeed {
public:
    WatchedFeed(int port)
        : feed_({QStringLiteral("127.0.0.1"), port}, defaultMqttTopic(), [this] { changed(); })
    {
        ready_ = true;
    }
    MqttFeed& feed() { return feed_; }

    // Waits for a failed try after which the feed waits at least `seconds`.
    bool waitForFailureWithRetry(int seconds)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        retryAfterFailure_ = 0;
        return changedCv_.wait_for(lock, 40s, [&] { return retryAfterFailure_ >= seconds; });
    }

private:
    void changed()
    {
        if (!ready_)
            return;
        const MqttFeed::Status s = feed_.status();
        const std::lock_guard<std::mutex> lock(mutex_);
        if (s.state == MqttFeed::State::Waiting)
            retryAfterFailure_ = s.retryInSeconds;
        changedCv_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changedCv_;
    int retryAfterFailure_ = 0;
    std::atomic<bool> ready_{false};
    MqttFeed feed_;
};

TEST(MqttFeedBroker, WhileTheBrokerIsDownTheNewestAreKeptAndSentOnceItIsUp)
{
    SKIP_WITHOUT_BROKER();
    const int port = testsupport::freeLoopbackPort();
    WatchedFeed watched(port);
    MqttFeed& feed = watched.feed();
    ASSERT_TRUE(waitForStatus(feed, [](const MqttFeed::Status& s) { return s.state == MqttFeed::State::Waiting; }));
    EXPECT_FALSE(feed.status().error.isEmpty());

    // The queue's bound: the oldest beyond it go.
    constexpr int extra = 5;
    const int count = static_cast<int>(MqttFeed::maxQueuedMessages) + extra;
    for (int i = 0; i < count; ++i)
        feed.publish(QByteArray::number(i));
    EXPECT_EQ(feed.status().queued, MqttFeed::maxQueuedMessages);
    EXPECT_EQ(feed.status().dropped, std::uint64_t{extra});

    ASSERT_TRUE(watched.waitForFailureWithRetry(4));
    MqttBroker broker;
    ASSERT_TRUE(broker.start(port)) << broker.error().toStdString();
    MqttSubscriber subscriber;
    ASSERT_TRUE(subscriber.subscribe(port, defaultMqttTopic()));
    // Sent after the next try, the oldest kept first.
    ASSERT_TRUE(subscriber.waitFor(MqttFeed::maxQueuedMessages, 30s)) << subscriber.messages().size();
    const std::vector<QByteArray> got = subscriber.messages();
    EXPECT_EQ(got.front(), QByteArray::number(extra));
    EXPECT_EQ(got.back(), QByteArray::number(count - 1));
    EXPECT_EQ(got.size(), MqttFeed::maxQueuedMessages);
    EXPECT_TRUE(waitForStatus(feed, [](const MqttFeed::Status& s) { return s.state == MqttFeed::State::Connected; }));
}

TEST(MqttFeedBroker, TheQueueIsBoundInBytesToo)
{
    // No broker needed: nothing listens on the port.
    const int port = testsupport::freeLoopbackPort();
    MqttFeed feed({QStringLiteral("127.0.0.1"), port}, defaultMqttTopic());
    const QByteArray megabyte(1024 * 1024, 'x');
    for (int i = 0; i < 20; ++i)
        feed.publish(megabyte);
    // Too large to queue at all.
    feed.publish(QByteArray(static_cast<qsizetype>(MqttFeed::maxQueuedBytes) + 1, 'y'));
    const MqttFeed::Status s = feed.status();
    EXPECT_EQ(s.queued, MqttFeed::maxQueuedBytes / megabyte.size());
    EXPECT_EQ(s.dropped, 20 - s.queued + 1);
    // With the broker down, finishing does not wait for the time given.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(feed.finish(60s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    EXPECT_EQ(feed.status().dropped, 20u + 1);
}

TEST(MqttFeedBroker, ABrokerThatGoesAwayIsReconnected)
{
    SKIP_WITHOUT_BROKER();
    const int port = testsupport::freeLoopbackPort();
    auto broker = std::make_unique<MqttBroker>();
    ASSERT_TRUE(broker->start(port)) << broker->error().toStdString();
    WatchedFeed watched(port);
    MqttFeed& feed = watched.feed();
    ASSERT_TRUE(waitForStatus(feed, [](const MqttFeed::Status& s) { return s.state == MqttFeed::State::Connected; }));
    broker->stop();
    ASSERT_TRUE(waitForStatus(feed, [](const MqttFeed::Status& s) { return s.state == MqttFeed::State::Waiting; }));
    feed.publish("while away");
    ASSERT_TRUE(watched.waitForFailureWithRetry(4));
    broker = std::make_unique<MqttBroker>();
    ASSERT_TRUE(broker->start(port)) << broker->error().toStdString();
    MqttSubscriber subscriber;
    ASSERT_TRUE(subscriber.subscribe(port, defaultMqttTopic()));
    ASSERT_TRUE(subscriber.waitFor(1, 30s));
    EXPECT_EQ(subscriber.messages().front(), QByteArray("while away"));
    EXPECT_EQ(feed.status().dropped, 0u);
}

}  // namespace
}  // namespace varno
