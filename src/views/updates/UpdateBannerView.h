#pragma once

#include <QString>
#include <QWidget>

// One-line bar across the main window announcing an available update, with a "View update" button.
class UpdateBannerView : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateBannerView(const QString &version, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
