#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// A key-to-value table that remembers the order in which keys were first set. The writer and
// the key cursor walk a level in this order, so a file is written back the way it was read.
template <typename V>
class plistMap
{
public:
    bool contains(const QString &key) const { return m_values.contains(key); }
    int count() const { return int(m_keys.size()); }
    bool isEmpty() const { return m_keys.isEmpty(); }

    // The value of key, or a default-made value when the key is missing.
    V value(const QString &key) const { return m_values.value(key); }
    V operator[](const QString &key) const { return m_values.value(key); }

    // Adds key at the end, or replaces its value where it stands.
    void set(const QString &key, const V &v)
    {
        auto it = m_values.find(key);
        if (it == m_values.end()) {
            m_values.insert(key, v);
            m_keys.append(key);
        } else {
            *it = v;
        }
    }

    void remove(const QString &key)
    {
        if (m_values.remove(key))
            m_keys.removeOne(key);
    }

    void clear()
    {
        m_values.clear();
        m_keys.clear();
    }

    // Key at position i (0 based) in insertion order.
    const QString &keyAt(int i) const { return m_keys.at(i); }
    const QStringList &keys() const { return m_keys; }

private:
    QHash<QString, V> m_values;
    QStringList m_keys;
};
