/*
 * Drives the program through its windows for the manual's pictures. The constructor builds a demo
 * library in a temporary folder, opens the main window on it with tour versions of the dialogs,
 * the document opener and the clock, and logs the Admin in. A fixed table maps each window key to
 * a route: the main window itself, a document window opened by a command, or a modal window
 * reached by a command and possibly a chain of buttons. visit follows the route, hands the window
 * to Impl::proceed to reach the requested states, calls the caller's use, and closes what it
 * opened even on failure. Modal windows block inside their own event loop, so withModal watches
 * for them with a timer and does its work from within that loop.
 */
#include "manual/window_tour.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <map>

#include "app/access.h"
#include "app/installation.h"
#include "app/program_windows.h"
#include "app/uTOVIRAK.h"
#include "core/clock.h"
#include "core/date_time.h"
#include "manual/tour_states.h"

namespace manual {

namespace {

// Dialog answers for the tour: every question is answered yes, no file is
// chosen, and what was shown is kept.
class TourDialogs : public ui::Dialogs {
public:
    // Every message, question and file-dialog caption shown, in order; messages() returns a copy.
    QStringList shown;
    void information(QWidget*, const QString& text) override { shown << text; }
    void error(QWidget*, const QString& text) override { shown << text; }
    bool confirm(QWidget*, const QString& text) override {
        shown << text;
        return true;
    }
    bool confirmClearOf(QWidget* parent, const QString& text, const QRect&) override {
        // Delegates so the text is recorded once and the answer is yes; the rectangle is ignored.
        return confirm(parent, text);
    }
    Answer yesNo(QWidget*, const QString& text) override {
        shown << text;
        return Answer::Yes;
    }
    QString openFile(QWidget*, const QString& caption, const QString&, const QString&) override {
        shown << caption;
        // An empty path stands for a file dialog with no file chosen.
        return {};
    }
};

// Documents are not opened on the tour; their paths are kept.
class TourOpener : public ui::Opener {
public:
    // Paths and addresses in the order asked for; StateContext holds a reference to this list, so
    // states see additions as they happen.
    QStringList documents;
    bool openDocument(const QString& path) override {
        documents << path;
        return true;
    }
    bool openUrl(const QString& address) override {
        documents << address;
        return true;
    }
    bool openBrowserWindow(const QString& address, const QRect&) override {
        documents << address;
        return true;
    }
};

using Document = TfrmTOVIRAK::Document;

// How a window is reached from the main window.
struct Route {
    enum class Kind { Main, Document, Modal } kind;
    // Only Document routes use this; the others keep the default.
    Document document = Document::Settings;
    std::function<void(TfrmTOVIRAK&)> command;
    // Modal windows reached through others: the button pressed in each
    // window on the way and the name of the window it opens.
    std::vector<std::pair<QString, QString>> through;
};

struct Entry {
    WindowInfo info;
    Route route;
};

// The main window needs no command, since it is already open.
Route mainWindow() { return {Route::Kind::Main, Document::Settings, {}, {}}; }
Route document(Document d, void (TfrmTOVIRAK::*command)()) {
    // The member-function pointer is wrapped so every route runs its command the same way.
    return {Route::Kind::Document, d, [command](TfrmTOVIRAK& w) { (w.*command)(); }, {}};
}
Route modal(std::function<void(TfrmTOVIRAK&)> command, std::vector<std::pair<QString, QString>> through = {}) {
    return {Route::Kind::Modal, Document::Settings, std::move(command), std::move(through)};
}
// Several entries start from the reports window or the tools window, so these two commands are
// kept once.
void (TfrmTOVIRAK::*const kReport)() = &TfrmTOVIRAK::commandReport;
void (TfrmTOVIRAK::*const kTools)() = &TfrmTOVIRAK::commandTools;
auto call(void (TfrmTOVIRAK::*command)()) {
    return [command](TfrmTOVIRAK& w) { (w.*command)(); };
}

// The order of this table is the order windowTable gives. Two keys may share an objectName, as the
// desk and the import window do, because the route is what tells them apart.
const std::vector<Entry>& entries() {
    static const std::vector<Entry> table = {
        {{"main", "frmTOVIRAK", "Main window"}, mainWindow()},
        {{"login", "frmSECURITY", "Login"}, modal([](TfrmTOVIRAK& w) { w.showLogin(); })},
        {{"settings", "frmSETTOV", "Settings"}, document(Document::Settings, &TfrmTOVIRAK::commandSettings)},
        {{"book-entry", "frmBUKU", "Book entry"}, document(Document::BookEntry, &TfrmTOVIRAK::commandBookEntry)},
        {{"digital-entry", "frmDIGITAL", "Digital entry"},
         document(Document::DigitalEntry, &TfrmTOVIRAK::commandDigitalEntry)},
        {{"desk-borrow", "frmKARTU", "Transaction desk, borrowing"},
         document(Document::Transaction, &TfrmTOVIRAK::commandBorrow)},
        {{"desk-return", "frmKARTU", "Transaction desk, returning"},
         document(Document::Transaction, &TfrmTOVIRAK::commandReturn)},
        {{"members", "frmMEMBER", "Families and members"}, modal(call(&TfrmTOVIRAK::commandMembers))},
        {{"book-search", "frmSEARCH", "Book search"},
         modal([](TfrmTOVIRAK& w) { w.commandBookSearch(true); })},
        {{"member-search", "frmSEARCHM", "Member search"}, modal(call(&TfrmTOVIRAK::commandMemberSearch))},
        {{"digital-search", "frmD_SEARCH", "Digital search"}, modal(call(&TfrmTOVIRAK::commandDigitalSearch))},
        {{"report", "frmLapTitle", "Reports"}, modal(call(kReport))},
        {{"report-preview", "frmPreview", "Report preview"},
         modal(call(kReport), {{"btnTitleAuthorPublisher", "frmPreview"}})},
        {{"catalogue-export", "frmCADANGAN", "Catalogue to a spreadsheet"},
         modal(call(kReport), {{"btnExcel", "frmCADANGAN"}})},
        {{"stock-opname", "frmSO2WORD", "Stock opname list"},
         modal(call(kReport), {{"btnStockOpnameWord", "frmSO2WORD"}})},
        {{"tools", "frmTool", "Tools"}, modal(call(kTools))},
        {{"label-printing", "frmCetakLabel", "Book label printing"}, modal(call(kTools), {{"bbtLabel", "frmCetakLabel"}})},
        {{"card-printing", "frmCetakAnggota", "Member card printing"},
         modal(call(kTools), {{"bbtCard", "frmCetakAnggota"}})},
        {{"withdrawal", "frmHibah", "Withdrawal"}, modal(call(kTools), {{"bbtHibah", "frmHibah"}})},
        {{"stock-take", "frmStockTake", "Stock take"}, modal(call(kTools), {{"bbtStockTake", "frmStockTake"}})},
        {{"school-year", "frmSchoolYear", "School year"}, modal(call(kTools), {{"bbtSchoolYear", "frmSchoolYear"}})},
        {{"import-copies", "frmImport", "Import copies"}, modal(call(kTools), {{"bbtImportCopies", "frmImport"}})},
        {{"import-members", "frmImport", "Import members"},
         modal(call(kTools), {{"bbtImportMembers", "frmImport"}})},
        {{"about", "frmABOUT", "About"}, modal(call(&TfrmTOVIRAK::commandAbout))},
    };
    return table;
}

// Linear search by key; an unknown key throws.
const Entry& entryOf(const QString& key) {
    for (const Entry& e : entries())
        if (e.info.key == key) return e;
    throw ShotError("unknown window \"" + key + "\"");
}

void closeWindow(QWidget* w) {
    // A dialog ends its exec loop through done, which lets the blocked trigger return; any other
    // window is simply closed.
    if (auto* dialog = qobject_cast<QDialog*>(w)) dialog->done(QDialog::Rejected);
    else w->close();
    QCoreApplication::processEvents();
}

// Runs `trigger`, which opens a modal window named `expected` and returns
// when it closes; while the window is open, `inside` runs on it and the
// window is then closed. Failures inside are carried out as a ShotError.
void withModal(const std::function<void()>& trigger, const QString& expected,
               const std::function<void(QWidget*)>& inside) {
    // A modal window already active before the trigger is not taken as the new one; in a chain,
    // this is the window whose button opens the next.
    QWidget* before = QApplication::activeModalWidget();
    bool reached = false;
    QString failure;
    QTimer poll;
    poll.setInterval(10);
    int ticks = 0;
    // trigger blocks while the modal window runs its own event loop, so the work is done from this
    // timer, which fires inside that loop.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m || m == before || !m->isVisible()) {
            // With 10 ms ticks, about 30 s without a new visible modal window stops the polling
            // and records the failure.
            if (++ticks > 3000) {
                poll.stop();
                failure = "window " + expected + " did not open";
            }
            return;
        }
        poll.stop();
        reached = true;
        try {
            if (m->objectName() != expected)
                throw ShotError("expected window " + expected + ", the program opened " +
                                (m->objectName().isEmpty() ? QString("an unnamed window") : m->objectName()));
            // The window is activated and must be exposed before inside runs, so key events and
            // grabs reach a window on screen.
            QApplication::setActiveWindow(m);
            if (!QTest::qWaitForWindowExposed(m)) throw ShotError("window " + expected + " is not shown");
            inside(m);
        } catch (const std::exception& e) {
            failure = QString::fromStdString(e.what());
        }
        // Closed whether inside succeeded or failed, so the modal loop ends and trigger can
        // return.
        closeWindow(m);
    });
    poll.start();
    trigger();
    // Stopped again in case trigger returned without any modal window having opened.
    poll.stop();
    if (!failure.isEmpty()) throw ShotError(failure);
    if (!reached) throw ShotError("window " + expected + " did not open");
}

}  // namespace

void withModalWindow(const std::function<void()>& trigger, const QString& expected,
                     const std::function<void(QWidget*)>& inside) {
    withModal(trigger, expected, inside);
}

const std::vector<WindowInfo>& windowTable() {
    // Built once from entries, in the same order, so the shot list and the routes cannot disagree.
    static const std::vector<WindowInfo> table = [] {
        std::vector<WindowInfo> out;
        for (const Entry& e : entries()) out.push_back(e.info);
        return out;
    }();
    return table;
}

struct WindowTour::Impl {
    // Declared first, so it is destroyed last, after the window and everything else that uses the
    // folder.
    QTemporaryDir folder;
    // Captured before the constructor changes the current folder, so the destructor can put it
    // back.
    QString previousDirectory = QDir::currentPath();
    TourDialogs dialogs;
    TourOpener opener;
    // A fixed clock makes the program see the same moment on every run, which the demo loans'
    // lateness in the tour states relies on.
    core::FixedClock clock{core::DateTime::fromParts(2026, 12, 11, 9, 0, 0)};
    std::unique_ptr<TfrmTOVIRAK> window;

    // Runs the remaining states from `next` on `shown`, then `use`. A state
    // that opens another window goes on inside it.
    void proceed(const QString& key, QWidget* shown, QWidget* frame, const QStringList& states, int next,
                 const std::function<void(QWidget*, QWidget*)>& use) {
        // Each state is checked against the window key before it runs, so a shot list naming a
        // state for the wrong window fails at once.
        for (int i = next; i < states.size(); ++i) {
            const TourState& state = tourState(states[i]);
            if (!state.windows.contains(key))
                throw ShotError("state " + states[i] + " does not apply to window " + key);
            // The context is rebuilt for every state; its documents field refers to the opener's
            // live list.
            StateContext ctx{shown, frame, *window, opener.documents};
            if (state.opens.isEmpty()) {
                state.reach(ctx);
                continue;
            }
            // reach opens the modal window named in opens; inside it the following states run with
            // that window as both shown and frame, and use is called there. The loop then returns,
            // because the rest of the list was handled inside.
            withModal([&] { state.reach(ctx); }, state.opens,
                      [&](QWidget* m) { proceed(key, m, m, states, i + 1, use); });
            return;
        }
        // Pending events are handled so the last state's effects are drawn before use takes the
        // picture.
        QCoreApplication::processEvents();
        use(shown, frame);
    }
};

WindowTour::WindowTour(const QString& helpDirectory) : d(std::make_unique<Impl>()) {
    // QTemporaryDir removes its folder when the tour is destroyed.
    if (!d->folder.isValid()) throw ShotError("cannot make a temporary folder");
    const QString dir = d->folder.path();
    app::InstallationOptions options;
    options.demo = true;
    options.hashCost = core::HashCost::Minimal;
    app::createInstallation(dir.toStdString(), options);
    if (!helpDirectory.isEmpty()) {
        for (const char* name : {"HELP_EN.DOC", "HELP_ID.DOC", "HELPTOV_EN.HLP", "HELPTOV_ID.HLP"}) {
            // QFile::copy does not overwrite an existing file, so the delivered file is removed
            // first.
            QFile::remove(dir + "/" + name);
            if (!QFile::copy(helpDirectory + "/" + name, dir + "/" + name))
                throw ShotError("cannot copy " + helpDirectory + "/" + name);
        }
        // The _EN copies then become HELP.DOC and HELPTOV.HLP, again after removing the existing
        // files; these two copies are not checked.
        QFile::remove(dir + "/HELP.DOC");
        QFile::remove(dir + "/HELPTOV.HLP");
        QFile::copy(dir + "/HELP_EN.DOC", dir + "/HELP.DOC");
        QFile::copy(dir + "/HELPTOV_EN.HLP", dir + "/HELPTOV.HLP");
        // The pictures of the topic pages, beside the topic files.
        const QDir pictures(helpDirectory + "/helppic");
        QDir(dir).mkpath("helppic");
        // Every file in helppic is copied; a missing helppic folder gives an empty list and copies
        // nothing.
        for (const QString& name : pictures.entryList(QDir::Files))
            if (!QFile::copy(pictures.filePath(name), dir + "/helppic/" + name))
                throw ShotError("cannot copy " + pictures.filePath(name));
    }
    // The program runs with the demo folder as its current folder; the destructor restores the
    // previous one.
    QDir::setCurrent(dir);
    // The window gets the tour's dialogs, opener and clock, so no real dialog blocks the tour, no
    // document is really opened and the time is fixed.
    d->window = std::make_unique<TfrmTOVIRAK>(d->dialogs, d->opener, d->clock, app::programWindows(), dir);
    // Whatever the window would run to end the program is replaced by nothing, so the tour's
    // process keeps running.
    d->window->endProgram = [] {};
    d->window->resize(1280, 800);
    d->window->show();
    // The window must be active and exposed before any state types into it or grabs it.
    QApplication::setActiveWindow(d->window.get());
    if (!QTest::qWaitForWindowExposed(d->window.get())) throw ShotError("the main window is not shown");
    // The outcome is not used: success is judged below by the environment's user no longer being a
    // guest.
    const app::LoginOutcome login = app::attemptLogin(d->window->data().table("tbUSER"),
                                                      d->window->environment().user, app::kDeliveredAdminName,
                                                      app::kDemoAdminPassword);
    (void)login;
    if (d->window->environment().user.isGuest()) throw ShotError("the Admin login of the demo library failed");
    // Called after the login so the window can react to the new user before the first visit.
    d->window->context().userChanged();
    QCoreApplication::processEvents();
}

WindowTour::~WindowTour() {
    // The window goes before the current folder is restored and before the temporary folder is
    // removed along with Impl.
    d->window.reset();
    QDir::setCurrent(d->previousDirectory);
}

TfrmTOVIRAK& WindowTour::mainWindow() { return *d->window; }
QString WindowTour::directory() const { return d->folder.path(); }
QStringList WindowTour::openedDocuments() const { return d->opener.documents; }
QStringList WindowTour::messages() const { return d->dialogs.shown; }

void WindowTour::visit(const QString& key, const QStringList& states,
                       const std::function<void(QWidget*, QWidget*)>& use) {
    const Entry& e = entryOf(key);
    TfrmTOVIRAK& mw = *d->window;
    switch (e.route.kind) {
        case Route::Kind::Main:
            // The main window is both the window shown and the frame photographed.
            d->proceed(key, &mw, &mw, states, 0, use);
            return;
        case Route::Kind::Document: {
            // Document windows are not modal: the command returns at once, and the widget is
            // looked up afterwards.
            e.route.command(mw);
            QCoreApplication::processEvents();
            QWidget* w = mw.documentWidget(e.route.document);
            if (!w) throw ShotError("window " + e.info.objectName + " did not open");
            // Closes the MDI sub-window holding the document, or the widget itself when there is
            // none; deferred deletes are sent so that documentWidget returns null once the window
            // is really gone.
            auto closeDocument = [&] {
                QWidget* sub = w;
                while (sub && !qobject_cast<QMdiSubWindow*>(sub)) sub = sub->parentWidget();
                (sub ? sub : w)->close();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QCoreApplication::processEvents();
                if (mw.documentWidget(e.route.document)) throw ShotError("window " + e.info.objectName + " did not close");
            };
            try {
                if (w->objectName() != e.info.objectName)
                    throw ShotError("expected window " + e.info.objectName + ", the program opened " + w->objectName());
                // The frame is the main window, so the picture shows the document inside it.
                d->proceed(key, w, &mw, states, 0, use);
            } catch (...) {
                closeDocument();
                throw;
            }
            closeDocument();
            return;
        }
        case Route::Kind::Modal: {
            // The chain of windows: the command opens the first, each button the next.
            std::vector<std::pair<QString, QString>> steps;  // button (empty: the command), window
            // Without through, the command opens the entry's own window. With it, the first window
            // is found from the first button through openerOf, and at() throws for a button not
            // listed there.
            QString first = e.route.through.empty() ? e.info.objectName : QString();
            if (!e.route.through.empty()) {
                // The first window is the one whose button opens the second.
                static const std::map<QString, QString> openerOf = {
                    {"bbtLabel", "frmTool"},       {"bbtCard", "frmTool"},         {"bbtHibah", "frmTool"},
                    {"bbtStockTake", "frmTool"},   {"bbtSchoolYear", "frmTool"},   {"bbtImportCopies", "frmTool"},
                    {"bbtImportMembers", "frmTool"}, {"btnTitleAuthorPublisher", "frmLapTitle"},
                    {"btnExcel", "frmLapTitle"},   {"btnStockOpnameWord", "frmLapTitle"}};
                first = openerOf.at(e.route.through.front().first);
            }
            // steps[0] has no button, because the route's command reaches it.
            steps.push_back({QString(), first});
            for (const auto& step : e.route.through) steps.push_back(step);
            // Each window of the chain is opened from within the previous one's modal loop, so all
            // of them stay open until the last is done, and they close innermost first. For
            // label-printing, the tools command opens frmTool, bbtLabel in it opens frmCetakLabel,
            // and the states run there.
            std::function<void(std::size_t, QWidget*)> open = [&](std::size_t i, QWidget* parent) {
                auto trigger = [&, i, parent] {
                    if (i == 0) {
                        e.route.command(mw);
                        return;
                    }
                    // The button is searched for among all descendants of the window that opens
                    // the next one.
                    auto* button = parent->findChild<QAbstractButton*>(steps[i].first);
                    if (!button) throw ShotError("no button " + steps[i].first + " in " + parent->objectName());
                    if (!button->isEnabled()) throw ShotError("button " + steps[i].first + " is disabled");
                    button->click();
                };
                withModal(trigger, steps[i].second, [&, i](QWidget* m) {
                    // The last window of the chain runs the states as both shown and frame.
                    if (i + 1 < steps.size()) open(i + 1, m);
                    else d->proceed(key, m, m, states, 0, use);
                });
            };
            open(0, &mw);
            return;
        }
    }
}

QWidget* findControl(QWidget* shown, QWidget* frame, const QString& name) {
    // Candidates come from the shown window, then the shown window itself is put first when it
    // bears the name, then the frame is added when it differs, as for a document inside the main
    // window.
    QList<QWidget*> candidates = shown->findChildren<QWidget*>(name);
    if (shown->objectName() == name) candidates.prepend(shown);
    if (frame != shown) candidates += frame->findChildren<QWidget*>(name);
    if (candidates.isEmpty()) throw ShotError("control " + name + " not found in " + shown->objectName());
    // The first visible candidate with a non-empty size is returned; finding only hidden ones
    // throws a different error from finding none.
    for (QWidget* c : candidates)
        if (c->isVisible() && c->width() > 0 && c->height() > 0) return c;
    throw ShotError("control " + name + " is hidden in " + shown->objectName());
}

QImage markedPicture(QWidget* frame, const QList<QWidget*>& controls) {
    // Converted to RGB32 so the picture has no alpha channel, whatever format grab produced.
    QImage image = frame->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Image pixels per widget pixel, above 1 on a high-density screen: a 1280-wide frame grabbed
    // at 2560 pixels gives 2, a radius of 22 and 26-pixel digits.
    const qreal scale = image.width() / qreal(frame->width());
    const int radius = qRound(11 * scale);
    QFont font("Liberation Sans");
    font.setBold(true);
    font.setPixelSize(qRound(13 * scale));
    p.setFont(font);
    for (int i = 0; i < controls.size(); ++i) {
        QWidget* c = controls[i];
        // mapTo needs the control to lie inside frame; the offset is then scaled into image
        // pixels.
        const QPoint at = c->mapTo(frame, QPoint(0, 0)) * scale;
        // The circle is centred on the control's top-left corner, so it covers
        // little of the control's own text; it is kept inside the picture.
        const int x = qBound(radius + 1, at.x() + radius / 3, image.width() - radius - 2);
        const int y = qBound(radius + 1, at.y(), image.height() - radius - 2);
        const QRectF circle(x - radius, y - radius, 2 * radius, 2 * radius);
        p.setPen(QPen(Qt::white, 2 * scale));
        p.setBrush(QColor(0xD3, 0x2F, 0x2F));
        p.drawEllipse(circle);
        p.setPen(Qt::white);
        // Markers are numbered from 1 in the order of controls.
        p.drawText(circle, Qt::AlignCenter, QString::number(i + 1));
    }
    return image;
}

}  // namespace manual
