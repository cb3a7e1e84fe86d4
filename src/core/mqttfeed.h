// A live feed of spectra for other programs over MQTT, the messaging
// protocol of home-automation and lab-data tools (Node-RED, Home Assistant,
// Telegraf): each spectrum one JSON message on a topic of a broker.
//
// The measurement must never wait for the network: publish() only queues
// the message, and a thread of the feed's own talks to the broker through
// libmosquitto (non-blocking socket, its own poll loop). While the broker
// cannot take them (down, unreachable, too slow) messages wait in a bounded
// queue; beyond the bound the oldest are dropped and counted. A lost or
// refused connection is tried again after 1, 2, 4 ... up to 30 seconds.
#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace varno {

// ------------------------------------------------------------ the address --

struct MqttAddress {
    QString host;
    int port = 1883;
    // "host:port", with brackets round an IPv6 address.
    QString text() const;
};

// "HOST", "HOST:PORT", "[IPV6]" or "[IPV6]:PORT" (the port 1 to 65535,
// 1883 when not given); nothing, with the reason in *error, for anything
// else.
std::optional<MqttAddress> parseMqttAddress(const QString& text, QString* error = nullptr);

inline QString defaultMqttTopic() { return QStringLiteral("varno/spectrum"); }

// Whether messages can be published to topic: not empty, no wildcard (+ or
// #), no NUL, at most 65,535 bytes of UTF-8.
bool isPublishTopic(const QString& topic);

// ------------------------------------------------------------ the message --

// One spectrum as the feed sends it.
struct SpectrumMessage {
    QString time;      // ISO 8601 with the offset from UTC, as the recording's rows
    QString camera;    // the camera's name
    QString quantity;  // "intensity", "transmittance", "absorbance", "power"
    std::span<const double> nm;
    std::span<const double> values;  // NaN where undefined
    int decimals = 3;                // of the values; wavelengths have two
    // Named band values of a time series, when it records those.
    std::vector<std::pair<QString, double>> bands;
};

// {"time": ..., "camera": ..., "quantity": ..., "nm": [...], "values": [...]}
// and, when there are any, "bands": {"name": value, ...}. Numbers with a
// point in any locale; an undefined value is null.
QByteArray spectrumMessageJson(const SpectrumMessage& message);

// --------------------------------------------------------------- the feed --

class MqttFeed {
public:
    // The queue's bound: messages waiting for the broker, at most this many
    // and this many bytes (a 1,920-column spectrum is about 30 kB).
    static constexpr std::size_t maxQueuedMessages = 1000;
    static constexpr std::size_t maxQueuedBytes = 16 * 1024 * 1024;
    // Messages handed to libmosquitto and not yet written to the socket;
    // the rest wait in the queue, where the bound holds.
    static constexpr int maxUnwritten = 16;
    static constexpr int keepAliveSeconds = 30;
    static constexpr int firstRetrySeconds = 1;
    static constexpr int lastRetrySeconds = 30;
    // A connection not accepted within this time is given up and tried again.
    static constexpr int connectTimeoutSeconds = 10;

    enum class State {
        Connecting,  // a connection is being made
        Connected,   // the broker takes messages
        Waiting,     // no connection: the next try is due in retryInSeconds
        Stopped,     // finished
    };
    struct Status {
        State state = State::Connecting;
        QString broker;  // the address
        QString error;   // why the last connection failed or ended; empty while none did
        int retryInSeconds = 0;
        std::size_t queued = 0;
        std::uint64_t sent = 0;
        std::uint64_t dropped = 0;
    };

    // Starts the feed's thread, which connects at once. stateChanged, when
    // given, is called on that thread after each change of the state or the
    // error (not of the counts).
    MqttFeed(MqttAddress address, QString topic, std::function<void()> stateChanged = {});
    // Stops at once: what is still queued is dropped.
    ~MqttFeed();
    MqttFeed(const MqttFeed&) = delete;
    MqttFeed& operator=(const MqttFeed&) = delete;

    // [any thread] Queues one message; never waits for the network.
    void publish(QByteArray payload);
    // Sends what is queued while connected, for at most timeout, then
    // disconnects and ends the thread; what is left is dropped. Without a
    // connection it ends at once. True when no message was ever dropped.
    bool finish(std::chrono::milliseconds timeout);

    // [any thread]
    Status status() const;
    QString topic() const { return topic_; }

private:
    struct Worker;
    QString topic_;
    std::unique_ptr<Worker> worker_;
};

// "MQTT: connected to localhost:1883, 120 sent", "MQTT: cannot reach
// localhost:1883 (Connection refused), next try in 4 s; 12 queued, 3 dropped".
QString mqttStatusText(const MqttFeed::Status& status);

}  // namespace varno
