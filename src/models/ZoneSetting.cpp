/*
 * Maps OnOffValue to and from its JSON text through one table, so both directions agree, and
 * converts it to and from a Boolean.
 */
#include "models/ZoneSetting.h"

namespace {

constexpr JsonEnumEntry<OnOffValue> kOnOffTexts[] = {
    {"on", OnOffValue::on},
    {"off", OnOffValue::off},
    {"zrt", OnOffValue::zrt},
};

} // namespace

OnOffValue JsonCoder<OnOffValue>::decode(const JsonValue &v)
{
    return decodeJsonEnum(v, kOnOffTexts, typeName());
}

QJsonValue JsonCoder<OnOffValue>::encode(OnOffValue value)
{
    return onOffText(value);
}

QString onOffText(OnOffValue value)
{
    return jsonEnumText(value, kOnOffTexts);
}

OnOffValue onOffValue(bool enabled)
{
    return enabled ? OnOffValue::on : OnOffValue::off;
}

bool onOffBool(OnOffValue value)
{
    // A zrt passed through bool and back comes out as on.
    return value != OnOffValue::off;
}
