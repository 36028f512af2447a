/*
 * Decides whether texts and JSON values are within their limits, cuts or refuses texts, and words
 * the errors for what is past a limit. Texts go through bounded, which either shortens a shown
 * text or checks a sent-back one with withinLimit and throws FieldPastLimit. JSON values are first
 * estimated by walking them with a lower and an upper size, and are written out only when the
 * estimate can't decide. The arrays at the top gather the header's entries for the table
 * functions.
 */
#include "models/FieldLimits.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <array>

namespace FieldLimits {

namespace {

using namespace Qt::StringLiterals;

// The array's size follows from this list. An entry declared in the header but not added here
// still works for a decoder that names it, but is missing from table().
constexpr std::array entries{
    errorMessage, causeMessage, apiMessage,
    accountId, accountName, accountType, accountStatus,
    userId, userEmail, userUsername, userFirstName, userLastName, tokenStatus,
    zoneId, zoneNameField, zoneStatus, zoneType, zoneVerificationKey, zoneModifiedOn, zoneCreatedOn,
    zoneActivatedOn, zonePermissions, zoneNameServers, zoneOriginalNameServers, zoneOriginalRegistrar,
    zoneOriginalDnshost, zoneOwnerId, zoneOwnerName, zoneOwnerType, zoneAccountId, zoneAccountName,
    planId, planName, planCurrency, planFrequency, zoneSettingId, zoneSettingModifiedOn,
    recordId, recordTypeField, recordNameField, recordContentField, recordZoneId, recordZoneName,
    recordCreatedOn, recordModifiedOn, recordCommentField, recordTags, deletedRecordId, deletedZoneId,
    namespaceId, namespaceTitleField, kvKeyName, kvCursor,
    bucketNameField, bucketCreationDate, bucketLocation, bucketStorageClass,
    objectKey, objectEtag, objectLastModified, objectStorageClass, r2Cursor,
    workerId, workerCreatedOn, workerModifiedOn, workerUsageModel, workerCompatibilityDate,
    routeId, routePattern, routeScript, secretNameField, secretType, tailId, tailExpiresAt, tailUrl,
    projectName, projectSubdomain, projectDomains, projectCreatedOn, deploymentId, deploymentUrl,
    deploymentEnvironment, deploymentCreatedOn, stageName, stageStatus, pagesDomainName, pagesDomainStatus,
    tunnelId, tunnelNameField, tunnelStatus, tunnelType, tunnelCreatedAt, tunnelDeletedAt,
    tunnelConnsActiveAt, tunnelConnsInactiveAt, connectionId, connectionColo, connectionOpenedAt,
    connectionOriginIp, ingressHostname, ingressService, ingressPath, configAccountId, configTunnelId,
    configSource,
    packId, packType, packHosts, packStatus, certificateId, certificateStatus, certificateExpiresOn, ctEmails,
};

constexpr std::array lists{
    zoneNameServerList, zoneOriginalNameServerList, zonePermissionList, recordTagList, projectDomainList,
    packHostList, packCertificateList, ctEmailList, tunnelConnectionList, ingressRuleList, errorList, messageList,
    errorChainList, workerScriptListing, workerRouteListing, workerSecretListing, certificatePackListing,
};

constexpr std::array numbers{
    recordTtl, recordPriority, resultPage, resultPerPage, resultCount, resultTotalCount, resultTotalPages,
    kvKeyCount, kvExpiration, objectSize, zoneDevelopmentMode, pageRuleQuota, metaStep, tunnelConfigVersion,
    tunnelTotalPages, pagesPage, pagesTotalPages, errorCode, planPrice, hstsMaxAge,
};

constexpr std::array values{recordData, kvMetadata, ingressRule, tunnelConfig, errorResult};

// The compact size of a value, bounded both ways: each UTF-16 unit takes 1 to 6 bytes written out (an escape),
// a number 1 to 24. Walking stops once `lower` passes the limit.
struct SizeBounds
{
    // The true size lies between the two as far as the walk has come, so each part must add its
    // least and its most.
    qsizetype lower = 0;
    qsizetype upper = 0;
    void add(qsizetype least, qsizetype most)
    {
        lower += least;
        upper += most;
    }
};

// False when `value` nests deeper than `depth`.
bool addCompactSize(const QJsonValue &value, qsizetype limit, int depth, SizeBounds &size)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        size.add(4, 4);
        return true;
    case QJsonValue::Bool:
        size.add(4, 5);
        return true;
    case QJsonValue::Double:
        // The longest figure is like -2.2250738585072014e-308, which has 24 characters.
        size.add(1, 24);
        return true;
    case QJsonValue::String: {
        const qsizetype units = value.toString().size();
        // The 2 is for the quotes: a text of 2 units takes 4 to 14 bytes.
        size.add(2 + units, 2 + 6 * units);
        return true;
    }
    case QJsonValue::Array: {
        // Each list or object uses one level and a plain value none. With a depth of 4, four
        // nested lists pass and a fifth inside them fails.
        if (depth <= 0)
            return false;
        const QJsonArray array = value.toArray();
        size.add(2, 2);
        // Stopping early still returns true, so the caller must check `lower` itself. Deeper
        // levels left unwalked don't matter, since the value is already too large.
        for (qsizetype i = 0, n = array.size(); i < n && size.lower <= limit; ++i) {
            if (i > 0)
                size.add(1, 1); // the comma before it
            if (!addCompactSize(array.at(i), limit, depth - 1, size))
                return false;
        }
        return true;
    }
    case QJsonValue::Object: {
        if (depth <= 0)
            return false;
        const QJsonObject object = value.toObject();
        size.add(2, 2);
        for (auto it = object.begin(), end = object.end(); it != end && size.lower <= limit; ++it) {
            if (it != object.begin())
                size.add(1, 1); // the comma before it
            const qsizetype units = it.key().size();
            // For {"a":1} the least is 2 for the braces, 4 for the key and 1 for the number: 7
            // bytes, its exact size.
            size.add(3 + units, 3 + 6 * units); // the key in quotes, and the colon
            if (!addCompactSize(it.value(), limit, depth - 1, size))
                return false;
        }
        return true;
    }
    }
    return true;
}

// UTF-8 length of `text`, counted only until it passes `limit`.
qsizetype utf8BytesUpTo(const QString &text, qsizetype limit)
{
    // The count may end a few bytes past `limit`, which is enough for the caller's comparison. It
    // is the full length only when it is within the limit.
    qsizetype bytes = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n && bytes <= limit; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            // A surrogate pair is one character of 4 bytes, so its second unit is skipped here and
            // not counted again.
            bytes += 4;
            ++i;
        } else if (QChar::isSurrogate(c))
            bytes += 1; // a lone surrogate goes out as "?"
        else
            bytes += 3;
    }
    return bytes;
}

} // namespace

// The span points into a constant array that lives as long as the program, so a caller may keep
// it. The same holds for the three tables below.
std::span<const FieldLimit> table()
{
    return entries;
}

std::span<const ListLimit> listTable()
{
    return lists;
}

std::span<const NumberRange> numberTable()
{
    return numbers;
}

std::span<const ValueLimit> valueTable()
{
    return values;
}

bool withinLimit(const QJsonValue &value, const ValueLimit &limit)
{
    SizeBounds size;
    // Both tests are needed: a false result means too deep, while a walk cut short by size returns
    // true with `lower` past the limit.
    if (!addCompactSize(value, limit.bytes, limit.depth, size) || size.lower > limit.bytes)
        return false;
    // With a limit of 8192, an object holding one text of 1000 units under the key "a" has an
    // upper size of 6013 and passes here. With 2000 units the upper size is 12013 and the lower
    // 2008, so it has to be written out.
    if (size.upper <= limit.bytes)
        return true;
    // Near the limit: written out, which costs no more than the limit allows.
    const QJsonDocument document = value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject());
    // A QJsonDocument holds a list or an object, so a plain value is wrapped in a list and the two
    // brackets taken off again: true is written as [true], 6 bytes, and counts 4.
    const qsizetype bytes = value.isArray() || value.isObject() ? document.toJson(QJsonDocument::Compact).size()
                                                                : QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).size() - 2;
    return bytes <= limit.bytes;
}

bool withinLimit(const QString &text, const FieldLimit &field)
{
    // Every UTF-16 unit is at least one byte of UTF-8, so a text longer than the limit in units is past it
    // either way, and only a text of at most `limit` units is ever walked.
    if (text.size() > field.limit)
        return false;
    // Characters are counted as UTF-16 units, so one outside the basic plane, such as an emoji,
    // counts as 2.
    if (field.unit == LimitUnit::characters)
        return true;
    // A key of 200 characters of 3 bytes each is within 512 units but takes 600 bytes, so it is
    // refused here.
    return utf8BytesUpTo(text, field.limit) <= field.limit;
}

QString bounded(const QString &text, const FieldLimit &field, const QString &codingPath)
{
    // A shown text is shortened and not refused, so its length can't make a record fail.
    if (field.kind == FieldKind::shown)
        return BoundedText::cut(text, field.limit);
    // A shortened name would name something else when sent back, so it is refused: an id of 33
    // characters against a limit of 32 throws.
    if (!withinLimit(text, field))
        throw FieldPastLimit(codingPath, field);
    return text;
}

QString leftOutText(int count)
{
    // Zero or less gives a null string, so a caller can test the text for being empty.
    if (count <= 0)
        return {};
    if (count == 1)
        return u"1 item with a name or value longer than the API allows was left out."_s;
    return u"%1 items with a name or value longer than the API allows were left out."_s.arg(count);
}

} // namespace FieldLimits

// Passed on as dataCorrupted, so code that catches DecodingError handles it too; key() and
// typeName() stay empty. For a record's name the detail reads "A name longer than the API allows
// (255 characters)".
FieldPastLimit::FieldPastLimit(const QString &codingPath, const FieldLimit &field)
    : DecodingError(Kind::dataCorrupted, codingPath,
                    QStringLiteral("A %1 longer than the API allows (%2 %3)")
                        .arg(QString::fromLatin1(field.key))
                        .arg(field.limit)
                        .arg(field.unit == LimitUnit::utf8Bytes ? QStringLiteral("bytes")
                                                                : QStringLiteral("characters")))
{
}

// For a record's tags the detail reads "A list tags longer than the API allows (100 entries)".
FieldPastLimit::FieldPastLimit(const QString &codingPath, const ListLimit &list)
    : DecodingError(Kind::dataCorrupted, codingPath,
                    QStringLiteral("A list %1 longer than the API allows (%2 entries)")
                        .arg(QString::fromLatin1(list.key))
                        .arg(list.most))
{
}

// The detail gives both bounds, since withinLimit doesn't tell which one was passed, and leaves
// the place to `codingPath`. For a record's data it ends with "(8192 bytes, 4 levels)".
FieldPastLimit::FieldPastLimit(const QString &codingPath, const ValueLimit &value)
    : DecodingError(Kind::dataCorrupted, codingPath,
                    QStringLiteral("A value larger or deeper than the API allows (%1 bytes, %2 levels)")
                        .arg(value.bytes)
                        .arg(value.depth))
{
}
