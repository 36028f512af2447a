#include <gtest/gtest.h>

#include "models/JsonDecoder.h"

#include <QJsonDocument>
#include <QStringList>

// Decoded texts share their storage with the other short texts of the same decode. These tests check
// that each one still behaves as an ordinary, independent QString: right content, survives the rest,
// changes without touching its neighbours.

namespace {

struct Entry
{
    QString name;
    std::optional<QStringList> tags;
    static Entry decode(const JsonReader &r) { return {r.required<QString>("name"), r.optional<QStringList>("tags")}; }
};

struct Entries
{
    QList<Entry> entries;
    static Entries decode(const JsonReader &r) { return {r.required<QList<Entry>>("entries")}; }
};

QByteArray entriesJson(const QStringList &names)
{
    QJsonArray array;
    for (const QString &name : names)
        array.append(QJsonObject{{QStringLiteral("name"), name},
                                 {QStringLiteral("tags"), QJsonArray{name + QStringLiteral(":tag")}}});
    return QJsonDocument(QJsonObject{{QStringLiteral("entries"), array}}).toJson(QJsonDocument::Compact);
}

bool isZeroTerminated(const QString &s)
{
    return s.utf16()[s.size()] == 0;
}

} // namespace

TEST(JsonDecoderTexts, TextsOfEveryKindDecodeExactly)
{
    const QStringList names = {
        QStringLiteral("a"),
        QString(),                                   // empty
        QStringLiteral("caf\u00e9 \u65e5\u672c \U0001F600"), // Latin-1, CJK and a surrogate pair
        QStringLiteral("quote \" backslash \\ tab \t newline \n"),
        QString(300, QLatin1Char('x')),              // longer than the shared pieces
        QString(5000, QLatin1Char('y')),
    };
    const Entries decoded = decodeJson<Entries>(entriesJson(names));
    ASSERT_EQ(decoded.entries.size(), names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        const Entry &e = decoded.entries.at(i);
        EXPECT_EQ(e.name, names.at(i)) << i;
        EXPECT_TRUE(e.name.isEmpty() || isZeroTerminated(e.name)) << i;
        ASSERT_TRUE(e.tags.has_value());
        EXPECT_EQ(*e.tags, QStringList{names.at(i) + QStringLiteral(":tag")}) << i;
    }
}

TEST(JsonDecoderTexts, TextsOutliveTheirNeighboursAndChangeIndependently)
{
    // Enough texts to fill several shared blocks.
    QStringList names;
    for (int i = 0; i < 5000; ++i)
        names.append(QStringLiteral("host%1.example.com").arg(i));

    QStringList kept;
    {
        const Entries decoded = decodeJson<Entries>(entriesJson(names));
        ASSERT_EQ(decoded.entries.size(), names.size());
        for (qsizetype i = 0; i < decoded.entries.size(); i += 997)
            kept.append(decoded.entries.at(i).name);
        // A change to one text while the others are alive leaves the others as they were.
        Entry first = decoded.entries.at(0);
        first.name.append(QStringLiteral("-changed"));
        first.name[0] = QLatin1Char('H');
        EXPECT_EQ(first.name, QStringLiteral("Host0.example.com-changed"));
        EXPECT_EQ(decoded.entries.at(0).name, names.at(0));
        EXPECT_EQ(decoded.entries.at(1).name, names.at(1));
        EXPECT_EQ((*decoded.entries.at(1).tags).at(0), names.at(1) + QStringLiteral(":tag"));
    }

    // The decode is gone; the kept texts are intact and still usable as ordinary strings.
    for (qsizetype k = 0; k < kept.size(); ++k) {
        EXPECT_EQ(kept.at(k), names.at(k * 997));
        EXPECT_TRUE(isZeroTerminated(kept.at(k)));
    }
    // The last text holding a block may grow, shrink and be cleared.
    QString last = kept.takeLast();
    kept.clear();
    last.append(QString(20000, QLatin1Char('z')));
    EXPECT_EQ(last.size(), names.at(4985).size() + 20000);
    EXPECT_TRUE(last.startsWith(names.at(4985)));
    last.truncate(4);
    last.squeeze();
    EXPECT_EQ(last, QStringLiteral("host"));
    EXPECT_TRUE(isZeroTerminated(last));
}

TEST(JsonDecoderTexts, AlreadyParsedValuesDecodeToTheSameTexts)
{
    const QStringList names = {QStringLiteral("one"), QStringLiteral("caf\u00e9")};
    const QJsonValue parsed = parseJson(entriesJson(names));
    const Entries decoded = decodeJsonValue<Entries>(parsed);
    ASSERT_EQ(decoded.entries.size(), 2);
    EXPECT_EQ(decoded.entries.at(0).name, names.at(0));
    EXPECT_EQ(decoded.entries.at(1).name, names.at(1));
}
