#pragma once

#include <QByteArray>

// Bodies a server sends with Content-Encoding: gzip, made with zlib.
namespace Gzip {

// One gzip member holding `data`.
QByteArray compress(const QByteArray &data);

// One gzip member that inflates to `mebibytes` MiB of zero bytes, made in a millisecond or so rather than
// by deflating all of them: each MiB is deflated after a full flush, so every block after the first is
// the same bytes, and the trailer's CRC-32 is combined from the first one's.
QByteArray bomb(int mebibytes);

} // namespace Gzip
