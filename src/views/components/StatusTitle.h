#pragma once

#include <QString>

// A status, a type or a plan from a server as a screen titles it: "active" → "Active", "pending update" →
// "Pending Update" (first letter of each word upper case, the rest lower), bounded to BoundedText::fieldChars
// with both ends kept, hidden characters written out.
QString capitalizedWords(const QString &text);
