#include "zip/zipdeflater.h"

#include "zip/zipstreamadapters.h"

#include <QByteArray>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Deflate looks back at most this far, so this much of the piece before is all a piece needs.
constexpr int kDictionarySize = 32 * 1024;

// The buffers of one piece, used again and again: fresh megabyte buffers for every piece would
// cost a page fault per page and unmapping across all threads, more than deflating them.
struct Slot
{
    std::unique_ptr<char[]> input;
    qsizetype inputSize = 0;
    std::vector<unsigned char> output;
    qsizetype outputSize = 0;
    quint32 crc = 0;
    bool last = false;
    bool primed = false; // the slot before holds the piece before
    bool ok = false;
    bool done = false;
};

} // namespace

class ZipDeflater::Parallel
{
public:
    Parallel(ZipBinaryStreamWriter *sink, int level)
        : m_sink(sink)
        , m_level(level)
    {
        // Beyond four workers the thread reading the content and writing the archive sets the
        // pace; more only compete with it for the cores.
        const int threads = std::clamp(QThread::idealThreadCount(), 1, 4);
        // A piece for each worker plus two, so the oldest can be written while every worker is
        // busy; two slots more for the piece being filled and the one its successor looks back on.
        m_maxInFlight = threads + 2;
        m_slots.resize(size_t(m_maxInFlight + 2));
        for (Slot &slot : m_slots)
            slot.input.reset(new char[kChunkSize]);
        for (int i = 0; i < threads; ++i)
            m_threads.emplace_back([this] { work(); });
    }

    ~Parallel()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_todo.clear();
        }
        m_wake.notify_all();
        for (std::thread &t : m_threads)
            t.join();
    }

    bool write(QByteArrayView data)
    {
        while (!data.isEmpty() && !m_failed) {
            Slot &slot = m_slots[m_filling];
            if (slot.inputSize == kChunkSize) {
                submit(false);
                continue;
            }
            const qsizetype take = std::min<qsizetype>(data.size(), kChunkSize - slot.inputSize);
            std::memcpy(slot.input.get() + slot.inputSize, data.data(), size_t(take));
            slot.inputSize += take;
            data = data.sliced(take);
        }
        return !m_failed;
    }

    bool finish()
    {
        if (!m_failed)
            submit(true);
        while (!m_inOrder.empty())
            drainOne();
        return !m_failed;
    }

    quint32 crc() const { return m_crc; }

private:
    void submit(bool last)
    {
        const size_t index = m_filling;
        {
            std::lock_guard lock(m_mutex);
            Slot &slot = m_slots[index];
            slot.last = last;
            slot.primed = m_pieces > 0;
            slot.done = false;
            m_todo.push_back(index);
        }
        m_wake.notify_one();
        m_inOrder.push_back(index);
        ++m_pieces;
        m_filling = (index + 1) % m_slots.size();
        // The next slot to fill was last filled with the oldest piece, and the piece after that
        // looks back on it: both must be out of the way first.
        while (qsizetype(m_inOrder.size()) > m_maxInFlight)
            drainOne();
        m_slots[m_filling].inputSize = 0;
    }

    // Waits for the oldest piece and hands its bytes to the sink.
    void drainOne()
    {
        Slot &slot = m_slots[m_inOrder.front()];
        m_inOrder.pop_front();
        {
            std::unique_lock lock(m_mutex);
            m_finished.wait(lock, [&] { return slot.done; });
        }
        if (!slot.ok)
            m_failed = true;
        if (m_failed)
            return;
        if (slot.outputSize > 0)
            m_sink->Write(QByteArrayView(reinterpret_cast<const char *>(slot.output.data()), slot.outputSize));
        m_crc = quint32(crc32_combine(m_crc, slot.crc, z_off_t(slot.inputSize)));
    }

    void work()
    {
        z_stream zs {};
        const bool ready = deflateInit2(&zs, m_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
        for (;;) {
            size_t index = 0;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return m_stopping || !m_todo.empty(); });
                if (m_stopping)
                    break;
                index = m_todo.front();
                m_todo.pop_front();
            }
            Slot &slot = m_slots[index];
            const Slot &before = m_slots[(index + m_slots.size() - 1) % m_slots.size()];
            slot.ok = ready && deflateSlot(zs, slot, slot.primed ? &before : nullptr);
            {
                std::lock_guard lock(m_mutex);
                slot.done = true;
            }
            m_finished.notify_all();
        }
        if (ready)
            deflateEnd(&zs);
    }

    bool deflateSlot(z_stream &zs, Slot &slot, const Slot *before)
    {
        slot.crc = quint32(crc32_z(0, reinterpret_cast<const Bytef *>(slot.input.get()), size_t(slot.inputSize)));
        slot.outputSize = 0;
        if (deflateReset(&zs) != Z_OK)
            return false;
        if (before) {
            const qsizetype tail = std::min<qsizetype>(kDictionarySize, before->inputSize);
            const auto *from = reinterpret_cast<const Bytef *>(before->input.get() + before->inputSize - tail);
            if (deflateSetDictionary(&zs, from, uInt(tail)) != Z_OK)
                return false;
        }
        zs.next_in = reinterpret_cast<Bytef *>(slot.input.get());
        zs.avail_in = uInt(slot.inputSize);
        // A sync flush ends the piece on a byte boundary with an empty stored block that is not the
        // last, so the next piece's blocks can follow it directly; only the true end finishes.
        const int flush = slot.last ? Z_FINISH : Z_SYNC_FLUSH;
        const size_t least = size_t(deflateBound(&zs, uLong(kChunkSize))) + 64;
        if (slot.output.size() < least)
            slot.output.resize(least);
        for (;;) {
            zs.next_out = slot.output.data() + slot.outputSize;
            zs.avail_out = uInt(slot.output.size() - size_t(slot.outputSize));
            const int rc = deflate(&zs, flush);
            slot.outputSize = qsizetype(slot.output.size()) - zs.avail_out;
            if (rc == Z_STREAM_ERROR)
                return false;
            if (slot.last ? rc == Z_STREAM_END : (zs.avail_in == 0 && zs.avail_out != 0))
                return true;
            slot.output.resize(slot.output.size() + slot.output.size() / 2);
        }
    }

    ZipBinaryStreamWriter *m_sink;
    const int m_level;
    qsizetype m_maxInFlight = 1;
    // Touched by a worker only while its piece is queued or being deflated (and the slot before,
    // read only); by the writing thread only outside that time.
    std::vector<Slot> m_slots;
    // The writing thread's own.
    size_t m_filling = 0;
    qint64 m_pieces = 0;
    std::deque<size_t> m_inOrder;
    quint32 m_crc = 0;
    bool m_failed = false;
    // Shared with the workers, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::deque<size_t> m_todo;
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

ZipDeflater::ZipDeflater(ZipBinaryStreamWriter *sink, int level, qint64 expectedSize)
    : m_sink(sink)
{
    m_crc = quint32(crc32_z(0, nullptr, 0));
    if (expectedSize > kParallelThreshold) {
        m_parallel = std::make_unique<Parallel>(sink, level);
        m_ok = true;
        return;
    }
    m_out.reset(new unsigned char[kOutBufferSize]);
    // Negative window bits: raw deflate data, exactly what a ZIP entry holds.
    m_ok = deflateInit2(&m_zs, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
}

ZipDeflater::~ZipDeflater()
{
    if (m_ok && !m_parallel)
        deflateEnd(&m_zs);
}

bool ZipDeflater::pump(int flush)
{
    for (;;) {
        m_zs.next_out = m_out.get();
        m_zs.avail_out = kOutBufferSize;
        const int rc = deflate(&m_zs, flush);
        if (rc == Z_STREAM_ERROR)
            return false;
        const uInt have = kOutBufferSize - m_zs.avail_out;
        if (have > 0)
            m_sink->Write(QByteArrayView(reinterpret_cast<const char *>(m_out.get()), have));
        if (flush == Z_FINISH) {
            if (rc == Z_STREAM_END)
                return true;
        } else if (m_zs.avail_in == 0 && m_zs.avail_out != 0) {
            return true;
        }
    }
}

bool ZipDeflater::Write(QByteArrayView data)
{
    if (!m_ok || m_closed)
        return false;
    if (data.isEmpty())
        return true;
    if (m_parallel)
        return m_parallel->write(data);
    m_crc = quint32(crc32_z(m_crc, reinterpret_cast<const Bytef *>(data.data()), size_t(data.size())));
    m_zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    m_zs.avail_in = uInt(data.size());
    return pump(Z_NO_FLUSH);
}

bool ZipDeflater::Close()
{
    if (!m_ok || m_closed)
        return false;
    m_closed = true;
    if (m_parallel) {
        const bool done = m_parallel->finish();
        m_crc = m_parallel->crc();
        return done;
    }
    m_zs.next_in = nullptr;
    m_zs.avail_in = 0;
    return pump(Z_FINISH);
}
