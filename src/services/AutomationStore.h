#pragma once

#include "models/JsonDecoder.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

// Reading and writing the automation files: one JSON array of records, pretty-printed with sorted keys,
// written atomically and private to the user.
namespace AutomationStore {

template <typename T>
struct ReadResult
{
    QList<T> items;
    bool unreadable = false; // a file exists but could not be read or decoded as a whole
};

template <typename T>
ReadResult<T> readList(const QString &path)
{
    ReadResult<T> result;
    QFile file(path);
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        result.unreadable = true;
        return result;
    }
    try {
        result.items = decodeJson<QList<T>>(file.readAll());
    } catch (const std::exception &) {
        result.unreadable = true; // partial results are never kept
    }
    return result;
}

// Replaces the file whole or not at all; `failure` then says why ("Could not save "<name>": <cause>").
bool writeBytes(const QString &path, const QByteArray &bytes, QString *failure = nullptr);

template <typename T>
bool writeList(const QString &path, const QList<T> &items, QString *failure = nullptr)
{
    return writeBytes(path, encodeJson(items, true), failure);
}

// Moves the file to "<name>.corrupt-<UTC yyyyMMddTHHmmssZ>"; returns the new path (empty when nothing moved).
QString moveAside(const QString &path);

} // namespace AutomationStore
