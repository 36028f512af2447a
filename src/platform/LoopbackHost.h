#pragma once

class QString;

// Whether a host names this machine: "localhost" (any case), 127.0.0.0/8 or ::1. What the app lets
// settings from outside point at, and where it trusts a certificate the suite brings.
bool isLoopbackHost(const QString &host);
