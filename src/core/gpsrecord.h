#pragma once

#include "core/date.h"
#include "core/pointtext.h"

#include <atomic>
#include <utility>
#include <vector>

// The logger's settings in force for a point. One decoding run shares one instance among all its points.
struct LogRecord
{
    int LogPeriod = 0;                // tenths of a second
    int LogDistance = 0;              // tenths of a metre
    int Logspeed = 0;                 // tenths of a km/h
    int LogOverWrite_Stop_Change = 0;
    int LogOn_Off_Change = 0;
    int Logcount = 0;
    int BitMask = 0;
    int WhatsActive = 0;
};

// A LogRecord shared by counting, in one pointer's room: every point carries one.
class SharedLogRecord
{
public:
    SharedLogRecord() noexcept = default; // none
    static SharedLogRecord make() { return SharedLogRecord(new Node); }

    SharedLogRecord(const SharedLogRecord &o) noexcept : m_node(o.m_node) { retain(); }
    SharedLogRecord(SharedLogRecord &&o) noexcept : m_node(std::exchange(o.m_node, nullptr)) {}
    SharedLogRecord &operator=(const SharedLogRecord &o) noexcept
    {
        SharedLogRecord copy(o);
        std::swap(m_node, copy.m_node);
        return *this;
    }
    SharedLogRecord &operator=(SharedLogRecord &&o) noexcept
    {
        SharedLogRecord moved(std::move(o));
        std::swap(m_node, moved.m_node);
        return *this;
    }
    ~SharedLogRecord()
    {
        if (m_node && m_node->count.fetch_sub(1, std::memory_order_acq_rel) == 1)
            delete m_node;
    }

    LogRecord *get() const noexcept { return m_node ? &m_node->record : nullptr; }
    LogRecord *operator->() const noexcept { return get(); }
    LogRecord &operator*() const noexcept { return m_node->record; }
    explicit operator bool() const noexcept { return m_node != nullptr; }
    friend bool operator==(const SharedLogRecord &a, const SharedLogRecord &b) { return a.m_node == b.m_node; }
    friend bool operator!=(const SharedLogRecord &a, const SharedLogRecord &b) { return a.m_node != b.m_node; }

private:
    struct Node
    {
        std::atomic<int> count{1};
        LogRecord record;
    };
    explicit SharedLogRecord(Node *node) noexcept : m_node(node) {}
    void retain() noexcept
    {
        if (m_node)
            m_node->count.fetch_add(1, std::memory_order_relaxed);
    }
    Node *m_node = nullptr;
};

// One track point. Copies share their LogRecord, as points of one decoding run do. Kept small
// (112 bytes): a full logger memory holds over 300,000 points.
struct GPSRecord
{
    Date UTC = Date::epoch1970();
    double dage = 0;
    PointText Latitude;
    PointText Longitude;
    PointText Height;
    PointText Speed;
    PointText Heading;
    PointText distance;
    SharedLogRecord LogRec = SharedLogRecord::make();
    int Valid = 0;
    int dsta = 0;
    int pdop = 0;
    int hdop = 0;
    int vdop = 0;
    int recordmethod = 0;
    int milisecond = 0;
    int NsatUse = 0;
    int NsatView = 0;
};

using GPSRecordList = std::vector<GPSRecord>;
