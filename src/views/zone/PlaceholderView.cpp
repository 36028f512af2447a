/*
 * Builds a static page of a symbol, a title, a message and an optional card of features, from
 * values kept since construction. The constructor runs build() once and again after each change of
 * the user preferences, so fonts and colours are asked for anew. A rebuild first throws away the
 * whole widget tree, so no pointer to a label or row may be kept across a change.
 */
#include "views/zone/PlaceholderView.h"

#include "config/DesignSystem.h"
#include "services/UserPreferencesService.h"
#include "views/zone/CardFrame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

PlaceholderView::PlaceholderView(const QString &icon, const QString &title, const QString &message,
                                 const QList<PlaceholderFeature> &features, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_title(title), m_message(message), m_features(features)
{
    build();
    // With this view as the context object, the connection ends when the view is destroyed, so the
    // lambda cannot run on a dead page.
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this, [this] {
        // Only direct children are deleted, as each takes its own descendants with it. A recursive
        // list would also hold those descendants, and deleting them a second time would crash.
        qDeleteAll(findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        // The layout is no widget, so the line above leaves it in place. It must go before
        // build(), because Qt refuses a second layout on a widget that still has one.
        delete layout();
        build();
    });
}

void PlaceholderView::build()
{
    using C = DesignSystem::Color;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 32, 0, 32);
    outer->setSpacing(32);
    outer->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    // Header block.
    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(20);
    headerLayout->setAlignment(Qt::AlignHCenter);
    headerLayout->addWidget(makeSymbol(m_icon, 48, namedColor(C::secondaryLabel), header), 0, Qt::AlignHCenter);
    auto *texts = new QWidget(header);
    auto *textsLayout = new QVBoxLayout(texts);
    textsLayout->setContentsMargins(0, 0, 0, 0);
    textsLayout->setSpacing(8);
    auto *title = makeLabel(m_title, DesignSystem::systemFont(20, QFont::DemiBold), namedColor(C::primaryLabel), texts);
    title->setAlignment(Qt::AlignHCenter);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    auto *message = makeLabel(m_message, DesignSystem::systemFont(14), namedColor(C::secondaryLabel), texts);
    message->setObjectName(QStringLiteral("placeholderMessage"));
    message->setAlignment(Qt::AlignHCenter);
    message->setWordWrap(true);
    // A wrapped label centred in its column would be given its one-line hint's height and lose its last
    // line: its width and the height of all its lines at that width are set here.
    const int messageWidth = std::min(420, message->fontMetrics().horizontalAdvance(m_message) + 2);
    // With a text 300 pixels wide on one line the label gets 302; one of 900 pixels gets 420 and
    // wraps. Word wrap has to be on before heightForWidth() is asked, since the label measures
    // itself with its current settings.
    message->setFixedWidth(messageWidth);
    message->setMinimumHeight(message->heightForWidth(messageWidth));
    textsLayout->addWidget(title, 0, Qt::AlignHCenter);
    textsLayout->addWidget(message, 0, Qt::AlignHCenter);
    headerLayout->addWidget(texts, 0, Qt::AlignHCenter);
    outer->addWidget(header, 0, Qt::AlignHCenter);

    // Without features the page ends here, and the header alone is centred by the outer layout.
    if (m_features.isEmpty())
        return;

    // Feature block.
    auto *block = new QWidget(this);
    block->setObjectName(QStringLiteral("placeholderFeatures"));
    // Centred in its column the block would take its narrowest hint and wrap every description: it keeps
    // its full width instead.
    constexpr int blockWidth = 480;
    block->setFixedWidth(blockWidth);
    auto *blockLayout = new QVBoxLayout(block);
    blockLayout->setContentsMargins(0, 0, 0, 0);
    blockLayout->setSpacing(8);
    QFont captionFont = DesignSystem::systemFont(12, QFont::DemiBold);
    captionFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    blockLayout->addWidget(makeLabel(QStringLiteral("Coming in a future update").toUpper(), captionFont,
                                     namedColor(C::secondaryLabel), block));

    auto *card = new CardFrame(block);
    card->setFill([] { return namedColor(DesignSystem::Color::controlBackground); });
    card->setBorder([] { return namedColor(DesignSystem::Color::separator); }, 0.5);
    card->setRadius(12);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    cardLayout->setSpacing(0);
    for (qsizetype i = 0; i < m_features.size(); ++i) {
        const PlaceholderFeature &feature = m_features.at(i);
        auto *row = new QWidget(card);
        row->setObjectName(QStringLiteral("featureRow"));
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(16, 12, 16, 12);
        rowLayout->setSpacing(12);
        auto *iconHolder = new QWidget(row);
        // The fixed column makes the texts of all rows start at the same place whatever the
        // symbol's width: 16 of margin, 22 of icon and 12 of spacing put them at 50.
        iconHolder->setFixedWidth(22);
        auto *iconLayout = new QVBoxLayout(iconHolder);
        iconLayout->setContentsMargins(0, 0, 0, 0);
        iconLayout->addWidget(makeSymbol(feature.icon, 16, namedColor(C::secondaryLabel), iconHolder), 0,
                              Qt::AlignCenter);
        rowLayout->addWidget(iconHolder, 0, Qt::AlignVCenter);
        auto *textCol = new QVBoxLayout();
        textCol->setSpacing(1);
        textCol->addWidget(makeLabel(feature.title, DesignSystem::systemFont(14, QFont::Medium),
                                     namedColor(C::primaryLabel), row));
        auto *desc = makeLabel(feature.description, DesignSystem::systemFont(12), namedColor(C::secondaryLabel), row);
        desc->setWordWrap(true);
        // The row's text width: the block less the row's margins, the icon and the spacing.
        constexpr int textWidth = blockWidth - 16 - 16 - 22 - 12;
        // The width comes to 480 - 16 - 16 - 22 - 12 = 414. It repeats the numbers given to the
        // row above, so a change to the margins, the icon column or the spacing must be made here
        // too, or the height is measured for the wrong width.
        desc->setMinimumHeight(desc->heightForWidth(textWidth));
        textCol->addWidget(desc);
        rowLayout->addLayout(textCol, 1);
        cardLayout->addWidget(row);
        // Dividers stand only between rows: three features get two, a single one gets none.
        if (i + 1 < m_features.size())
            cardLayout->addWidget(makeDivider(56, card));
    }
    blockLayout->addWidget(card);
    outer->addWidget(block, 0, Qt::AlignHCenter);
}
