/*
 * Checks the two helpers that assign a field and then call the given signal members. setNotifying
 * compares first and stays silent for an equal value, while replaceNotifying emits regardless. A
 * Recorder logs each call, so the tests can check the order as well as the number.
 */
#include <gtest/gtest.h>

#include "viewmodels/NotifyingSetter.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace {

// Stands in for a view model: its "signals" write down that they were emitted, in order.
struct Recorder
{
    std::optional<QString> text;
    QStringList emitted;
    void textChanged() { emitted << QStringLiteral("textChanged"); }
    void changed() { emitted << QStringLiteral("changed"); }
};

} // namespace

TEST(NotifyingSetter, StoresAndEmitsInOrderOnlyWhenTheValueChanges)
{
    Recorder model;
    setNotifying(&model, model.text, std::optional<QString>(QStringLiteral("a")), &Recorder::textChanged,
                 &Recorder::changed);
    EXPECT_EQ(model.text, QStringLiteral("a"));
    EXPECT_EQ(model.emitted, QStringList({QStringLiteral("textChanged"), QStringLiteral("changed")}));

    // Emptied so that only the second call, with the same value, is measured.
    model.emitted.clear();
    setNotifying(&model, model.text, std::optional<QString>(QStringLiteral("a")), &Recorder::textChanged,
                 &Recorder::changed);
    EXPECT_TRUE(model.emitted.isEmpty()) << "an equal value tells no one";

    // Going from "a" to no value counts as a change, and a single signal is accepted as well as
    // two.
    setNotifying(&model, model.text, std::optional<QString>(), &Recorder::textChanged);
    EXPECT_EQ(model.text, std::nullopt);
    EXPECT_EQ(model.emitted, QStringList({QStringLiteral("textChanged")}));
}

TEST(NotifyingSetter, ReplacingEmitsEvenForAnEqualValue)
{
    Recorder model;
    model.text = QStringLiteral("a");
    // The signals are passed in the opposite order to the first test, which shows that the order
    // of the arguments decides, not that of the declarations.
    replaceNotifying(&model, model.text, std::optional<QString>(QStringLiteral("a")), &Recorder::changed,
                     &Recorder::textChanged);
    EXPECT_EQ(model.emitted, QStringList({QStringLiteral("changed"), QStringLiteral("textChanged")}));
}
