#pragma once

#include <QList>
#include <QString>
#include <QWidget>

// One planned feature listed by a placeholder tab.
struct PlaceholderFeature
{
    QString icon; // symbol name
    QString title;
    QString description;
};

// The page of a zone tab whose feature is not built yet: a large symbol, a title, a message and, when
// there are any, the planned features under "Coming in a future update". Nothing on it reacts to input.
class PlaceholderView : public QWidget
{
    Q_OBJECT
public:
    PlaceholderView(const QString &icon, const QString &title, const QString &message,
                    const QList<PlaceholderFeature> &features, QWidget *parent = nullptr);

private:
    void build();

    QString m_icon;
    QString m_title;
    QString m_message;
    QList<PlaceholderFeature> m_features;
};
