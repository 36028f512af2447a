#pragma once

#include <QString>
#include <QWidget>

#include <optional>

// What stands for a section whose screen has not been built yet. Such a section is not offered (hasScreen).
class PlaceholderScreen : public QWidget
{
    Q_OBJECT
public:
    PlaceholderScreen(const QString &title, const QString &symbol, QWidget *parent = nullptr);
    QString title() const { return m_title; }

private:
    QString m_title;
};

// The token and account a section screen is opened with.
struct SectionContext
{
    std::optional<QString> token;
    std::optional<QString> accountId;
};
