/*
 * Feeds each piece to one zlib stream and gathers the output in m_out. The stream and
 * m_memberEnded carry over between add() calls, so a piece may end anywhere; after stop(), add()
 * only counts bytes.
 */
#include "platform/GzipInflater.h"

#include "platform/HttpSession.h"

#include <utility>

void GzipInflater::add(const char *data, qsizetype size)
{
    m_taken += size;
    if (!going() || size <= 0)
        return;
    m_z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    m_z.avail_in = uInt(size);
    char buffer[64 * 1024];
    for (;;) {
        // Reset only once more input is there, so m_memberEnded still holds in finish() when the
        // body ends with the member.
        if (m_memberEnded) {
            inflateReset(&m_z); // another member follows, or bytes that are not gzip
            m_memberEnded = false;
        }
        m_z.next_out = reinterpret_cast<Bytef *>(buffer);
        m_z.avail_out = sizeof buffer;
        const int rc = inflate(&m_z, Z_NO_FLUSH);
        const qsizetype produced = qsizetype(sizeof buffer - m_z.avail_out);
        // m_taken already counts this whole piece: 1000 taken with 100 still unread makes 900
        // consumed.
        const qint64 consumed = m_taken - m_z.avail_in;
        const qint64 total = m_out.size() + produced;
        if (total > m_limit ||
            (m_ratio > 0 && total > HttpSession::inflateRatioCheckFrom && total > qint64(m_ratio) * consumed)) {
            stop(Inflated::Kind::tooLarge);
            return;
        }
        m_out.append(buffer, produced);
        if (rc == Z_STREAM_END) {
            m_memberEnded = true;
            if (m_z.avail_in == 0)
                return;
            continue;
        }
        if (rc == Z_OK && m_z.avail_out == 0)
            continue; // more output is waiting
        // Z_BUF_ERROR comes when the round before used up the input while exactly filling the
        // buffer.
        if ((rc == Z_OK || rc == Z_BUF_ERROR) && m_z.avail_in == 0)
            return; // the rest comes with the next piece
        if (rc == Z_OK)
            continue;
        stop(Inflated::Kind::unreadable);
        return;
    }
}

Inflated GzipInflater::finish()
{
    // An empty body is cut too, as no member ended.
    if (m_kind == Inflated::Kind::whole && !m_memberEnded)
        m_kind = Inflated::Kind::cut;
    if (m_kind != Inflated::Kind::whole)
        return {m_kind, {}};
    return {m_kind, std::exchange(m_out, QByteArray())};
}

void GzipInflater::stop(Inflated::Kind kind)
{
    m_kind = kind;
    m_out = QByteArray(); // nothing of it is kept
}
