#pragma once

#include <QWidget>


// How to create the API token and which permission rows it needs, by feature. Fixed content;
// follows the appearance preferences. Embedded in settings and shown in PermissionsGuideSheet.
class TokenPermissionsGuideView : public QWidget
{
    Q_OBJECT
public:
    explicit TokenPermissionsGuideView(QWidget *parent = nullptr);
};

