#pragma once

#include "models/CloudflareError.h"
#include "models/JsonDecoder.h"

#include <QList>
#include <QString>

#include <optional>

// The value of an on/off zone setting. Read and written as exactly "on", "off" or "zrt".
enum class OnOffValue { on, off, zrt };

template <>
struct JsonCoder<OnOffValue>
{
    static QString typeName() { return QStringLiteral("OnOffValue"); }
    static OnOffValue decode(const JsonValue &v);
    static QJsonValue encode(OnOffValue value);
};

// As a Boolean: true is written as on, false as off; anything read back but off counts as true.
OnOffValue onOffValue(bool enabled);
bool onOffBool(OnOffValue value);
QString onOffText(OnOffValue value);

// The "result" of a zone-setting reply, generic over the setting's value type T (any type JsonCoder
// knows: OnOffValue, a record with decode(), or another enumeration with its own JsonCoder).
template <typename T>
struct ZoneSettingResult
{
    std::optional<QString> id;
    T value{};
    std::optional<bool> editable;
    std::optional<QString> modifiedOn;

    static constexpr const char *jsonTypeName = "ZoneSettingResult";
    static ZoneSettingResult decode(const JsonReader &r)
    {
        ZoneSettingResult result;
        result.id = r.optionalText(FieldLimits::zoneSettingId);
        result.value = r.required<T>("value");
        result.editable = r.optional<bool>("editable");
        result.modifiedOn = r.optionalText(FieldLimits::zoneSettingModifiedOn);
        return result;
    }
};

// The reply to reading or writing a zone setting.
template <typename T>
struct ZoneSettingResponse
{
    bool success = false;
    std::optional<QList<CloudflareError>> errors;
    std::optional<ZoneSettingResult<T>> result;

    static constexpr const char *jsonTypeName = "ZoneSettingResponse";
    static ZoneSettingResponse decode(const JsonReader &r)
    {
        ZoneSettingResponse response;
        response.success = r.required<bool>("success");
        response.errors = CloudflareError::readList(r);
        response.result = r.optional<ZoneSettingResult<T>>("result");
        return response;
    }
};
