/*
 * Builds the year-end class change page: a grid of current classes, a preview tree and a summary
 * line. In the grid the librarian gives each class its new class or marks it as leaving. moves()
 * reads the grid into ClassMove entries; preview() passes them to previewClassChange and apply()
 * to applyClassChange, and the last preview is kept in m_preview. apply() and undo() first check
 * the member-management gate and ask for confirmation, and after a successful change reload()
 * rebuilds the grid and clears the preview. The undo button is enabled only while
 * lastUndoableChange reports a change.
 */
#include "schoolyear/uClassChangePage.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/access_rules.h"
#include "core/text.h"

namespace schoolyear {

namespace {

// Column indices of the moves grid; kColumns is their count and sizes the grid.
enum Column { kFrom, kMembers, kTo, kLeaves, kColumns };

QString summaryOf(const ClassChangePreview& p) {
    std::int64_t withLoans = 0;
    // Counts leavers, not copies: a leaver with three loans adds one.
    for (const auto& c : p.classes) withLoans += static_cast<std::int64_t>(c.leaversWithLoans.size());
    return QString("%1 members move to a new class, %2 leave; %3 leavers still have copies on loan.")
        .arg(p.moving())
        .arg(p.leaving())
        .arg(withLoans);
}

}  // namespace

ClassChangePage::ClassChangePage(ui::AppContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
    setObjectName("pgClassChange");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Move of each class at the end of the year (empty new class: the class stays):", this));
    m_moves = new QTableWidget(0, kColumns, this);
    m_moves->setObjectName("tblMoves");
    m_moves->setHorizontalHeaderLabels({"Class", "Members", "New class", "Leaves"});
    m_moves->verticalHeader()->hide();
    m_moves->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    m_moves->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_moves, 2);

    auto* buttons = new QHBoxLayout;
    // Each button calls a member function through the pointer it is given. Only the undo button is
    // kept, so that showUndoState can enable or disable it.
    auto button = [&](const char* name, const char* text, void (ClassChangePage::*action)()) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [this, action] { (this->*action)(); });
        buttons->addWidget(b);
        return b;
    };
    button("btnPreview", "Preview", &ClassChangePage::preview);
    button("btnApply", "Apply...", &ClassChangePage::apply);
    m_undo = button("btnUndo", "Undo last change...", &ClassChangePage::undo);
    button("btnReload", "Reload classes", &ClassChangePage::reload);
    buttons->addStretch();
    layout->addLayout(buttons);

    m_summary = new QLabel(this);
    m_summary->setObjectName("lblSummary");
    m_summary->setTextFormat(Qt::PlainText);
    layout->addWidget(m_summary);
    m_result = new QTreeWidget(this);
    m_result->setObjectName("tvPreview");
    m_result->setHeaderLabels({"Class / leaver / copy", "Moves to", "Members", "Due", "Days late", "Fine"});
    // The first column is widened beyond its heading, since it carries the nested class, leaver
    // and copy labels.
    m_result->header()->resizeSection(0, fontMetrics().horizontalAdvance(m_result->headerItem()->text(0)) + 48);
    layout->addWidget(m_result, 3);
    // The grid is filled as soon as the page is built.
    reload();
}

void ClassChangePage::reload() {
    std::vector<std::pair<std::string, std::int64_t>> classes;
    // classes is filled only when the lambda finishes; otherwise the grid below is set to no rows.
    ui::guarded(m_ctx, this, [&] {
        m_ctx.data.ensureLibraryConnected();
        classes = currentClasses(m_ctx.data.dbTOVIRAK);
    });
    m_moves->setRowCount(static_cast<int>(classes.size()));
    for (int r = 0; r < static_cast<int>(classes.size()); ++r) {
        const auto& [cls, size] = classes[static_cast<std::size_t>(r)];
        auto* from = new QTableWidgetItem(ui::qs(cls.empty() ? "" : cls));
        // Class and member count are read-only; only the new class and the leaves box are meant to
        // be changed.
        from->setFlags(from->flags() & ~Qt::ItemIsEditable);
        m_moves->setItem(r, kFrom, from);
        auto* members = new QTableWidgetItem(QString::number(size));
        members->setFlags(members->flags() & ~Qt::ItemIsEditable);
        members->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_moves->setItem(r, kMembers, members);
        const std::string next = cls.empty() ? std::string() : suggestedNextClass(cls);
        // A suggestion equal to the class itself is shown empty, which moves() reads as staying
        // put; a class without a name gets no suggestion.
        m_moves->setItem(r, kTo, new QTableWidgetItem(ui::qs(next == cls ? "" : next)));
        auto* leaves = new QTableWidgetItem;
        // The leaves cell can be checked but not edited as text.
        leaves->setFlags((leaves->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
        leaves->setCheckState(Qt::Unchecked);
        m_moves->setItem(r, kLeaves, leaves);
    }
    m_moves->resizeColumnsToContents();
    m_result->clear();
    m_summary->clear();
    // The proposals were reset, so the kept preview no longer matches the grid and is cleared.
    m_preview = {};
    showUndoState();
}

std::vector<ClassMove> ClassChangePage::moves() const {
    std::vector<ClassMove> out;
    for (int r = 0; r < m_moves->rowCount(); ++r) {
        const std::string from = ui::ss(m_moves->item(r, kFrom)->text());
        // The new class is trimmed, so one of blanks only counts as empty; the class name is taken
        // as displayed.
        const std::string to = core::trim(ui::ss(m_moves->item(r, kTo)->text()));
        const bool leaves = m_moves->item(r, kLeaves)->checkState() == Qt::Checked;
        if (!leaves && to.empty()) continue;
        // A leaving class carries no new class, even if one was typed.
        out.push_back({from, leaves ? std::string() : to, leaves});
    }
    return out;
}

bool ClassChangePage::setMove(const QString& fromClass, const QString& toClass, bool leaves) {
    for (int r = 0; r < m_moves->rowCount(); ++r)
        if (m_moves->item(r, kFrom)->text() == fromClass) {
            m_moves->item(r, kTo)->setText(toClass);
            m_moves->item(r, kLeaves)->setCheckState(leaves ? Qt::Checked : Qt::Unchecked);
            return true;
        }
    return false;
}

void ClassChangePage::preview() {
    // Old results are cleared first, so a refused or failed preview leaves nothing shown.
    m_result->clear();
    m_summary->clear();
    const auto list = moves();
    if (!ui::guarded(m_ctx, this, [&] {
            m_preview = previewClassChange(m_ctx.data.dbTOVIRAK, list, m_ctx.clock.now());
        }))
        return;
    // A refusal is shown as a message, and the tree stays empty.
    if (m_preview.refused) {
        m_ctx.dialogs.information(this, ui::qs(*m_preview.refused));
        return;
    }
    // The tree nests three levels: each class with its target and size, each leaver with loans and
    // their total fine, then each copy with its due date, days late and fine.
    for (const auto& c : m_preview.classes) {
        auto* item = new QTreeWidgetItem(m_result, {ui::qs(c.move.from), c.move.leaves ? "leaves" : ui::qs(c.move.to),
                                                    QString::number(c.members)});
        for (const auto& leaver : c.leaversWithLoans) {
            auto* who = new QTreeWidgetItem(item, {ui::qs(leaver.memberCode + " " + leaver.name), "", "", "", "",
                                                   ui::qs(core::formatAmount(leaver.fineTotal))});
            for (const auto& loan : leaver.loans)
                new QTreeWidgetItem(who, {ui::qs(loan.itemCode + " " + loan.title), "", "",
                                          ui::qs(loan.due.toDateText()), QString::number(loan.daysLate),
                                          ui::qs(loan.fineText)});
        }
        item->setExpanded(true);
    }
    m_result->expandAll();
    // Columns are sized after everything is expanded, so the nested labels count too.
    for (int c = 0; c < m_result->columnCount(); ++c) m_result->resizeColumnToContents(c);
    m_summary->setText(summaryOf(m_preview));
}

bool ClassChangePage::mayManageMembers() {
    // Moving members between classes is managing members: the same levels.
    if (app::gateAllows(app::GatedCommand::Members, m_ctx.env.user)) return true;
    m_ctx.dialogs.information(this, app::kOnlyAdminLibrarian);
    return false;
}

void ClassChangePage::apply() {
    if (!mayManageMembers()) return;
    // The list is read before the preview runs again; both come from the same grid, so the moves
    // applied are the ones just previewed.
    const auto list = moves();
    // What is asked about is what is applied: the preview is made again now.
    preview();
    // Nothing is applied when the preview was refused or found no class to change.
    if (m_preview.refused || m_preview.classes.empty()) return;
    if (!m_ctx.dialogs.confirm(this, "Apply the class change?\r" + summaryOf(m_preview) +
                                         "\rIt can be undone once, until the next change.")) {
        return;
    }
    ClassChangeOutcome outcome;
    if (!ui::guarded(m_ctx, this, [&] {
            outcome = applyClassChange(m_ctx.data.dbTOVIRAK, list, m_ctx.clock.now(), m_ctx.env.user.name);
        }))
        return;
    // A change that did not happen is shown as an error with its message, and the grid keeps its
    // edits.
    if (!outcome.done) {
        m_ctx.dialogs.error(this, ui::qs(outcome.message));
        return;
    }
    m_ctx.dialogs.information(this, ui::qs(outcome.message));
    // Reloading shows the classes after the change and refreshes the undo button.
    reload();
}

void ClassChangePage::undo() {
    if (!mayManageMembers()) return;
    std::optional<UndoableChange> last;
    if (!ui::guarded(m_ctx, this, [&] { last = lastUndoableChange(m_ctx.data.dbTOVIRAK); })) return;
    if (!last) {
        m_ctx.dialogs.information(this, kNothingToUndoMessage);
        return;
    }
    // The question names the time of the change and its member count, so it is clear which change
    // is taken back.
    if (!m_ctx.dialogs.confirm(this, QString("Undo the class change of %1 (%2 members)? Every member goes back to "
                                             "the class before it and its leavers become members again.")
                                         .arg(ui::qs(last->when.toDateTimeText()))
                                         .arg(last->members)))
        return;
    ClassChangeOutcome outcome;
    if (!ui::guarded(m_ctx, this, [&] { outcome = undoLastClassChange(m_ctx.data.dbTOVIRAK); })) return;
    if (!outcome.done) {
        m_ctx.dialogs.error(this, ui::qs(outcome.message));
        return;
    }
    m_ctx.dialogs.information(this, ui::qs(outcome.message));
    // As after applying, the grid is rebuilt and the undo button updated.
    reload();
}

void ClassChangePage::showUndoState() {
    bool undoable = false;
    try {
        // A closed connection or any exception leaves the button disabled instead of raising from
        // a refresh.
        undoable = m_ctx.data.dbTOVIRAK.isOpen() && lastUndoableChange(m_ctx.data.dbTOVIRAK).has_value();
    } catch (const std::exception&) {
        undoable = false;
    }
    m_undo->setEnabled(undoable);
}

}  // namespace schoolyear
