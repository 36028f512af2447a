/*
 * Serves a flat list of projects to item views, turning each project into text according to the
 * role asked for. The list is swapped as a whole, so a row is just a position in the current one.
 */
#include "views/pages/PagesProjectsModel.h"

#include "views/components/ElidedName.h"

#include "models/HiddenCharacters.h"
#include "views/pages/PagesText.h"

PagesProjectsModel::PagesProjectsModel(QObject *parent) : QAbstractListModel(parent) {}

int PagesProjectsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_projects.size());
}

QVariant PagesProjectsModel::data(const QModelIndex &index, int role) const
{
    // An index past the end yields an empty QVariant instead of an out-of-range read.
    if (!index.isValid() || index.row() >= m_projects.size())
        return {};
    const PagesProject &project = m_projects[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return shownRowText(project.name);
    case NameRole:
        return project.name;
    case Qt::AccessibleTextRole: {
        // With no status the spoken text is the name alone, without a trailing comma.
        const auto status = PagesText::projectStatusLine(project);
        return status ? shownName(project.name) + QStringLiteral(", ") + *status : shownName(project.name);
    }
    case StatusLineRole:
        if (const auto status = PagesText::projectStatusLine(project))
            return *status;
        return {};
    default:
        return {};
    }
}

void PagesProjectsModel::setProjects(const QList<PagesProject> &projects)
{
    // The assignment must stay between the two reset calls, so that views drop their old indexes
    // before the rows change.
    beginResetModel();
    m_projects = projects;
    endResetModel();
}
