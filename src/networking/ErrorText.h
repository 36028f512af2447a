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

// A failed read's text: the message alone, but for an answer whose body was not the API's (an HTML page)
// the status as well, since the message is then only the endpoint's fallback ("HTTP 500: Failed to list
// tunnels").
QString readFailureText(std::exception_ptr error);

// Like errorMessageOnly, but a decoding failure is spelled out by kind ("Type mismatch for …",
// "Value not found for …", "Missing field: …", "Data corrupted: …"); the load screens show this.
QString errorMessageSpellingOutDecoding(const std::exception &error);
QString errorMessageSpellingOutDecoding(std::exception_ptr error);
