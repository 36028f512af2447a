#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

// Combines fields in order into one hash: an optional adds a presence marker and then its value, a
// list its length and then its elements, so equal records hash equally.
class ModelHash
{
public:
    explicit ModelHash(size_t seed) : m_value(seed) {}

    template <typename T>
    ModelHash &operator<<(const T &value)
    {
        m_value = QtPrivate::QHashCombine()(m_value, value);
        return *this;
    }
    template <typename T>
    ModelHash &operator<<(const std::optional<T> &value)
    {
        *this << value.has_value();
        if (value)
            *this << *value;
        return *this;
    }
    template <typename T>
    ModelHash &operator<<(const QList<T> &list)
    {
        *this << list.size();
        for (const T &item : list)
            *this << item;
        return *this;
    }

    size_t value() const { return m_value; }

private:
    size_t m_value;
};
