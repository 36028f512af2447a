#pragma once

#include <QString>

#include <optional>

// Gives a text characters of its own. A decoded text shares one block with the other short texts of
// its answer (JsonDecodeContext::pooledCopy), so a store that keeps a few texts from each of many
// answers (the run log, the DNS history) takes them through this, or every kept text holds on to a
// whole block.
inline void ownCharacters(QString &text)
{
    if (!text.isEmpty())
        text = QString(text.constData(), text.size());
}

inline void ownCharacters(std::optional<QString> &text)
{
    if (text)
        ownCharacters(*text);
}
