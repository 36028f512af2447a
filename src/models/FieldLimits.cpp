#include "models/FieldLimits.h"

#include <array>

namespace FieldLimits {

namespace {

using namespace Qt::StringLiterals;

constexpr std::array entries{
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

// UTF-8 length of `text`, counted only until it passes `limit`.
qsizetype utf8BytesUpTo(const QString &text, qsizetype limit)
{
    qsizetype bytes = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n && bytes <= limit; ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80)
            bytes += 1;
        else if (c < 0x800)
            bytes += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            bytes += 4;
            ++i;
        } else
            bytes += 3; // a lone surrogate goes out as U+FFFD
    }
    return bytes;
}

} // namespace

std::span<const FieldLimit> table()
{
    return entries;
}

bool withinLimit(const QString &text, const FieldLimit &field)
{
    // Every UTF-16 unit is at least one byte of UTF-8, so a text longer than the limit in units is past it
    // either way, and only a text of at most `limit` units is ever walked.
    if (text.size() > field.limit)
        return false;
    if (field.unit == LimitUnit::characters)
        return true;
    return utf8BytesUpTo(text, field.limit) <= field.limit;
}

QString bounded(const QString &text, const FieldLimit &field, const QString &codingPath)
{
    if (field.kind == FieldKind::shown)
        return BoundedText::cut(text, field.limit);
    if (!withinLimit(text, field))
        throw FieldPastLimit(codingPath, field);
    return text;
}

QString leftOutText(int count)
{
    if (count <= 0)
        return {};
    if (count == 1)
        return u"1 item with a name or value longer than the API allows was left out."_s;
    return u"%1 items with a name or value longer than the API allows were left out."_s.arg(count);
}

} // namespace FieldLimits

FieldPastLimit::FieldPastLimit(const QString &codingPath, const FieldLimit &field)
    : DecodingError(Kind::dataCorrupted, codingPath,
                    QStringLiteral("A %1 longer than the API allows (%2 %3)")
                        .arg(QString::fromLatin1(field.key))
                        .arg(field.limit)
                        .arg(field.unit == LimitUnit::utf8Bytes ? QStringLiteral("bytes")
                                                                : QStringLiteral("characters")))
{
}
