#pragma once

#include <QByteArray>

#include <zlib.h>

// A gzip body inflated (every member of it), or why it is not.
struct Inflated
{
    enum class Kind { whole, cut, unreadable, tooLarge };
    Kind kind = Kind::whole;
    QByteArray body;
};

// Inflates a gzip body piece by piece as it is taken from the reply, so the compressed bytes are let go as
// they are read and a read never holds both copies whole. It stops for good as soon as the output would pass
// `limit` or, once past HttpSession::inflateRatioCheckFrom, outgrow the input read so far by more than `ratio`
// to one, so a bomb never materialises; a body that ends mid-member was cut; anything else that is not gzip
// (bytes after the last member included) is unreadable. Only finish() tells which.
class GzipInflater
{
public:
    GzipInflater(qint64 limit, int ratio) : m_limit(limit), m_ratio(ratio)
    {
        if (inflateInit2(&m_z, 16 + MAX_WBITS) != Z_OK)
            m_kind = Inflated::Kind::unreadable;
        else
            m_open = true;
    }
    ~GzipInflater()
    {
        if (m_open)
            inflateEnd(&m_z);
    }
    GzipInflater(const GzipInflater &) = delete;
    GzipInflater &operator=(const GzipInflater &) = delete;

    // Whether more input is wanted: false once it is too large or unreadable.
    bool going() const { return m_kind == Inflated::Kind::whole; }
    bool tooLarge() const { return m_kind == Inflated::Kind::tooLarge; }
    // The compressed bytes given so far.
    qint64 taken() const { return m_taken; }

    void add(const char *data, qsizetype size);

    // Once the body ended: whole only when its last member ended with it.
    Inflated finish();

private:
    void stop(Inflated::Kind kind);

    z_stream m_z{};
    bool m_open = false;
    bool m_memberEnded = false;
    Inflated::Kind m_kind = Inflated::Kind::whole;
    qint64 m_limit;
    int m_ratio;
    qint64 m_taken = 0;
    QByteArray m_out;
};

