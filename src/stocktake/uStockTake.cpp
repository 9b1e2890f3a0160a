/*
 * The stock-take window. A form creates sessions, and a chooser opens a ScanDesk on the chosen
 * session. A large field saves one scan per Enter and shows the outcome in a big coloured label
 * with detail and running counts, and buttons load a reader's file, close the session or preview
 * its lists. chooseSession replaces the desk whenever a session is picked. The scan, load, close
 * and list actions all need that desk and do nothing without one. Counts are tallied locally after
 * each scan and re-read from the store every three seconds, so other desks' scans show too.
 */
#include "stocktake/uStockTake.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QVBoxLayout>

#include "core/access_rules.h"
#include "core/error.h"
#include "printing/uReportPreview.h"
#include "stocktake/stock_report.h"

namespace {

using stocktake::Outcome;

// One colour per outcome for the big label. The value after the switch covers a number outside the
// enum.
QString colourOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::Found: return "#1b7f2a";
        case Outcome::Twice: return "#6b6b6b";
        case Outcome::Misplaced: return "#c05600";
        case Outcome::OnLoan: return "#1f4fb4";
        case Outcome::Withdrawn: return "#7a2a8c";
        case Outcome::Unknown: return "#c01818";
        case Outcome::OutOfOrder: return "#a07800";
        case Outcome::AddedLater: return "#00808a";
    }
    return "black";
}

// The order in which refreshCounts lists the per-outcome counts; Found is skipped there because it
// leads the line.
const Outcome kAllOutcomes[] = {Outcome::Found,     Outcome::Twice,   Outcome::Misplaced,
                                Outcome::OnLoan,    Outcome::Withdrawn, Outcome::Unknown,
                                Outcome::OutOfOrder, Outcome::AddedLater};

}  // namespace

TfrmStockTake::TfrmStockTake(ui::AppContext& ctx, QWidget* parent, QString deskName)
    : QDialog(parent), m_ctx(ctx), m_deskName(std::move(deskName)) {
    setObjectName("frmStockTake");
    setWindowTitle("Stock Take");
    // An empty desk name falls back to the workstation's host name, cut to 40 characters, so each
    // desk's scans carry a name.
    if (m_deskName.isEmpty()) m_deskName = QSysInfo::machineHostName().left(40);
    auto* layout = new QVBoxLayout(this);

    auto* create = new QGroupBox("New stock take", this);
    auto* form = new QFormLayout(create);
    m_edtName = new QLineEdit(create);
    m_edtName->setObjectName("edtName");
    // Limited to kMaxNameLength, the same limit createSession checks, so a name that is too long
    // cannot be typed.
    m_edtName->setMaxLength(static_cast<int>(stocktake::kMaxNameLength));
    form->addRow("Name", m_edtName);
    m_cbScope = new QComboBox(create);
    m_cbScope->setObjectName("cbScope");
    // The item order must follow ScopeKind (All, Room, RoomRack, CallRange, Class): createFromForm
    // casts the current index straight to the enum, and updateScopeBoxes tests indexes 1 to 4.
    m_cbScope->addItems({"Every copy", "Room", "Room and rack", "Call-number range", "Class"});
    form->addRow("Scope", m_cbScope);
    // Builds the three three-character edits (room, rack, row) into the given array, with names
    // such as "edtFromRoom" and "edtToRow".
    auto callRow = [&](const char* prefix, QLineEdit** edits) {
        auto* row = new QHBoxLayout;
        const char* parts[] = {"Room", "Rack", "Row"};
        for (int i = 0; i < 3; ++i) {
            edits[i] = new QLineEdit(create);
            edits[i]->setObjectName(QString("edt%1%2").arg(prefix, parts[i]));
            edits[i]->setMaxLength(3);
            edits[i]->setPlaceholderText(parts[i]);
            row->addWidget(edits[i]);
        }
        return row;
    };
    form->addRow("From", callRow("From", m_edtFrom));
    form->addRow("To", callRow("To", m_edtTo));
    m_edtClass = new QLineEdit(create);
    m_edtClass->setObjectName("edtClass");
    m_edtClass->setMaxLength(10);
    form->addRow("Class", m_edtClass);
    auto* btnCreate = new QPushButton("Create", create);
    btnCreate->setObjectName("btnCreate");
    // Not auto-default, so focus on this button does not make it the dialog's default button for
    // Enter.
    btnCreate->setAutoDefault(false);
    form->addRow(btnCreate);
    layout->addWidget(create);
    connect(m_cbScope, &QComboBox::currentIndexChanged, this, [this] { updateScopeBoxes(); });
    connect(btnCreate, &QPushButton::clicked, this, [this] { ui::guarded(m_ctx, this, [this] { createFromForm(); }); });

    auto* sessionRow = new QHBoxLayout;
    m_cbSession = new QComboBox(this);
    m_cbSession->setObjectName("cbSession");
    m_cbSession->setMinimumWidth(320);
    sessionRow->addWidget(new QLabel("Stock take", this));
    sessionRow->addWidget(m_cbSession, 1);
    m_btnLoad = new QPushButton("Load scan file", this);
    m_btnLoad->setObjectName("btnLoadFile");
    m_btnClose = new QPushButton("Close stock take", this);
    m_btnClose->setObjectName("btnCloseSession");
    auto* btnLists = new QPushButton("Lists", this);
    btnLists->setObjectName("btnLists");
    for (auto* b : {m_btnLoad, m_btnClose, btnLists}) {
        b->setAutoDefault(false);
        sessionRow->addWidget(b);
    }
    layout->addLayout(sessionRow);
    // activated fires only on a user's choice, not on the clear and addItem calls in
    // reloadSessions, which calls chooseSession itself.
    connect(m_cbSession, &QComboBox::activated, this, [this](int index) {
        ui::guarded(m_ctx, this, [this, index] { chooseSession(m_cbSession->itemData(index).toString()); });
    });
    connect(m_btnLoad, &QPushButton::clicked, this, [this] { ui::guarded(m_ctx, this, [this] { loadScanFile(); }); });
    connect(m_btnClose, &QPushButton::clicked, this, [this] { ui::guarded(m_ctx, this, [this] { closeChosen(); }); });
    connect(btnLists, &QPushButton::clicked, this, [this] { ui::guarded(m_ctx, this, [this] { showLists(); }); });

    m_edtScan = new QLineEdit(this);
    m_edtScan->setObjectName("edtScan");
    m_edtScan->setPlaceholderText("Scan or type the item code, then Enter");
    QFont big = m_edtScan->font();
    big.setPointSize(big.pointSize() + 6);
    m_edtScan->setFont(big);
    layout->addWidget(m_edtScan);
    connect(m_edtScan, &QLineEdit::returnPressed, this, [this] { ui::guarded(m_ctx, this, [this] { scanTyped(); }); });

    m_lblOutcome = new QLabel(this);
    m_lblOutcome->setObjectName("lblOutcome");
    m_lblOutcome->setAlignment(Qt::AlignCenter);
    QFont huge = font();
    huge.setPointSize(huge.pointSize() * 3);
    huge.setBold(true);
    m_lblOutcome->setFont(huge);
    m_lblOutcome->setMinimumHeight(80);
    layout->addWidget(m_lblOutcome);
    m_lblDetail = new QLabel(this);
    m_lblDetail->setObjectName("lblDetail");
    m_lblDetail->setAlignment(Qt::AlignCenter);
    m_lblDetail->setWordWrap(true);
    QFont detail = font();
    detail.setPointSize(detail.pointSize() + 4);
    m_lblDetail->setFont(detail);
    layout->addWidget(m_lblDetail);
    m_lblCounts = new QLabel(this);
    m_lblCounts->setObjectName("lblCounts");
    layout->addWidget(m_lblCounts);
    auto* footer = new QLabel("Press ESC to exit", this);
    footer->setAlignment(Qt::AlignCenter);
    layout->addWidget(footer);

    // Other desks' scans reach the running count every few seconds.
    m_countTimer = new QTimer(this);
    // Three seconds; the timer runs only while an open session is chosen, since chooseSession
    // stops it first and starts it only for an open one.
    m_countTimer->setInterval(3000);
    connect(m_countTimer, &QTimer::timeout, this, [this] {
        // No desk means no session to count; this can happen after a failed chooseSession.
        if (!m_desk) return;
        try {
            m_counts = m_desk->counts();
            refreshCounts();
        } catch (const core::Error&) {
            // A moment without the server: the next tick tries again.
        }
    });

    // The tables must exist before reloadSessions lists the sessions, because a library file from
    // before stock takes lacks them.
    stocktake::ensureTables(m_ctx.data.dbTOVIRAK);
    updateScopeBoxes();
    reloadSessions();
    resize(760, 560);
}

TfrmStockTake::~TfrmStockTake() {
    // Removes the tone files that play wrote to the temporary directory.
    for (const auto& [outcome, path] : m_toneFiles) QFile::remove(path);
}

void TfrmStockTake::updateScopeBoxes() {
    // For example, index 2 (room and rack) enables From room and rack only; index 3 (range)
    // enables all six call-number boxes; index 4 enables only the class.
    const int kind = m_cbScope->currentIndex();
    const bool range = kind == 3;
    m_edtFrom[0]->setEnabled(kind >= 1 && kind <= 3);
    m_edtFrom[1]->setEnabled(kind == 2 || range);
    m_edtFrom[2]->setEnabled(range);
    for (auto* e : m_edtTo) e->setEnabled(range);
    m_edtClass->setEnabled(kind == 4);
}

// Rebuilds the chooser, newest first. When `choose` is found it becomes current; otherwise the
// first entry stays current. Either way a desk is opened on it, so the window always shows fresh
// state after a create or close.
void TfrmStockTake::reloadSessions(const QString& choose) {
    m_cbSession->clear();
    for (const auto& s : stocktake::listSessions(m_ctx.data.dbTOVIRAK)) {
        const QString label = ui::qs(s.name + " - " + s.scope.describe() + " - " + s.openedAt.toDateTimeText() +
                                     (s.closed ? " (closed)" : ""));
        m_cbSession->addItem(label, ui::qs(s.id));
    }
    if (!choose.isEmpty()) {
        const int at = m_cbSession->findData(choose);
        if (at >= 0) m_cbSession->setCurrentIndex(at);
    }
    if (m_cbSession->count() > 0) chooseSession(m_cbSession->currentData().toString());
}

void TfrmStockTake::createFromForm() {
    stocktake::Scope scope;
    // Every box is read whether enabled or not; createSession applies only the parts the scope
    // kind uses and judges the scope's soundness.
    scope.kind = static_cast<stocktake::ScopeKind>(m_cbScope->currentIndex());
    scope.from = {ui::ss(m_edtFrom[0]->text()), ui::ss(m_edtFrom[1]->text()), ui::ss(m_edtFrom[2]->text())};
    scope.to = {ui::ss(m_edtTo[0]->text()), ui::ss(m_edtTo[1]->text()), ui::ss(m_edtTo[2]->text())};
    scope.klass = ui::ss(m_edtClass->text());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    stocktake::CreateResult made;
    try {
        made = stocktake::createSession(m_ctx.data.dbTOVIRAK, ui::ss(m_edtName->text()), scope,
                                        m_ctx.env.user.name, m_ctx.clock);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // On a refusal the message is shown and the name is kept so it can be corrected.
    if (!made.session) {
        m_ctx.dialogs.information(this, ui::qs(made.message));
        m_edtName->setFocus();
        return;
    }
    m_edtName->clear();
    reloadSessions(ui::qs(made.session->id));
}

void TfrmStockTake::chooseSession(const QString& id) {
    // The old desk and timer go first, so if the ScanDesk constructor throws (the session was
    // deleted) the window is left without a desk and not on the previous session.
    m_desk.reset();
    m_countTimer->stop();
    m_lblOutcome->clear();
    m_lblDetail->clear();
    if (id.isEmpty()) return;
    m_desk = std::make_unique<stocktake::ScanDesk>(m_ctx.data.dbTOVIRAK, ui::ss(id), m_ctx.env.user.name,
                                                   ui::ss(m_deskName), m_ctx.clock);
    // A closed session can still be counted and listed, but scanning, loading and closing are
    // disabled.
    const bool open = !m_desk->session().closed;
    m_edtScan->setEnabled(open);
    m_btnLoad->setEnabled(open);
    m_btnClose->setEnabled(open);
    m_counts = m_desk->counts();
    refreshCounts();
    if (open) {
        m_countTimer->start();
        m_edtScan->setFocus();
    } else {
        m_lblDetail->setText(ui::qs(stocktake::kClosedSessionMessage));
    }
}

void TfrmStockTake::scanTyped() {
    const QString typed = m_edtScan->text();
    // Cleared and refocused before the scan, so the reader's next code lands in an empty field
    // even when this scan is refused or throws.
    m_edtScan->clear();
    m_edtScan->setFocus();
    if (!m_desk) {
        m_ctx.dialogs.information(this, "Create or choose a stock take first.");
        return;
    }
    try {
        showResult(m_desk->scan(ui::ss(typed)));
    } catch (const core::Error& e) {
        // Nothing was saved: say so where the outcome shows, then the
        // standard error box gives the reason.
        stocktake::ScanResult failed;
        failed.refusal = e.what();
        showResult(failed);
        throw;
    }
}

// A refused scan shows NOT SAVED in red with its reason and a beep, and leaves the counts
// untouched. A saved one bumps the local tally so the line moves at once, until the timer replaces
// it with stored counts.
void TfrmStockTake::showResult(const stocktake::ScanResult& r) {
    if (!r.saved) {
        m_lblOutcome->setStyleSheet("color: #c01818");
        m_lblOutcome->setText("NOT SAVED");
        m_lblDetail->setText(ui::qs(r.refusal));
        QApplication::beep();
        return;
    }
    m_lblOutcome->setStyleSheet("color: " + colourOf(r.outcome));
    m_lblOutcome->setText(ui::qs(stocktake::outcomeCaption(r.outcome)));
    m_lblDetail->setText(ui::qs(r.message + (r.title.empty() ? "" : "\n" + r.title)));
    ++m_counts.scans;
    ++m_counts.byOutcome[r.outcome];
    if (stocktake::countsAsFound(r.outcome)) ++m_counts.found;
    refreshCounts();
    play(r.outcome);
}

void TfrmStockTake::refreshCounts() {
    // For example, 3 found of 10 expected with one unknown code gives "Found 3 / 10 expected
    // unknown: 1   problems: N", where N comes from Counts::problems.
    QString text = QString("Found %1 / %2 expected").arg(m_counts.found).arg(m_counts.expected);
    for (Outcome o : kAllOutcomes) {
        if (o == Outcome::Found) continue;
        auto it = m_counts.byOutcome.find(o);
        if (it != m_counts.byOutcome.end() && it->second > 0)
            text += QString("   %1: %2").arg(ui::qs(stocktake::outcomeCaption(o)).toLower()).arg(it->second);
    }
    text += QString("   problems: %1").arg(m_counts.problems());
    m_lblCounts->setText(text);
}

// Each outcome has a tone of its own, written once as a short WAV file and
// played by the desktop's ALSA player where the workstation has one; without
// it the toolkit's beep sounds, once for a found copy and twice for any
// problem.
void TfrmStockTake::play(Outcome outcome) {
    // Looked up once per process, on the first tone.
    static const QString player = QStandardPaths::findExecutable("aplay");
    if (player.isEmpty()) {
        QApplication::beep();
        if (outcome != Outcome::Found) QTimer::singleShot(180, this, [] { QApplication::beep(); });
        return;
    }
    // One file per outcome, written on first use and reused afterwards. The process id in the name
    // keeps two running copies of the program from sharing files.
    QString& path = m_toneFiles[outcome];
    if (path.isEmpty()) {
        path = QDir::temp().filePath(
            QString("tovirak-stocktake-%1-%2.wav").arg(QCoreApplication::applicationPid()).arg(static_cast<int>(outcome)));
        QFile f(path);
        const auto wav = stocktake::outcomeTone(outcome);
        if (f.open(QIODevice::WriteOnly))
            f.write(reinterpret_cast<const char*>(wav.data()), static_cast<qint64>(wav.size()));
    }
    // Detached, so the scan field is not held up while the tone plays.
    QProcess::startDetached(player, {"-q", path});
}

void TfrmStockTake::loadScanFile() {
    const QString path =
        m_ctx.dialogs.openFile(this, "Scan file", QDir::homePath(), "Text files (*.txt *.csv *.dat);;All files (*)");
    if (!path.isEmpty()) loadScanFile(path);
}

void TfrmStockTake::loadScanFile(const QString& path) {
    // Reached directly only after the file dialog, but it guards against having no desk because it
    // can also be called with a path.
    if (!m_desk) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    stocktake::FileLoadResult loaded;
    try {
        loaded = m_desk->loadFile(ui::ss(path));
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    if (!loaded.loaded) {
        m_ctx.dialogs.information(this, ui::qs(loaded.problem));
        m_edtScan->setFocus();
        return;
    }
    for (const auto& r : loaded.results) {
        ++m_counts.scans;
        ++m_counts.byOutcome[r.outcome];
        if (stocktake::countsAsFound(r.outcome)) ++m_counts.found;
    }
    // The last line's outcome is shown and sounded as if it had just been scanned.
    if (!loaded.results.empty()) showResult(loaded.results.back());
    // The stored counts then replace the local tally, and they take in other desks' scans as well.
    m_counts = m_desk->counts();
    refreshCounts();
    m_ctx.dialogs.information(this, QString("%1 scans were loaded.").arg(loaded.results.size()));
    m_edtScan->setFocus();
}

void TfrmStockTake::closeChosen() {
    if (!m_desk) return;
    const auto& s = m_desk->session();
    if (!m_ctx.dialogs.confirm(this, ui::qs("Close the stock take \"" + s.name +
                                            "\"? No more scans are taken afterwards; its lists are kept.")))
        return;
    // A refusal (closed already by another desk, or gone) is only reported. The chooser is still
    // reloaded so it shows the current state.
    const auto closed = stocktake::closeSession(m_ctx.data.dbTOVIRAK, s.id, m_ctx.env.user.name, m_ctx.clock);
    if (!closed.closed) m_ctx.dialogs.information(this, ui::qs(closed.message));
    // Copied before reloadSessions, because that destroys the desk that owns the session `s`
    // refers to.
    const QString id = ui::qs(s.id);
    reloadSessions(id);
    showLists();
}

void TfrmStockTake::showLists() {
    if (!m_desk) return;
    // Read again by id, so the report shows the closed state and closer as they are now, not the
    // desk's copy from when it was opened.
    const auto session = stocktake::findSession(m_ctx.data.dbTOVIRAK, m_desk->session().id);
    if (!session) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::unique_ptr<printing::BandedReport> report;
    try {
        report = stocktake::listsReport(*session, stocktake::buildLists(m_ctx.data.dbTOVIRAK, *session));
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // Modal; the report held by `report` outlives the preview.
    TfrmReportPreview preview(*report, m_ctx.dialogs, this);
    preview.exec();
    m_edtScan->setFocus();
}

QString TfrmStockTake::outcomeText() const { return m_lblOutcome->text(); }
QString TfrmStockTake::countsText() const { return m_lblCounts->text(); }

void openStockTake(ui::AppContext& ctx, QWidget* parent) {
    // A guest is asked to log in first; if the user is still a guest, or no user is set, nothing
    // opens.
    if (ctx.env.user.isGuest()) ctx.login(parent);
    if (ctx.env.user.isGuest() || ctx.env.user.isUnset()) return;
    // The same gate as book entry decides who may take stock.
    if (!app::gateAllows(app::GatedCommand::BookEntry, ctx.env.user)) {
        ctx.dialogs.information(parent, ui::qs(app::kOnlyAdminLibrarian));
        return;
    }
    ui::guarded(ctx, parent, [&] {
        // The library connection is made before the window, because its constructor already reads
        // the stock-take tables.
        ctx.data.ensureLibraryConnected();
        TfrmStockTake w(ctx, parent);
        w.exec();
    });
}
