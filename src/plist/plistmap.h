#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// A key-to-value table that remembers the order in which keys were first set. The writer and
// the key cursor walk a level in this order, so a file is written back the way it was read.
//
// Files may repeat a key many thousand times and levels may be emptied key by key, so setting
// and removing a key never walk the table: a key removed from the middle leaves a hole in the
// order, and the holes are closed only when a position is next asked for, from the first hole
// on (or once the holes outnumber the keys, so they never cost more than the keys themselves).
template <typename V>
class plistMap
{
public:
    bool contains(const QString &key) const { return m_entries.contains(key); }
    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    // The value of key, or a default-made value when the key is missing.
    V value(const QString &key) const
    {
        const auto it = m_entries.constFind(key);
        return it == m_entries.cend() ? V() : m_order.at(*it).value;
    }
    V operator[](const QString &key) const { return value(key); }

    // Adds key at the end, or replaces its value where it stands.
    void set(const QString &key, const V &v)
    {
        // One look into the table whether the key is new or not: a file read sets every key.
        const qsizetype before = m_entries.size();
        qsizetype &at = m_entries[key];
        if (m_entries.size() == before) {
            m_order[at].value = v;
            return;
        }
        if (m_numbered)
            m_numbered = key == QString::number(before);
        at = m_order.size();
        m_order.append(Slot{key, v, true});
    }

    void remove(const QString &key)
    {
        const auto it = m_entries.find(key);
        if (it == m_entries.end())
            return;
        const qsizetype at = *it;
        m_entries.erase(it);
        if (at == m_order.size() - 1) {
            // The last key: the ones before it keep their positions (and their numbers).
            m_order.removeLast();
            while (!m_order.isEmpty() && !m_order.constLast().live) {
                m_order.removeLast();
                --m_holes;
            }
            return;
        }
        m_numbered = false;
        m_order[at] = Slot{QString(), V(), false};
        if (m_holes == 0 || at < m_firstHole)
            m_firstHole = at;
        ++m_holes;
        if (m_holes > count())
            closeHoles();
    }

    void clear()
    {
        m_entries.clear();
        m_order.clear();
        m_holes = 0;
        m_numbered = true;
    }

    // Key at position i (0 based) in insertion order.
    const QString &keyAt(int i) const
    {
        if (m_holes > 0 && i >= m_firstHole)
            closeHoles();
        return m_order.at(i).key;
    }
    // Value at position i (0 based) in insertion order.
    const V &valueAt(int i) const
    {
        if (m_holes > 0 && i >= m_firstHole)
            closeHoles();
        return m_order.at(i).value;
    }
    QStringList keys() const
    {
        QStringList out;
        out.reserve(count());
        for (const Slot &s : m_order)
            if (s.live)
                out.append(s.key);
        return out;
    }

    // Whether the keys are "0", "1", "2" ... in this order, as in an array level whose items
    // were read or appended one after the other.
    bool numbered() const { return m_numbered; }

    // In a numbered table: the values behind key "number" each move down one key, and the
    // last key goes, at no cost for the keys before it.
    void shiftDown(int number)
    {
        Q_ASSERT(m_numbered && number >= 0 && number < count());
        for (qsizetype i = number; i + 1 < m_order.size(); ++i)
            m_order[i].value = std::move(m_order[i + 1].value);
        m_entries.remove(m_order.constLast().key);
        m_order.removeLast();
    }

private:
    struct Slot
    {
        QString key;
        V value;
        bool live;
    };

    // Moves the keys behind the first hole up, so positions count keys again.
    void closeHoles() const
    {
        qsizetype to = m_firstHole;
        for (qsizetype from = m_firstHole; from < m_order.size(); ++from) {
            if (!m_order.at(from).live)
                continue;
            if (to != from) {
                m_order[to] = std::move(m_order[from]);
                *m_entries.find(m_order.at(to).key) = to;
            }
            ++to;
        }
        m_order.resize(to);
        m_holes = 0;
    }

    // The positions are put right lazily, also from the const readers.
    mutable QHash<QString, qsizetype> m_entries;   // key -> its position in m_order
    mutable QList<Slot> m_order;   // keys and values in order; removed ones leave a hole until closeHoles
    mutable qsizetype m_holes = 0;
    mutable qsizetype m_firstHole = 0;   // meaningful while m_holes > 0
    bool m_numbered = true;
};
