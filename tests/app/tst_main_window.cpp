// Key, focus and visibility flows of the main window, the login window and
// the settings window.

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "app/access.h"
#include "app/administration.h"
#include "app/identity.h"
#include "app/uSECURITY.h"
#include "app/uSETTOV.h"
#include "app/uTOVIRAK.h"
#include "core/password.h"
#include "store/key_values.h"
#include "support/fixture.h"
#include "support/scripted.h"

using testing_support::ScriptedDialogs;

// The column of the accounts grid that holds the passwords.
int passwordColumn(QAbstractItemModel* model) {
    // The header must equal "USERPSWD" exactly, case included. The first match wins, and -1 means
    // no such column, which callers check with column >= 0.
    for (int c = 0; c < model->columnCount(); ++c)
        if (model->headerData(c, Qt::Horizontal).toString() == "USERPSWD") return c;
    return -1;
}

// Each slot builds its own Harness, so settings, logins and scripted answers never carry over from
// one case to the next.
class MainWindowTest : public QObject {
    Q_OBJECT

    struct Harness {
        testing_support::TempInstallation inst{true};
        ScriptedDialogs dialogs;
        testing_support::RecordingOpener opener;
        core::FixedClock clock{core::DateTime::fromParts(2026, 12, 11, 9, 0, 0)};
        std::unique_ptr<TfrmTOVIRAK> window;
        int ended = 0;
        // searches and searchedText record each call of the fake book search in start().
        int searches = 0;
        QString searchedText;

        // With withDocuments false, the factories stay empty;
        // commandsWithoutTheirWindowAreDisabled relies on this to find commands with no window to
        // open. The fake book search calls menuCheck just as the real search window's close does.
        void start(bool withDocuments = true) {
            WindowFactories f;
            if (withDocuments) {
                f.bookEntry = [](ui::AppContext&) {
                    auto* w = new QWidget;
                    w->setObjectName("fakeBookEntry");
                    return w;
                };
                f.transaction = [](ui::AppContext&) {
                    auto* w = new QWidget;
                    w->setObjectName("fakeTransaction");
                    return w;
                };
                f.bookSearch = [this](ui::AppContext& ctx, QWidget*, const QString& text) {
                    ++searches;
                    searchedText = text;
                    ctx.menuCheck();
                };
            }
            window = std::make_unique<TfrmTOVIRAK>(dialogs, opener, clock, f, QString::fromStdString(inst.dir()));
            // endProgram is replaced only after construction, so ended counts only ends requested
            // after the constructor returns.
            window->endProgram = [this] { ++ended; };
            window->resize(1200, 800);
        }
        template <class T>
        T* find(const char* name) {
            return window->findChild<T*>(name);
        }
        QWidget* panel(const char* name) { return find<QWidget>(name); }
        // Logs in directly through attemptLogin, skipping the login window. The maintenance hash
        // is read from tbSISTEM, with an empty string when it is missing, so the maintenance
        // account can log in as well.
        void login(const char* name, const char* password) {
            core::CurrentUser& u = window->environment().user;
            const std::string maintenanceHash =
                store::readVariable(window->data().table("tbSISTEM"), store::kSettingsLayout,
                                    app::kMaintenanceVariable)
                    .value_or("");
            app::attemptLogin(window->data().table("tbUSER"), u, name, password, maintenanceHash);
        }
        // Writes into the workstation's SISTEM table through a connection of its own. It is called
        // before start(), so the window reads the value when it is built.
        void setSetting(const char* name, const std::string& value) {
            store::Connection c("w");
            c.setFileName(inst.workstation());
            c.open();
            store::Table t(c, "SISTEM");
            store::writeVariable(t, store::kSettingsLayout, name, value);
        }
    };

private slots:
    void startAreaByStartPageOption_data();
    void startAreaByStartPageOption();
    void documentWindowRule();
    void gatedCommandLoginEscapeDoesNothing();
    void gateRefusalShowsItsMessage();
    void assistantMayLendButNotCatalogue();
    void missingLibraryOpensSettingsOnceAndLimitsCommands();
    void folderFailureShowsSettingsAndEnds();
    void unreadableUserDatabaseLimitsCommands();
    void commandsWithoutTheirWindowAreDisabled();
    void quickSearchEnterOpensBookSearch();
    void exitAsksAndCancelHidesPanels();
    void quickSearchKeepsItsWidthWhenTheUserChanges();
    void logoutAsksFirst();
    void helpLanguageMessageWithoutFiles();
    void loginWindowFlow();
    void noDisplayNameIsAddedToWindowTitles();
    void settingsSaveDirectoryMessages();
    void settingsChangePasswordByLevel();
    void settingsEmptyingMessages();
    void settingsEmptyingRefusedWhileAnotherWorkstationHoldsTheTable();
    void settingsOpenAdminOnlyForMaintenance();
};

void MainWindowTest::startAreaByStartPageOption_data() {
    QTest::addColumn<QString>("vb");
    QTest::addColumn<bool>("online");
    // Only an uppercase "Y" opens the online page; a lowercase "y" and an empty value both give
    // the offline page.
    QTest::newRow("Y") << "Y" << true;
    QTest::newRow("y") << "y" << false;
    QTest::newRow("empty") << "" << false;
}

void MainWindowTest::startAreaByStartPageOption() {
    QFETCH(QString, vb);
    QFETCH(bool, online);
    Harness h;
    h.setSetting("VB", vb.toStdString());
    h.start();
    h.window->show();
    // isVisible() is only meaningful once the window is actually shown, hence the wait.
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    QCOMPARE(h.panel("pnlOnline")->isVisible(), online);
    QCOMPARE(h.panel("pnlOffline")->isVisible(), !online);
    QVERIFY(h.panel("pnlTOP")->isVisible());
    QVERIFY(!h.panel("pnlVAR")->isVisible());
    // Before any login, the label reads "GUEST" alone; after a logout it reads "Hi, GUEST".
    QCOMPARE(h.find<QLabel>("lblUSER")->text(), QString("GUEST"));
    QVERIFY(h.dialogs.shown.empty());
}

void MainWindowTest::documentWindowRule() {
    Harness h;
    h.start();
    h.window->show();
    h.login("Admin", "admin");
    auto* inputData = h.find<QAction>("mnINPUTDATA");
    auto* transaction = h.find<QAction>("mnTRANSACTION");
    h.window->commandBookEntry();
    // An open document disables the menu action that opens it and hides the start panels.
    QVERIFY(h.window->documentOpen(TfrmTOVIRAK::Document::BookEntry));
    QVERIFY(!inputData->isEnabled());
    QVERIFY(!h.panel("pnlTOP")->isVisible());
    QVERIFY(!h.panel("pnlOffline")->isVisible());
    // A second command while it is open does not make a second copy.
    h.window->commandBookEntry();
    QCOMPARE(h.window->findChildren<QMdiSubWindow*>().size(), 1);

    h.window->commandBorrow();
    QVERIFY(h.window->documentOpen(TfrmTOVIRAK::Document::Transaction));
    QCOMPARE(h.window->environment().transactionMode, std::string("B"));
    QVERIFY(!transaction->isEnabled());

    // The document widget sits inside an MDI sub-window, so closing its parent closes the
    // document. The close finishes only after events run, hence QTRY.
    h.window->documentWidget(TfrmTOVIRAK::Document::Transaction)->parentWidget()->close();
    QTRY_VERIFY(!h.window->documentOpen(TfrmTOVIRAK::Document::Transaction));
    QVERIFY(transaction->isEnabled());
    // The start panels stay hidden while another document is still open; only closing the last one
    // brings them back.
    QVERIFY(!h.panel("pnlTOP")->isVisible());
    QVERIFY(h.window->documentWidget(TfrmTOVIRAK::Document::BookEntry)->isVisible());

    h.window->documentWidget(TfrmTOVIRAK::Document::BookEntry)->parentWidget()->close();
    QTRY_VERIFY(!h.window->documentOpen(TfrmTOVIRAK::Document::BookEntry));
    QVERIFY(inputData->isEnabled());
    QVERIFY(h.panel("pnlTOP")->isVisible());
    QVERIFY(h.panel("pnlOffline")->isVisible());
    // The VB setting is not "Y" here, so the start area returns as the offline page.
    QVERIFY(!h.panel("pnlOnline")->isVisible());

    h.window->commandReturn();
    QCOMPARE(h.window->environment().transactionMode, std::string("R"));
}

void MainWindowTest::gatedCommandLoginEscapeDoesNothing() {
    Harness h;
    h.start();
    h.window->show();
    // commandBookEntry blocks inside the modal login window. The zero-delay timer runs inside that
    // modal loop and presses Escape there.
    QTimer::singleShot(0, [&] {
        auto* login = qobject_cast<TfrmSECURITY*>(QApplication::activeModalWidget());
        QVERIFY(login);
        QTest::keyClick(login->findChild<QLineEdit*>("edtUserName"), Qt::Key_Escape);
    });
    h.window->commandBookEntry();
    QVERIFY(!h.window->documentOpen(TfrmTOVIRAK::Document::BookEntry));
    // Cancelling the login is silent: no document opens, no message is shown, and the user stays a
    // guest.
    QVERIFY(h.dialogs.shown.empty());
    QVERIFY(h.window->environment().user.isGuest());
}

void MainWindowTest::gateRefusalShowsItsMessage() {
    Harness h;
    h.start();
    core::CurrentUser& u = h.window->environment().user;
    u.name = "Reader";
    // The user is set directly instead of logging in, so only the access level decides.
    u.level = 5;
    h.window->commandBookEntry();
    // Book entry and borrowing need different levels, and each refusal has its own text.
    QCOMPARE(h.dialogs.last(), QString("Sorry, only for admin/librarian."));
    h.window->commandBorrow();
    QCOMPARE(h.dialogs.last(), QString("Sorry, only for admin/librarian/assistant librarian."));
    QVERIFY(!h.window->documentOpen(TfrmTOVIRAK::Document::Transaction));
}

void MainWindowTest::assistantMayLendButNotCatalogue() {
    Harness h;
    h.start();
    h.login("Assistant", "assistant");
    // The assistant account has level 3, which may borrow but may not open the settings.
    QCOMPARE(h.window->environment().user.level, 3);
    h.window->commandSettings();
    QCOMPARE(h.dialogs.last(), QString("Sorry, only for admin/librarian."));
    h.window->commandBorrow();
    QVERIFY(h.window->documentOpen(TfrmTOVIRAK::Document::Transaction));
}

void MainWindowTest::missingLibraryOpensSettingsOnceAndLimitsCommands() {
    Harness h;
    // SYSDBF points at a library in a folder that does not exist.
    h.setSetting("SYSDBF", h.inst.path("gone/TOVIRAK.ABS"));
    h.start();
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    // The window opens the settings window by itself once it is shown.
    QTRY_VERIFY(h.window->documentOpen(TfrmTOVIRAK::Document::Settings));
    // Nobody is logged in: emptying is refused, and the member photos stay.
    std::filesystem::create_directories(h.inst.path("gone/imgmember"));
    const std::string photo = h.inst.path("gone/imgmember/ANI.bmp");
    std::ofstream(photo) << "BM";
    auto* settings = qobject_cast<TfrmSETTOV*>(h.window->documentWidget(TfrmTOVIRAK::Document::Settings));
    QVERIFY(settings);
    h.dialogs.clear();
    // A guest trying to empty the library is refused with the single authority message. The member
    // photo stays and the program does not end.
    settings->emptyAllClicked();
    QCOMPARE(h.dialogs.texts(),
             QStringList{"Sorry,... \rYou have no authority to do this procedure.\rOnly for Admin or user level 1"});
    QVERIFY(std::filesystem::exists(photo));
    QCOMPARE(h.ended, 0);
    h.window->documentWidget(TfrmTOVIRAK::Document::Settings)->parentWidget()->close();
    QTRY_VERIFY(!h.window->documentOpen(TfrmTOVIRAK::Document::Settings));
    // After a repaint and a short wait, the settings window has not reopened, so it opens only
    // once.
    h.window->repaint();
    QTest::qWait(50);
    QVERIFY(!h.window->documentOpen(TfrmTOVIRAK::Document::Settings));
    // Commands that need the library stay disabled, while settings, about, help and exit stay
    // enabled.
    QVERIFY(!h.find<QAction>("mnBorrow")->isEnabled());
    QVERIFY(!h.find<QPushButton>("btnInputBook")->isEnabled());
    QVERIFY(h.find<QAction>("mnSet")->isEnabled());
    QVERIFY(h.find<QAction>("mnABOUT")->isEnabled());
    QVERIFY(h.find<QAction>("mnHELP")->isEnabled());
    QVERIFY(h.find<QAction>("mnExit")->isEnabled());
}

void MainWindowTest::folderFailureShowsSettingsAndEnds() {
    Harness h;
    std::filesystem::remove_all(h.inst.path("imgmember"));
    { std::ofstream(h.inst.path("imgmember")) << "x"; }
    h.start();
    QStringList texts = h.dialogs.texts();
    QVERIFY(texts.size() >= 2);
    QVERIFY(texts[0].startsWith("Directory creation failed, make sure directory attribute is ReadWrite. error "));
    QCOMPARE(texts[1], QString("TOVIRAK may not work properly\rFixed this problem immidiately."));
    QVERIFY(h.window->documentOpen(TfrmTOVIRAK::Document::Settings));
    // The end count reaches 1 only through the lambda set after construction, so the end is
    // requested after the constructor returns.
    QTRY_COMPARE(h.ended, 1);
}

void MainWindowTest::unreadableUserDatabaseLimitsCommands() {
    Harness h;
    std::filesystem::remove(h.inst.users());
    h.setSetting("VB", "Y");
    h.start();
    // The missing users database gives exactly one message, and it names SETSRV.ABS.
    QCOMPARE(h.dialogs.shown.size(), size_t(1));
    QVERIFY(h.dialogs.last().contains("SETSRV.ABS"));
    // The start area keeps its initial arrangement: no online page.
    QVERIFY(!h.panel("pnlOnline")->isVisibleTo(h.window.get()));
    QVERIFY(h.panel("pnlOffline")->isVisibleTo(h.window.get()));
    QVERIFY(!h.find<QAction>("mnInputBook")->isEnabled());
    QVERIFY(!h.find<QPushButton>("btnBorrow")->isEnabled());
    QVERIFY(h.find<QAction>("mnSet")->isEnabled());
    h.window->commandBookEntry();
    QVERIFY(!h.window->documentOpen(TfrmTOVIRAK::Document::BookEntry));
}

void MainWindowTest::commandsWithoutTheirWindowAreDisabled() {
    Harness h;
    h.start(false);
    for (const char* name : {"mnBorrow", "mnInputBook", "mnInputMember", "mnSearchBook", "mnGeneralReport", "mnTOOL"})
        QVERIFY2(!h.find<QAction>(name)->isEnabled(), name);
    for (const char* name : {"btnBorrow", "btnInputBook", "btnSearchBook", "btnReport"})
        QVERIFY2(!h.find<QPushButton>(name)->isEnabled(), name);
    QVERIFY(h.find<QAction>("mnSet")->isEnabled());
}

void MainWindowTest::quickSearchEnterOpensBookSearch() {
    Harness h;
    h.start();
    h.window->show();
    auto* box = h.find<QLineEdit>("edtSearchMain");
    box->setFocus();
    // Enter opens the search even when the box is empty, and passes the empty text through.
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(h.searches, 1);
    QCOMPARE(h.searchedText, QString(""));
    box->setText("harry");
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(h.searchedText, QString("harry"));
    // The search window's close runs the menu check, which empties the box.
    QCOMPARE(box->text(), QString());
}

void MainWindowTest::exitAsksAndCancelHidesPanels() {
    Harness h;
    h.start();
    h.window->show();
    // The single scripted answer declines the exit.
    h.dialogs.confirmAnswers = {false};
    h.window->commandExit();
    QCOMPARE(h.dialogs.last(), QString("Are you sure, you want to close/exit?"));
    // The question was to leave both panels in view.
    auto* wait = h.panel("pnlWait");
    const QRect waitAt(wait->mapToGlobal(QPoint(0, 0)), wait->size());
    // keepVisible holds the areas the question must not cover; pnlWait's rectangle in screen
    // coordinates has to be one of them.
    QVERIFY(h.dialogs.shown.back().keepVisible.contains(waitAt));
    QVERIFY(!h.panel("pnlWait")->isVisible());
    QCOMPARE(h.ended, 0);
    // With no scripted answer left, this second exit goes through and the program ends once.
    h.window->commandExit();
    QCOMPARE(h.ended, 1);
}

void MainWindowTest::quickSearchKeepsItsWidthWhenTheUserChanges() {
    Harness h;
    h.start();
    h.window->resize(1280, 800);
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    auto* box = h.find<QLineEdit>("edtSearchMain");
    const int before = box->width();
    h.login("Librarian", "librarian");
    h.window->environment().user.name = "A Rather Long Name X";
    // userChanged() makes the window show the new name, and processEvents lets the layout settle
    // before the width is compared.
    h.window->context().userChanged();
    QApplication::processEvents();
    QCOMPARE(h.find<QLabel>("lblUSER")->text(), QString("Hi, A Rather Long Name X"));
    // A longer greeting does not squeeze the search box, which keeps its width of at least 150.
    QCOMPARE(box->width(), before);
    QVERIFY(before >= 150);
}

void MainWindowTest::logoutAsksFirst() {
    Harness h;
    h.start();
    h.login("Admin", "admin");
    // The first confirmation is declined and the second accepted.
    h.dialogs.confirmAnswers = {false, true};
    h.window->commandLogOut();
    QCOMPARE(h.dialogs.last(), QString("Make sure, you want to LogOut? "));
    QCOMPARE(h.window->environment().user.name, std::string("Admin"));
    h.window->commandLogOut();
    QVERIFY(h.window->environment().user.isGuest());
    QCOMPARE(h.find<QLabel>("lblUSER")->text(), QString("Hi, GUEST"));
}

void MainWindowTest::helpLanguageMessageWithoutFiles() {
    Harness h;
    h.start();
    testing_support::TempDir empty;
    const QString before = QDir::currentPath();
    // The current directory is an empty folder, so no help files exist where the command looks.
    QDir::setCurrent(QString::fromStdString(empty.dir()));
    h.window->commandHelpLanguage(true);
    // The old directory is restored before any check, so a failing comparison cannot leave the
    // process in the temporary folder.
    QDir::setCurrent(before);
    QCOMPARE(h.dialogs.last(),
             QString("HELP Language is in ENGLISH\rChoose specific window to get specific help, by pressing F1 button."));
    // Choosing the language with no files present creates no HELP.DOC in the current directory.
    QVERIFY(!QFile::exists(QString::fromStdString(empty.path("HELP.DOC"))));
    h.window->commandHelp();
    // The help document is opened from the installation folder, not from the current directory.
    QCOMPARE(h.opener.documents.last(), QString::fromStdString(h.inst.dir()) + "/HELP.DOC");
}

// On X11 the toolkit appends the application's display name to every
// window title when one is set; the program sets none, so each title is its
// caption alone, and message boxes still read "TOVIRAK".
void MainWindowTest::noDisplayNameIsAddedToWindowTitles() {
    // The application name is shared by every test in this process, so it is saved here and put
    // back at the end.
    const QString testName = QCoreApplication::applicationName();
    app::setApplicationIdentity();
    QCOMPARE(QGuiApplication::applicationDisplayName(), QString("TOVIRAK"));
    QCOMPARE(QCoreApplication::applicationVersion(), QString("2.02"));
    // A display name that was never set follows the application name.
    QCoreApplication::setApplicationName("probe");
    QCOMPARE(QGuiApplication::applicationDisplayName(), QString("probe"));
    QCoreApplication::setApplicationName(testName);
}

void MainWindowTest::loginWindowFlow() {
    Harness h;
    h.start();
    TfrmSECURITY login(h.window->context(), h.window.get());
    login.setWelcomeDelay(0);
    login.show();
    // The login window must be active for the simulated keys to reach its boxes.
    QApplication::setActiveWindow(&login);
    QVERIFY(QTest::qWaitForWindowActive(&login));
    auto* name = login.findChild<QLineEdit*>("edtUserName");
    auto* password = login.findChild<QLineEdit*>("edtPassword");
    // The panel covers the level and identifier boxes.
    auto* panel = login.findChild<QLabel*>("pnlInfo");
    QVERIFY(panel->isVisible());
    // pnlInfo must cover both boxes entirely, and childAt at each box's centre must return the
    // panel, so the panel lies on top of them.
    for (const char* covered : {"edtLevel", "edtUserID"}) {
        auto* box = login.findChild<QLineEdit*>(covered);
        const QRect at(box->mapTo(&login, QPoint(0, 0)), box->size());
        const QRect panelAt(panel->mapTo(&login, QPoint(0, 0)), panel->size());
        QVERIFY2(panelAt.contains(at), covered);
        QCOMPARE(login.childAt(at.center()), static_cast<QWidget*>(panel));
    }
    name->setFocus();
    QTest::keyClicks(name, "nobody");
    QTest::keyClick(name, Qt::Key_Return);
    // Enter in the name box moves focus to the password box instead of submitting.
    QCOMPARE(QApplication::focusWidget(), password);
    QTest::keyClicks(password, "x");
    QTest::keyClick(password, Qt::Key_Return);
    // An unknown name is reported and the login window stays open with the user still a guest.
    QCOMPARE(h.dialogs.last(), QString("NOT-FOUND: nobody"));
    QVERIFY(login.isVisible());
    QCOMPARE(h.find<QLabel>("lblUSER")->text(), QString("Hi, GUEST"));
    // Spaces around the name and after the password are ignored, so this login succeeds.
    name->setText("  Librarian ");
    password->setText("librarian ");
    QTest::keyClick(password, Qt::Key_Return);
    QCOMPARE(login.result(), int(QDialog::Accepted));
    QCOMPARE(login.findChild<QLineEdit*>("edtLevel")->text(), QString("2"));
    QCOMPARE(login.findChild<QLineEdit*>("edtUserID")->text(), QString("LIB-01"));
    QCOMPARE(login.findChild<QLabel*>("pnlInfo")->text(), QString("Wellcome: LIBRARIAN"));
    QCOMPARE(h.find<QLabel>("lblUSER")->text(), QString("Hi, Librarian"));

    // The maintenance account logs in with this installation's password only.
    for (const char* typed : {"Shelf&Spine-2026!key", testing_support::kMaintenancePassword}) {
        TfrmSECURITY again(h.window->context(), h.window.get());
        again.setWelcomeDelay(0);
        again.show();
        again.findChild<QLineEdit*>("edtUserName")->setText(app::kMaintenanceName);
        auto* box = again.findChild<QLineEdit*>("edtPassword");
        box->setText(typed);
        QTest::keyClick(box, Qt::Key_Return);
        const bool right = std::string(typed) == testing_support::kMaintenancePassword;
        QCOMPARE(again.result(), right ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QCOMPARE(h.window->environment().user.level, right ? 0 : 9);
    }
    QCOMPARE(h.find<QLabel>("lblUSER")->text(), QString("Hi, ") + app::kMaintenanceName);
}

void MainWindowTest::settingsSaveDirectoryMessages() {
    Harness h;
    h.start();
    h.login("Admin", "admin");
    h.window->commandSettings();
    auto* settings = h.window->findChild<TfrmSETTOV*>();
    QVERIFY(settings);
    // The Set command stays disabled while the settings window is open.
    QVERIFY(!h.find<QAction>("mnSet")->isEnabled());
    settings->saveDirectoryClicked();
    // A blank system directory is reported first; once one is filled in, the blank database
    // location is reported next.
    QCOMPARE(h.dialogs.last(), QString("Blank SystemDirectory\rCan Not changed"));
    settings->findChild<QLineEdit*>("edtDirectory")->setText(QString::fromStdString(h.inst.dir()));
    settings->saveDirectoryClicked();
    QCOMPARE(h.dialogs.last(), QString("Blank DatabaseLocation\rCan Not changed"));
    // An empty list of chosen files counts as a cancelled open dialog.
    h.dialogs.files = {};
    settings->databaseLocationClicked();
    QCOMPARE(h.dialogs.last(), QString("Open file was cancelled"));
    h.dialogs.files = {QString::fromStdString(h.inst.library())};
    settings->databaseLocationClicked();
    QCOMPARE(settings->findChild<QLineEdit*>("edtDBF")->text(), QString::fromStdString(h.inst.library()));
    settings->findChild<QCheckBox*>("cbYa")->setChecked(true);
    // With cbYa checked, saving stores "Y" as the start page and closes the settings window.
    settings->saveDirectoryClicked();
    QTRY_VERIFY(!h.window->documentOpen(TfrmTOVIRAK::Document::Settings));
    QCOMPARE(h.window->environment().startPage, std::string("Y"));
    QVERIFY(h.find<QAction>("mnSet")->isEnabled());
    // After a document window closed, the start area is the offline shelf.
    QVERIFY(h.panel("pnlOffline")->isVisibleTo(h.window.get()));
}

void MainWindowTest::settingsChangePasswordByLevel() {
    Harness h;
    h.start();
    h.window->environment().user.becomeGuest();
    TfrmSETTOV settings(h.window->context(), [] {}, [] {});
    settings.show();
    settings.changePasswordClicked();
    // A guest is told no password is needed.
    QCOMPARE(h.dialogs.last(), QString("GUEST doesn`t need a password."));
    h.login("Librarian", "librarian");
    // The window is hidden and shown again after the login before the librarian's panels are
    // checked.
    settings.hide();
    settings.show();
    settings.changePasswordClicked();
    QVERIFY(settings.findChild<QWidget*>("pnlPswd")->isVisible());
    QVERIFY(!settings.findChild<QWidget*>("pnlPswdAdmin")->isVisible());
    // A librarian sees only the own-password panel and cannot change the user level.
    QVERIFY(settings.findChild<QLineEdit*>("edtNewUserLevel")->isReadOnly());
    h.login("Admin", "admin");
    settings.changePasswordClicked();
    QVERIFY(!settings.findChild<QWidget*>("pnlPswd")->isVisible());
    QVERIFY(settings.findChild<QWidget*>("pnlPswdAdmin")->isVisible());
    QAbstractItemModel* users = settings.findChild<QTableView*>("dbgUSER")->model();
    // An administrator sees the accounts grid, which holds three accounts.
    QCOMPARE(users->rowCount(), 3);
    // No role gives the stored text: a mask to see, an empty editor to type in.
    const int column = passwordColumn(users);
    QVERIFY(column >= 0);
    int sari = -1;
    for (int row = 0; row < users->rowCount(); ++row) {
        for (int role :
             {int(Qt::DisplayRole), int(Qt::EditRole), int(Qt::ToolTipRole), int(Qt::UserRole)}) {
            const QString shown = users->index(row, column).data(role).toString();
            // No role may yield a stored hash or a known plain password.
            QVERIFY2(!shown.startsWith("$argon2") && shown != "librarian" && shown != "admin",
                     qPrintable(shown));
        }
        QCOMPARE(users->index(row, column).data().toString(), QString(app::kPasswordMask));
        if (users->index(row, 0).data().toString() == "Librarian") sari = row;
    }
    QVERIFY(sari >= 0);
    // Nothing typed keeps the password; typing sets a new one, stored hashed.
    QVERIFY(users->setData(users->index(sari, column), QString(), Qt::EditRole));
    core::CurrentUser check;
    store::Table& accounts = h.window->data().table("tbUSER");
    QVERIFY(app::attemptLogin(accounts, check, "Librarian", "librarian").success);
    // The spaces around a typed password are dropped: the login works with "Rak-Buku-7" alone, and
    // the old password stops working.
    QVERIFY(users->setData(users->index(sari, column), QString(" Rak-Buku-7 "), Qt::EditRole));
    QCOMPARE(users->index(sari, column).data().toString(), QString(app::kPasswordMask));
    QVERIFY(!app::attemptLogin(accounts, check, "Librarian", "librarian").success);
    QVERIFY(app::attemptLogin(accounts, check, "Librarian", "Rak-Buku-7").success);
    QVERIFY(accounts.findKey({"Librarian"}));
    // findKey positions the table on the Librarian record, so asString reads that account's stored
    // value, which must be a hash.
    QVERIFY(core::isPasswordHash(accounts.asString("USERPSWD")));
    // The maintenance account's name is refused as a user name.
    int nameColumn = -1;
    for (int c = 0; c < users->columnCount(); ++c)
        if (users->headerData(c, Qt::Horizontal).toString().compare("USERNAME", Qt::CaseInsensitive) == 0)
            nameColumn = c;
    QVERIFY(nameColumn >= 0);
    h.dialogs.clear();
    // Renaming an account to the maintenance account's name is refused with its own message. Both
    // the grid cell and the stored key stay as they were.
    QVERIFY(!users->setData(users->index(sari, nameColumn), QString("TovirakMaintainer"), Qt::EditRole));
    QCOMPARE(h.dialogs.last(), QString(app::kReservedAccountName));
    QCOMPARE(users->index(sari, nameColumn).data().toString(), QString("Librarian"));
    QVERIFY(accounts.findKey({"Librarian"}));
    QVERIFY(!accounts.findKey({"TovirakMaintainer"}));
}

void MainWindowTest::settingsEmptyingMessages() {
    Harness h;
    h.start();
    h.login("Librarian", "librarian");
    TfrmSETTOV settings(h.window->context(), [] {}, [&] { ++h.ended; });
    // A librarian is not allowed to empty the history table.
    settings.emptyHistoryClicked();
    QCOMPARE(h.dialogs.last(),
             QString("Sorry,... \rYou have no authority to do this procedure.\rOnly for Admin or user level 1"));
    h.login("Admin", "admin");
    h.dialogs.clear();
    h.dialogs.confirmAnswers = {false};
    // Declining the warning shows only that one question and leaves the history rows in place.
    settings.emptyHistoryClicked();
    QCOMPARE(h.dialogs.shown.size(), size_t(1));
    QVERIFY(h.dialogs.last().startsWith("BEWARE !!!\rThis procedure will be emptying \"History table\" only"));
    QVERIFY(h.window->data().openTable("tbSEJARAH", "iKDBARANG").recordCount() > 0);
    // With no scripted answer left, this call empties the history table and reports it.
    settings.emptyHistoryClicked();
    QCOMPARE(h.dialogs.shown.back().kind, QString("error"));
    QCOMPARE(h.dialogs.last(), QString("Emptying table[tbSEJARAH] sucessfully."));
    QCOMPARE(h.window->data().table("tbSEJARAH").recordCount(), 0);

    // All data: every table, the pictures, the digital question, then the end.
    h.dialogs.clear();
    // The first answer accepts emptying everything; the second declines deleting the digital
    // files, so keep.pdf stays.
    h.dialogs.confirmAnswers = {true, false};
    { std::ofstream(h.inst.path("digital/keep.pdf")) << "x"; }
    settings.emptyAllClicked();
    QStringList texts = h.dialogs.texts();
    QVERIFY(texts.first().startsWith("*** BEWARE !!! ***"));
    QVERIFY(texts.contains(QString::fromStdString(app::digitalFilesQuestion(h.window->environment().databaseDirectory))));
    QVERIFY(texts.last().startsWith("You just finished to emptying database,"));
    QVERIFY(std::filesystem::exists(h.inst.path("digital/keep.pdf")));
    QCOMPARE(h.ended, 1);
    // Emptying everything closes the library connection and ends the program.
    QVERIFY(!h.window->data().dbTOVIRAK.isOpen());
    // After reconnecting, the book table is empty.
    h.window->data().ensureLibraryConnected();
    QCOMPARE(h.window->data().openTable("tbBUKU", "iKodeBuku").recordCount(), 0);
}

void MainWindowTest::settingsEmptyingRefusedWhileAnotherWorkstationHoldsTheTable() {
    Harness h;
    h.start();
    h.login("Admin", "admin");
    store::Connection other("another workstation");
    other.setFileName(h.inst.library());
    other.open();
    store::Table withdrawn(other, "tHIBAH");
    // The table opened under another connection name blocks the emptying.
    withdrawn.open();
    TfrmSETTOV settings(h.window->context(), [] {}, [] {});
    settings.emptyBookBrokenClicked();
    QCOMPARE(h.dialogs.last(), QString("Error u can`t empty [tbHIBAH] table or any user use the table...."));
    // The refusal leaves this window's own handle on the table open.
    QVERIFY(h.window->data().table("tbHIBAH").isOpen());
}

void MainWindowTest::settingsOpenAdminOnlyForMaintenance() {
    Harness h;
    h.start();
    h.window->show();
    h.login("Admin", "admin");
    h.window->commandSettings();
    auto* settings = h.window->findChild<TfrmSETTOV*>();
    // An administrator's click does not show the diagnostic panel; only the maintenance login
    // shows it.
    settings->openAdminClicked();
    QVERIFY(!h.panel("pnlVAR")->isVisible());
    h.login(app::kMaintenanceName, testing_support::kMaintenancePassword);
    settings->openAdminClicked();
    QVERIFY(h.panel("pnlVAR")->isVisibleTo(h.window.get()));
    QVERIFY(h.window->findChild<QTableView*>("dbgSISTEM"));
    // The diagnostic system grid lists eleven rows.
    QCOMPARE(h.window->findChild<QTableView*>("dbgSISTEM")->model()->rowCount(), 11);
    // The diagnostic accounts grid hides the stored passwords too.
    QAbstractItemModel* users = h.window->findChild<QTableView*>("dbgUSER")->model();
    const int column = passwordColumn(users);
    QVERIFY(column >= 0);
    for (int row = 0; row < users->rowCount(); ++row)
        QCOMPARE(users->index(row, column).data().toString(), QString(app::kPasswordMask));
}

QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
