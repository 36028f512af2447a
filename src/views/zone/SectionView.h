#pragma once

#include <QString>
#include <QWidget>

class QVBoxLayout;
class CardFrame;

// A titled card: the title in the section-title style above a rounded card holding the content, whose
// items are stacked without spacing. Used by the zone overview, the add-zone sheet and the SSL/TLS tab.
class SectionView : public QWidget
{
    Q_OBJECT
public:
    explicit SectionView(const QString &title, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    // Appends `content` to the card (the card takes it over).
    void addContent(QWidget *content);
    QWidget *card() const;

private:
    QString m_title;
    CardFrame *m_card = nullptr;
    QVBoxLayout *m_cardLayout = nullptr;
};
