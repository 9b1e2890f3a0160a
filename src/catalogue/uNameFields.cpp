/*
 * Builds the title, author and publisher rows of an entry window and their type-ahead lookups. The
 * constructor makes the widgets, and buildLookups must follow once the window's later fields
 * exist, since it chains each box's Enter to the next box and the publisher's to the date field.
 * openOrganizer and hideLists work on the lookups built there.
 */
#include "catalogue/uNameFields.h"

#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <memory>

#include "catalogue/uAuthor.h"
#include "catalogue/uPublisher.h"
#include "catalogue/uTitle.h"
#include "ui/desk_controls.h"
#include "ui/type_ahead.h"

NameFields::NameFields(ui::AppContext& ctx, QWidget* box, QGridLayout* grid, const Captions& captions)
    : m_ctx(ctx) {
    const char* editNames[3] = {"edtTITLE", "edtAuthor", "edtPUBLISHER"};
    const char* arrowNames[3] = {"sbtTITLE", "sbtAuthor", "sbtPUBLISHER"};
    const char* organizerNames[3] = {"bbtTitleOrganizer", "bbtAuthorOrganizer", "bbtPublOrganizer"};
    // The arrow and organizer buttons take no focus, so Tab moves straight from box to box.
    for (int i = 0; i < 3; ++i) {
        m_edits[i] = ui::namedLineEdit(box, editNames[i], 100);
        m_arrows[i] = new QToolButton(box);
        m_arrows[i]->setObjectName(arrowNames[i]);
        m_arrows[i]->setArrowType(Qt::DownArrow);
        m_arrows[i]->setFocusPolicy(Qt::NoFocus);
        m_organizers[i] = new QPushButton(captions.organizers[i], box);
        m_organizers[i]->setObjectName(organizerNames[i]);
        m_organizers[i]->setFocusPolicy(Qt::NoFocus);
        grid->addWidget(new QLabel(captions.fields[i], box), i, 0);
        grid->addWidget(m_edits[i], i, 1);
        grid->addWidget(m_arrows[i], i, 2);
        grid->addWidget(m_organizers[i], i, 3);
    }
    m_edits[kTitle]->setToolTip(
        "If the Title was found in the Table, you may copy the variable to the new record.");
}

// Only the title lookup captures extra fields and keeps its text on Escape. A found, captured or
// escaped publisher all move the focus to afterPublisher, and the arrow buttons call downPressed
// on their own lookup.
void NameFields::buildLookups(QWidget* window, const Lists& lists, QLineEdit* afterPublisher) {
    using Config = ui::TypeAheadField::Config;
    for (int i = 0; i < 3; ++i) {
        Config config = Config::nameList(lists.queries[i], lists.tables[i],
                                         i == kTitle ? "TITLE" : i == kAuthor ? "AUTHOR" : "PUBLISHER",
                                         lists.tableObjects[i]);
        if (i == kTitle) {
            config.captureExtras = lists.titleExtras;
            config.escapeStays = true;
        }
        m_lookups[i] = new ui::TypeAheadField(m_ctx, m_edits[i], config, window);
        QObject::connect(m_arrows[i], &QToolButton::clicked, window,
                         [lookup = m_lookups[i]] { lookup->downPressed(); });
    }
    m_lookups[kTitle]->setNextField(m_edits[kAuthor]);
    m_lookups[kAuthor]->setNextField(m_edits[kPublisher]);
    m_lookups[kPublisher]->setNextField(afterPublisher);
    const auto toDate = [afterPublisher] { afterPublisher->setFocus(); };
    m_lookups[kPublisher]->onFound = toDate;
    m_lookups[kPublisher]->onCaptured = toDate;
    m_lookups[kPublisher]->onEscape = toDate;
}

// The drop-down is hidden first so it does not stay over the dialog. Any row other than title or
// author opens the publisher organizer, and the box changes only on Accepted with a non-empty
// renamed value; the organizer is destroyed on return.
void NameFields::openOrganizer(int which, const QString& kind, QWidget* window) {
    m_lookups[which]->hideDropDown();
    const QString text = m_edits[which]->text();
    std::unique_ptr<NameOrganizer> organizer;
    if (which == kTitle)
        organizer = std::make_unique<TfrmTITLE>(m_ctx, kind, text, window);
    else if (which == kAuthor)
        organizer = std::make_unique<TfrmAuthor>(m_ctx, kind, text, window);
    else
        organizer = std::make_unique<TfrmPublisher>(m_ctx, kind, text, window);
    if (organizer->exec() == QDialog::Accepted && !organizer->renamedValue().isEmpty())
        m_edits[which]->setText(organizer->renamedValue());
}

// Lookups start out null, so rows whose lookup was never built are skipped.
void NameFields::hideLists() {
    for (ui::TypeAheadField* lookup : m_lookups)
        if (lookup) lookup->hideDropDown();
}
