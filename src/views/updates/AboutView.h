#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

// The About screen shown in the main window's About sheet; "Close" asks the sheet to close.
class AboutView : public QWidget
{
    Q_OBJECT
public:
    struct Feature
    {
        QString icon;
        QString text;
    };
    static const QList<Feature> &features();
    // "Build <n>" when the build number is known and differs from the version; none otherwise.
    static std::optional<QString> buildLine(const std::optional<QString> &buildNumber, const QString &version);
    // "© <current year> The Larkspan Authors", the year read when called.
    static QString rightsNotice();
    static QString nonAffiliationNotice();

    explicit AboutView(QWidget *parent = nullptr);

signals:
    void closeRequested();
};
