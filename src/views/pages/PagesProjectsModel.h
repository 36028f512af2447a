#pragma once

#include "models/PagesProject.h"

#include <QAbstractListModel>
#include <QList>

// The projects of the page shown, for the project list and grid.
class PagesProjectsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, StatusLineRole };

    explicit PagesProjectsModel(QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    void setProjects(const QList<PagesProject> &projects);
    const QList<PagesProject> &projects() const { return m_projects; }

private:
    QList<PagesProject> m_projects;
};
