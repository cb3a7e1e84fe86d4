// A real MQTT broker for the feed's tests: Debian's mosquitto started on a
// free port of the loopback interface with a configuration of its own, and
// a subscriber that collects what the broker passes on.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <sys/types.h>

struct mosquitto;
struct mosquitto_message;

namespace varno::testsupport {

// The broker program, or empty when mosquitto is not installed.
QString mosquittoBinary();

// A TCP port of 127.0.0.1 that nothing listens on just now.
int freeLoopbackPort();

class MqttBroker {
public:
    MqttBroker() = default;
    ~MqttBroker() { stop(); }
    MqttBroker(const MqttBroker&) = delete;
    MqttBroker& operator=(const MqttBroker&) = delete;

    // Starts the broker on port and waits (at most 10 s) until it accepts
    // connections; false with the reason in error() otherwise.
    bool start(int port);
    // Ends it (SIGTERM, then SIGKILL after 5 s) and waits for it.
    void stop();
    bool running() const { return pid_ > 0; }
    QString error() const { return error_; }

private:
    QTemporaryDir dir_;
    pid_t pid_ = -1;
    QString error_;
};

class MqttSubscriber {
public:
    MqttSubscriber();
    ~MqttSubscriber();
    MqttSubscriber(const MqttSubscriber&) = delete;
    MqttSubscriber& operator=(const MqttSubscriber&) = delete;

    // Connects and subscribes to topic; returns once the broker confirmed
    // the subscription (at most 10 s).
    bool subscribe(int port, const QString& topic);
    // Waits until at least n messages are in (at most timeout).
    bool waitFor(std::size_t n, std::chrono::milliseconds timeout);
    std::vector<QByteArray> messages() const;

private:
    static void onSubscribe(mosquitto*, void* self, int, int, const int*);
    static void onMessage(mosquitto*, void* self, const mosquitto_message* message);

    mosquitto* client_ = nullptr;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool subscribed_ = false;
    std::vector<QByteArray> messages_;
};

}  // namespace varno::testsupport
