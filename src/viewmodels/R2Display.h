#pragma once

#include <QString>

#include <optional>

// The texts the R2 screens show for API values.
namespace R2Display {

// "N/A" without a size, else the kit's byte count.
QString sizeText(std::optional<qint64> size);
// "N/A" without a time stamp; an internet date-time with a fraction of any length as a medium date and
// short time in local time; any other text (one without fractional seconds included) unchanged.
QString dateText(const std::optional<QString> &lastModified);
// The bucket's location upper-cased, "AUTO" when it has none.
QString locationLabel(const std::optional<QString> &location);
// The text after the last "/", a trailing "/" ignored ("a/b/" -> "b"); the whole key without one.
QString lastPathComponent(const QString &key);
// The file name a download proposes: the key's last part with its hidden characters written out (a
// right-to-left override must not turn "exe" into "gpj" in the save dialog or in the folder) and its leading
// dots dropped (a hidden file would not be seen), "download" when nothing usable is left.
QString proposedFileName(const QString &key);

} // namespace R2Display
