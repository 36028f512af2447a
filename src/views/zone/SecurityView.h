#pragma once

#include "models/Zone.h"
#include "views/zone/PlaceholderView.h"

// The Security tab: a placeholder listing the zone's planned security features.
class SecurityView : public PlaceholderView
{
    Q_OBJECT
public:
    explicit SecurityView(const Zone &zone, QWidget *parent = nullptr);

    static QList<PlaceholderFeature> plannedFeatures();
};
