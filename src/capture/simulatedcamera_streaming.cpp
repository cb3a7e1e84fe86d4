#include "capture/simulatedcamera_private.h"

#include "capture/mjpegencoder.h"

#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>

namespace varno {

using namespace simulated;

void SimulatedCamera::Private::updateReadiness()
{
    for (OpenFile* f : files) {
        // Like poll on a V4L2 node: ready when a dequeue would not block.
        const bool waiting = f == owner && streaming && done.empty() && !unplugged && !unplugDue();
        const bool ready = !waiting;
        if (ready && !f->signalled) {
            const std::uint64_t one = 1;
            if (::write(f->fd, &one, sizeof one) == sizeof one)
                f->signalled = true;
        } else if (!ready && f->signalled) {
            std::uint64_t value = 0;
            if (::read(f->fd, &value, sizeof value) == sizeof value)
                f->signalled = false;
        }
    }
}

void SimulatedCamera::Private::freeBuffers()
{
    if (memory)
        ::munmap(memory, memorySize);
    if (memfd >= 0)
        ::close(memfd);
    memory = nullptr;
    memorySize = 0;
    memfd = -1;
    buffers.clear();
    queued.clear();
    done.clear();
}

void SimulatedCamera::Private::stopStreaming(std::unique_lock<std::mutex>& lock)
{
    if (streaming || producerActive) {
        streaming = false;
        stopProducer = true;
        cv.notify_all();
        std::thread t = std::move(producer);
        if (t.joinable()) {
            lock.unlock();
            t.join();
            lock.lock();
        }
        cv.wait(lock, [this] { return !producerActive; });
        stopProducer = false;
    }
    // STREAMOFF hands every buffer back to the application.
    for (SimBuffer& b : buffers)
        b.state = BufferState::Dequeued;
    queued.clear();
    done.clear();
    updateReadiness();
    cv.notify_all();
}

std::size_t SimulatedCamera::Private::renderMjpeg(std::uint8_t* dst, std::size_t capacity, std::uint32_t sequence,
                                                  bool damaged, JpegDamage damage,
                                                  const std::optional<JpegEncoding>& encoding)
{
    jpegSource.resize(static_cast<std::size_t>(scene.width()) * scene.height() * 3);
    std::uint64_t none = 0;
    scene.renderBgr(jpegSource.data(), sequence, none);
    QByteArray jpeg = encoding ? encodeJpeg(jpegSource.data(), scene.width(), scene.height(), *encoding)
                               : encodeJpeg(jpegSource.data(), scene.width(), scene.height());
    if (damaged)
        jpeg = damageJpeg(jpeg, damage, sequence);
    // A frame larger than the buffer arrives cut short, as from the camera.
    const std::size_t bytes = std::min(capacity, static_cast<std::size_t>(jpeg.size()));
    std::memcpy(dst, jpeg.constData(), bytes);
    return bytes;
}

namespace {

std::uint64_t threadCpuNs()
{
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(ts.tv_nsec);
}

}  // namespace

void SimulatedCamera::Private::producerLoop()
{
    using clock = std::chrono::steady_clock;
    const std::uint64_t cpuStart = threadCpuNs();
    std::unique_lock lock(m);
    const std::uint64_t cpuBefore = producerCpuNs;
    auto interval = [this] { return std::chrono::nanoseconds(1'000'000'000LL / std::max(1, fps)); };
    auto next = clock::now() + interval();
    while (!stopProducer) {
        if (opt.paced) {
            const bool stop = cv.wait_until(lock, next, [this] { return stopProducer || !opt.paced; });
            if (stopProducer)
                break;
            if (stop)
                continue;  // pacing was switched off
            const auto now = clock::now();
            if (now < next)
                continue;
            next += interval();
            if (next < now)
                next = now + interval();
        } else {
            cv.wait(lock, [this] { return stopProducer || opt.paced || (!queued.empty() && !stalled()); });
            if (stopProducer)
                break;
            if (opt.paced) {
                next = clock::now() + interval();
                continue;
            }
        }
        const std::uint32_t seq = sequence++;
        if (stalled() || queued.empty())
            continue;  // the sensor delivers nothing, or no buffer: the frame is dropped
        const int index = queued.front();
        queued.pop_front();
        SimBuffer& buffer = buffers[static_cast<std::size_t>(index)];
        buffer.state = BufferState::Filling;
        std::uint8_t* dst = memory + static_cast<std::size_t>(index) * bufferStride;
        std::uint64_t generation = buffer.generation;
        const bool zero = zeroBytesLeft > 0;
        if (zero)
            --zeroBytesLeft;
        const bool damaged = opt.damagedMjpegFrom >= 0 &&
                             filledSinceOn >= static_cast<std::uint64_t>(opt.damagedMjpegFrom) &&
                             filledSinceOn - static_cast<std::uint64_t>(opt.damagedMjpegFrom) <
                                 static_cast<std::uint64_t>(std::max(0, opt.damagedMjpegFrames));
        const JpegDamage damage = opt.mjpegDamage;
        const std::optional<JpegEncoding> encoding = opt.mjpegEncoding;
        const std::size_t capacity = sizeImage;
        const bool flagged = errorFramesLeft > 0;
        if (flagged)
            --errorFramesLeft;
        else if (burstDue(goodFillsInRow, opt.errorFrameBurst))
            errorFramesLeft = opt.errorFrameBurst;
        const bool stamp = opt.stampSequence;
        const SceneSettings settings = sceneSettings();
        const FormatInfo* fmt = format;
        const int w = static_cast<int>(width);
        const int h = static_cast<int>(height);
        const std::size_t line = lineBytes;

        // The buffer belongs to the driver now; nobody else touches it.
        lock.unlock();
        scene.setSize(w, h);
        scene.setSettings(settings);
        std::size_t bytes = capacity;
        const std::size_t tight = static_cast<std::size_t>(w) * static_cast<std::size_t>(fmt->bytesPerPixel);
        const bool padded = !fmt->compressed && line > tight;
        std::uint8_t* target = dst;
        if (padded) {
            tightFrame.resize(tight * static_cast<std::size_t>(h));
            target = tightFrame.data();
        }
        if (fmt == &bgr3Format) {
            scene.renderBgr(target, seq, padded ? tightGeneration : generation);
        } else if (fmt == &yuyvFormat) {
            scene.renderYuyv(target, seq);
            generation = 0;
        } else {
            bytes = renderMjpeg(dst, capacity, seq, damaged, damage, encoding);
            generation = 0;
        }
        if (padded) {
            for (std::size_t y = 0; y < static_cast<std::size_t>(h); ++y) {
                std::memcpy(dst + y * line, target + y * tight, tight);
                std::memset(dst + y * line + tight, SimulatedCameraOptions::paddingFill, line - tight);
            }
            generation = 0;  // the buffer holds no background of the tight layout
        }
        if (stamp)
            std::memcpy(dst, &seq, sizeof seq);
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        lock.lock();

        buffer.generation = generation;
        buffer.bytesused = zero ? 0 : static_cast<std::uint32_t>(bytes);
        buffer.error = flagged;
        buffer.sequence = seq;
        buffer.timestamp.tv_sec = ts.tv_sec;
        buffer.timestamp.tv_usec = ts.tv_nsec / 1000;
        buffer.state = BufferState::Done;
        done.push_back(index);
        ++filledSinceOn;
        ++framesFilled;
        producerCpuNs = cpuBefore + (threadCpuNs() - cpuStart);
        updateReadiness();
        cv.notify_all();
    }
    producerActive = false;
    cv.notify_all();
}

}  // namespace varno
