#include "models/CloudflareError.h"

CloudflareError CloudflareError::decode(const JsonReader &r)
{
    CloudflareError e;
    e.code = r.required<qint64>("code");
    e.message = r.required<QString>("message");
    return e;
}
