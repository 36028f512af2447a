#pragma once

#include <QString>

#include <exception>

// The two ways screens word a failed operation as one line. They differ only in whether an HTTP
// failure shows its status: "HTTP <status>: <message>" versus the message alone. Any other error
// (decoding, transport, anything deriving from std::exception) gives its own text under both.
QString errorMessageWithStatus(std::exception_ptr error);
QString errorMessageOnly(std::exception_ptr error);

QString errorMessageWithStatus(const std::exception &error);
QString errorMessageOnly(const std::exception &error);

// Like errorMessageOnly, but a decoding failure is spelled out by kind ("Type mismatch for …",
// "Value not found for …", "Missing field: …", "Data corrupted: …"); the load screens show this.
QString errorMessageSpellingOutDecoding(const std::exception &error);
QString errorMessageSpellingOutDecoding(std::exception_ptr error);
