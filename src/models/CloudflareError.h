#pragma once

#include "models/JsonDecoder.h"

#include <QString>

// One entry of an API envelope's "errors".
struct CloudflareError
{
    qint64 code = 0;
    QString message;

    static constexpr const char *jsonTypeName = "CloudflareError";
    static CloudflareError decode(const JsonReader &r);
};
