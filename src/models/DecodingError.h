#pragma once

#include <QString>

#include <exception>
#include <string>

// A value read from JSON did not have the shape its record requires. Carries what went wrong, the
// coding path to the failing value ("result[3].ttl") and a readable English text as what().
class DecodingError : public std::exception
{
public:
    enum class Kind {
        keyNotFound,   // a required key is missing; key() names it
        valueNotFound, // a required value is null; typeName() names the expected type
        typeMismatch,  // a value has another JSON type (or is not a whole number); typeName() as above
        dataCorrupted, // not readable JSON, or a value outside what the type allows
    };

    DecodingError(Kind kind, QString codingPath, QString detail, QString key = {}, QString typeName = {});

    Kind kind() const { return m_kind; }
    // Path of keys and list indexes to the failing value; empty for the top level.
    QString codingPath() const { return m_codingPath; }
    // The missing key's JSON name (keyNotFound only).
    QString key() const { return m_key; }
    // The expected type's plain name, e.g. "String", "Int", "Bool", "Array<String>" (typeMismatch, valueNotFound).
    QString typeName() const { return m_typeName; }
    // Where and why, e.g. "Expected Int but found a string at result[3].ttl."
    QString context() const { return m_context; }

    // "The data couldn't be read. " followed by context().
    const char *what() const noexcept override { return m_what.c_str(); }
    QString message() const { return QString::fromStdString(m_what); }

private:
    Kind m_kind;
    QString m_codingPath;
    QString m_key;
    QString m_typeName;
    QString m_context;
    std::string m_what;
};
