/*
 * Builds gzip data with zlib, either by deflating the input whole or by assembling a member from
 * repeated compressed blocks and a handwritten trailer. Both ways share deflateSome(), which runs
 * the stream until its output is drained.
 */
#include "support/Gzip.h"

#include <zlib.h>

namespace {

QByteArray littleEndian(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    // Lowest byte first, as the gzip trailer needs: 0x200000, the length of 2 MiB, becomes 00 00
    // 20 00.
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

// Deflates `data` into `z` with `flush`, returning what came out.
QByteArray deflateSome(z_stream &z, const QByteArray &data, int flush)
{
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    z.avail_in = uInt(data.size());
    QByteArray out;
    char buffer[64 * 1024];
    int rc = Z_OK;
    do {
        z.next_out = reinterpret_cast<Bytef *>(buffer);
        z.avail_out = sizeof buffer;
        rc = deflate(&z, flush);
        // A completely filled buffer may mean more output is pending, so the loop goes on even
        // when all input is consumed.
        out.append(buffer, qsizetype(sizeof buffer - z.avail_out));
    } while (rc == Z_OK && (z.avail_in > 0 || z.avail_out == 0));
    return out;
}

} // namespace

namespace Gzip {

QByteArray compress(const QByteArray &data)
{
    z_stream z{};
    // Adding 16 to the window bits makes zlib write a gzip header instead of a zlib one.
    deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray out = deflateSome(z, data, Z_FINISH);
    deflateEnd(&z);
    return out;
}

QByteArray bomb(int mebibytes)
{
    const QByteArray zeros(1024 * 1024, '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    const QByteArray first = deflateSome(z, zeros, Z_FULL_FLUSH); // with the gzip header
    const QByteArray block = deflateSome(z, zeros, Z_FULL_FLUSH);
    deflateEnd(&z);
    const uLong crcOfOne = crc32(0, reinterpret_cast<const Bytef *>(zeros.constData()), uInt(zeros.size()));
    uLong crc = crcOfOne;
    QByteArray out = first;
    // The last 10 bytes are the final block (2), the CRC-32 (4) and the length (4).
    out.reserve(first.size() + block.size() * (mebibytes - 1) + 10);
    for (int i = 1; i < mebibytes; ++i) {
        out += block;
        crc = crc32_combine(crc, crcOfOne, z_off_t(zeros.size()));
    }
    // An empty final block (fixed codes, end of block at once), then CRC-32 and length modulo 2^32.
    out += QByteArray("\x03\x00", 2);
    out += littleEndian(quint32(crc));
    out += littleEndian(quint32(quint64(mebibytes) * quint64(zeros.size())));
    return out;
}

} // namespace Gzip
