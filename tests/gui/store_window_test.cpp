// "Хранилище архивов" of the main window against the simulated controller over
// loopback TCP: empty at first, filled by "Собрать" with one row per archive kind
// the controller has, a chosen period opened in the kind's own viewer (the last day
// held proposed), a day report built from the store; damaged, newer and read-only
// stores; a PostgreSQL store started here, remembered without its password.
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest>

#include "core/support/FakeUi.h"
#include "core/support/PgServer.h"
#include "events/Period.h"
#include "measurements/ChromView.h"
#include "measurements/ExcRep_Date.h"
#include "shell/Main.h"
#include "shell/Folders.h"
#include "sim/Qrtsim.h"
#include "sim/SimTime.h"
#include "store/StoreBrowse.h"
#include "store/StoreView.h"
#include "support/ConnectedWindow.h"
#include "support/ModalHelper.h"
#include "tables/Dtfun.h"

using namespace zul;

namespace {

// Turns any callable into the std::function<void(T*)> that zultest::OnDialog takes and gives it a
// 60000 ms limit unless another is passed. Each handler below is set up this way before the click
// or trigger that opens its window.
template <class T, class F>
void OnDialogLong(F fn, int timeoutMs = 60000) {
    zultest::OnDialog<T>(std::function<void(T*)>(fn), timeoutMs);
}

// Reads the whole file in binary mode, so "\r\n" line ends come back exactly as written; a file
// that cannot be opened gives an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A store of one controller holding `count` diagnostic messages, made through the store's interface.
void MakeStore(const std::string& path, int count) {
    // OpenArchiveStore leaves its reason in `why` when it returns no store. A failed QVERIFY here
    // returns only from this helper.
    std::string why;
    auto store = OpenArchiveStore(path, why);
    QVERIFY2(store, why.c_str());
    StoreController c;
    c.mac = "02:5A:55:4C:00:01";
    c.image.assign(16, 0);
    QVERIFY2(store->PutController(c), store->errorText().c_str());
    std::vector<StoreRecord> recs(static_cast<size_t>(count));
    // Record i gets number 1000 + i and a time 60 seconds after the previous one, so i = 2 gives
    // 1002 at 770000120. Its payload is recordSize bytes, each equal to i cut to a byte, so with
    // 3000 records the byte value wraps every 256 records.
    for (int i = 0; i < count; ++i)
        recs[size_t(i)] = {1000 + i, 770000000 + i * 60, true,
                           std::vector<uint8_t>(size_t(KindInfo(kArchAla).recordSize), uint8_t(i))};
    // `added` receives the count the store took in; only the success of the call is checked.
    int added = 0;
    QVERIFY(store->PutRecords(c.mac, kArchAla, recs.data(), recs.size(), added));
}

// The simulated controller, its clock standing on 15 March 2024 at 12:00.
sim::SimSettings Stopped(int spanDays) {
    // With rate 0 the simulated clock stands still, so a second collection finds nothing new. With
    // spanDays 2 the first test expects 961 measurement records held and 481 of them in the last
    // day.
    sim::SimSettings s;
    s.startDateTime = sim::DateTimeFromSeconds(sim::SecondsFromFields(2024, 3, 15, 12, 0, 0));
    s.rate = 0;
    s.spanDays = spanDays;
    return s;
}

}  // namespace

// GUI tests of the archive store window and of opening stores, each driven by handlers that answer
// the windows a click opens.
class StoreWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Opens the store window twice from the menu: first to collect, list, open the last day and
    // build a day report; then after the controller's clock moves on and its older records are
    // overwritten.
    void collectsListsOpensTheLastDayAndReports() {
        sim::Qrtsim controller(Stopped(2));
        QVERIFY(controller.StartTcp());
        zultest::ConnectedWindow connected;
        QVERIFY(connected.Connect(controller));
        TFormMain& w = *connected.window;
        // Ends with '/' because file names are appended straight to it.
        const std::string folder = connected.dir.path().toStdString() + "/";
        // The day report is built from this title template, so it must be in the working folder
        // before the report button is clicked.
        std::filesystem::copy_file(TEMPLATE_DIR "/day_report_title.xlsx", folder + "day_report_title.xlsx");
        ObjectList& objects = w.settings().objects;
        // Copies the 6 characters without a terminator. The report file name checked at the end
        // begins with this object name, and count 1 makes it the only object, chosen below at
        // index 0.
        std::memcpy(objects.entries[0].name.data(), "Uzel 7", 6);
        objects.count = 1;

        // Everything is recorded inside the handlers and compared only after the menu trigger
        // returns and the windows have closed.
        int rowsBefore = -1, rowsAfter = -1, gapsRight = 0, gapsWidth = 0, viewportWidth = 0;
        QStringList kinds, collections;
        QString measHeld, measLast, caption, notices, latest, saved, period[4];
        bool lastDayChosen = false;
        size_t viewRecords = 0;
        // Must be registered before the "NStore" trigger further down, which opens the store
        // window.
        OnDialogLong<TFormStore>([&](TFormStore* f) {
            rowsBefore = f->table()->rowCount();
            f->collectButton()->click();
            f->collectButton()->click();  // nothing new: the clock stands
            notices = f->notices()->toPlainText();
            rowsAfter = f->table()->rowCount();
            for (int row = 0; row < f->collections()->rowCount(); ++row) {
                QStringList cells;
                // Joins columns 1 to 6 of each collection row with '|'; column 0 is left out of
                // the comparison.
                for (int col = 1; col < 7; ++col) cells << f->collections()->item(row, col)->text();
                collections << cells.join('|');
            }
            // Right edge of column 6 ("Пропусков"), taken as its viewport position plus its width,
            // so it can be compared with the viewport's width.
            gapsRight = f->table()->horizontalHeader()->sectionViewportPosition(6) + f->table()->columnWidth(6);
            gapsWidth = f->table()->columnWidth(6);
            viewportWidth = f->table()->viewport()->width();
            for (int row = 0; row < rowsAfter; ++row) {
                kinds << f->table()->item(row, 2)->text();
                // Only the measurement-data row is read and selected, so "Открыть" acts on that
                // kind.
                if (kinds.back() != QStringLiteral("Измерительные данные хроматографа")) continue;
                measHeld = f->table()->item(row, 3)->text();
                measLast = f->table()->item(row, 5)->text();
                f->table()->selectRow(row);
            }
            // Registered before the open click; the viewer's handler inside it is likewise
            // registered before the period dialog's accept click.
            OnDialogLong<TFormPeriod>([&](TFormPeriod* d) {
                lastDayChosen = d->choice(1)->isChecked();
                // e = 0 is the period's start and e = 1 its end, so `period` holds start date,
                // start hour, end date, end hour.
                for (int e = 0; e < 2; ++e) {
                    period[2 * e] = d->datePicker(e)->date().toString("dd.MM.yyyy");
                    period[2 * e + 1] = d->hourList(e)->currentText();
                }
                OnDialogLong<TChromView>([&](TChromView* v) {
                    caption = v->windowTitle();
                    viewRecords = v->table().RecordCount();
                    // Closing the viewer lets the accept click return, and with it the period
                    // dialog.
                    v->reject();
                });
                d->acceptButton()->click();
            });
            f->openButton()->click();
            OnDialogLong<TFormExcRep_Date>([&](TFormExcRep_Date* d) {
                latest = d->LbLatest->text();
                d->CbObject->setCurrentIndex(0);
                // The text of the next message box, the confirmation of the saved file, lands in
                // `saved`.
                zultest::AnswerNextBox(&saved);
                d->BtnAccept->click();
            });
            f->dayReportButton()->click();
            // Closing the store window lets the menu trigger return, so the checks below can run.
            f->exitButton()->click();
        });
        w.menuItem("NStore")->trigger();
        QCOMPARE(rowsBefore, 0);
        QCOMPARE(kinds, QStringList({"Диагностические сообщения", "Сообщения о вмешательствах оператора",
                                     "Измерительные данные хроматографа", "Часовые данные хроматографа",
                                     "Суточные данные хроматографа", "Калибровочные данные хроматографа"}));
        QCOMPARE(measHeld, QStringLiteral("961"));
        QCOMPARE(measLast, QStringLiteral("15.03.2024 12:00:00"));
        // The second click collected nothing because the clock stands still.
        QVERIFY2(notices.endsWith(": добавлено записей 0"), qPrintable(notices));
        // Both collections on their tab, newest first, with the link and the controller's clock.
        QCOMPARE(collections.size(), 2);
        const QString link = QString("tcp 127.0.0.1:%1|2024-03-15 12:00:00|").arg(controller.tcpPort());
        // The newest collection comes first: MAC, "-", the TCP link, the controller's clock, 0
        // records added, success.
        QCOMPARE(collections[0], "02:5A:55:4C:00:01|-|" + link + "0|успешно");
        // "Пропусков" whole: as wide as its heading and inside the table's view.
        QVERIFY(gapsWidth > QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Пропусков")));
        QVERIFY2(gapsRight <= viewportWidth, qPrintable(QString("%1 > %2").arg(gapsRight).arg(viewportWidth)));
        // "Открыть" proposes the last day held, whatever the computer's clock says.
        QVERIFY(lastDayChosen);
        // The proposed period is the day before the controller's 15 March 12:00, not the
        // computer's date.
        QCOMPARE(QStringList(period, period + 4), QStringList({"14.03.2024", "12", "15.03.2024", "12"}));
        QCOMPARE(caption, QStringLiteral(
                              "Измерительные данные хроматографа за период  с  14.03.24 12:00:00  по  15.03.24 12:00:00"));
        QCOMPARE(viewRecords, size_t(481));
        // The day report from the store (its content is the command line's, checked there).
        QCOMPARE(latest, QStringLiteral("Дата последней записи в архиве:  14.03.24"));
        QVERIFY2(saved.startsWith(QStringLiteral("Данные сохранены в файле")), qPrintable(saved));
        // The name joins the object name and 240314, the date of the latest record, as year, month
        // and day.
        QVERIFY(std::filesystem::exists(WorkFolderPath(folder, kFolderReport) + "/Uzel 7_day_240314.xlsx"));

        // Two days on, what came meanwhile overwritten: one box for all the collection's messages.
        controller.SetClock(sim::DateTimeFromSeconds(sim::SecondsFromFields(2024, 3, 17, 12, 0, 0)));
        // The diagnostic events for the two days are written before the overwrite, so they are
        // among what the next collection reports.
        controller.Diagnostics();  // the days' events are written first
        controller.WithController(
            [](sim::SimController& c) { c.archives().Overwrite(sim::SecondsFromFields(2024, 3, 17, 0, 0, 0)); });
        QString told;
        OnDialogLong<TFormStore>([&](TFormStore* f) {
            zultest::AnswerNextBox(&told);
            f->collectButton()->click();
            notices = f->notices()->toPlainText();
            f->exitButton()->click();
        });
        w.menuItem("NStore")->trigger();
        // More than one notice line. The single message box gives their number, and its two lines
        // appear in `told` joined by '|'.
        QVERIFY2(notices.count('\n') > 1, qPrintable(notices));
        QCOMPARE(told, QString("При сборе архивов получено сообщений: %1|(они перечислены в окне хранилища)")
                           .arg(notices.count('\n')));
        QVERIFY2(notices.contains(QStringLiteral("затёрты в контроллере до сбора (Измерительные данные хроматографа)")),
                 qPrintable(notices));
    }

    // A store that cannot be used is named with its cause in the program's words.
    void aStoreThatCannotBeOpenedIsToldInRussian() {
        QTemporaryDir dir;
        const std::string path = dir.path().toStdString() + "/store.sqlite";
        // Each case names itself, writes the bad file and gives the expected start of the cause.
        struct Case {
            const char* what;
            std::function<void()> make;
            QString cause;
        } cases[] = {
            {"bytes of no store", [&] { std::ofstream(path) << std::string(8192, '\x5a'); },
             "файл не является хранилищем архивов или повреждён"},
            {"cut in half",
             [&] { MakeStore(path, 3000), std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2); },
             "файл хранилища повреждён (возможно, обрезан)"},
            {"a newer schema",
             [&] {
                 sqlite3* db = nullptr;
                 // The comma sequences the calls: a valid store is made first, then opened
                 // directly with SQLite.
                 MakeStore(path, 1), sqlite3_open(path.c_str(), &db);
                 // Bumps the schema version past the store interface. Only the cause's start is
                 // compared, since the known schema number follows it.
                 sqlite3_exec(db, "UPDATE store_meta SET value='99' WHERE name='schema_version'", 0, 0, 0), sqlite3_close(db);
             },
             "хранилище создано более новой версией программы (схема 99, эта программа знает схему "},
        };
        for (const Case& c : cases) {
            // Removing the file first makes each case start without the previous case's file.
            std::filesystem::remove(path);
            c.make();
            test::FakeUi ui;
            ArchiveSettings settings;
            // Built with no actions. The failure must be shown exactly once through the fake
            // interface, and the form must end up with no store.
            TFormStore f(path, path, {}, settings, ui);
            QVERIFY2(ui.shown.size() == 1, c.what);
            QCOMPARE(QString::fromStdString(ui.shown[0].line1), QStringLiteral("Ошибка открытия хранилища архивов"));
            const QString line2 = QString::fromStdString(ui.shown[0].line2);
            // Compared by prefix because the newer-schema cause goes on past the text given.
            QVERIFY2(line2.startsWith("Файл " + QString::fromStdString(path) + ": " + c.cause), qPrintable(line2));
            QVERIFY(!f.store());
            QVERIFY(!f.openButton()->isEnabled());
        }
    }

    // No right to write: listed and opened, "Собрать" disabled with the reason, nothing left beside the file.
    void aStoreThatCanOnlyBeReadIsListed() {
        QTemporaryDir dir;
        const std::string path = dir.path().toStdString() + "/store.sqlite";
        MakeStore(path, 5);
        ::chmod(path.c_str(), 0444);
        ::chmod(dir.path().toLocal8Bit().constData(), 0555);
        // Permissions do not bind root, so root drops to uid 65534 and keeps saved uid 0, which
        // lets the restore below succeed.
        if (::geteuid() == 0) QVERIFY(::setresuid(65534, 65534, 0) == 0);  // root writes everything
        test::FakeUi ui;
        ArchiveSettings settings;
        TFormStore::Actions actions;
        // A collect action that does nothing and returns 0, so the form has one to disable.
        actions.collect = [](ArchiveStore&, UserInterface&) { return 0; };
        {
            // Scoped so the form and its store are gone before the folder is checked for leftover
            // files.
            TFormStore f(path, path, actions, settings, ui);
            // One row: MakeStore puts a single archive kind of one controller in the store.
            QCOMPARE(f.table()->rowCount(), 1);
            QVERIFY(!f.collectButton()->isEnabled());
            QCOMPARE(f.collectButton()->toolTip(),
                     QStringLiteral("Хранилище доступно только для чтения: собирать архивы в него нельзя"));
            QVERIFY(f.openButton()->isEnabled() && f.dayReportButton()->isEnabled());
        }
        // Regains root if the test began as root; otherwise getuid is already non-zero and the
        // check passes.
        QVERIFY(::setresuid(0, 0, 0) == 0 || ::getuid() != 0);
        ::chmod(dir.path().toLocal8Bit().constData(), 0700);
        QVERIFY(ui.shown.empty());
        // Opening a read-only store must create no side files in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList({"store.sqlite"}));
    }

    void aLocationIsRememberedWithoutItsPassword() {
        QTemporaryDir dir;
        const std::string ini = dir.path().toStdString() + "/zul.ini";
        // The password is dropped from either position in a URI query and from a key=value string
        // with a quoted value; a plain file path is kept as given.
        const std::pair<std::string, std::string> cases[] = {
            {"postgresql://zul@db/zul?password=s3cret&sslmode=disable", "postgresql://zul@db/zul?sslmode=disable"},
            {"postgresql://zul@db/zul?sslmode=disable&password=s3cret", "postgresql://zul@db/zul?sslmode=disable"},
            {"host=/run/postgresql password='s3 cret' dbname=zul", "host=/run/postgresql dbname=zul"},
            {"/srv/zul/store.sqlite", "/srv/zul/store.sqlite"},
        };
        for (const auto& [location, kept] : cases) {
            QVERIFY(RememberStoreLocation(ini, location));
            const std::string text = Slurp(ini);
            // Each location must be saved as a "\r\n"-ended line, and "s3" must not appear
            // anywhere in the file, which covers both password spellings.
            QVERIFY2(text.find("location=" + kept + "\r\n") != std::string::npos && text.find("s3") == std::string::npos,
                     text.c_str());
        }
    }

    // A PostgreSQL store chosen in the dialog: collected into, remembered in zul.ini
    // without the password.
    void aPostgresStoreIsRememberedWithoutItsPassword() {
        test::PgServer& pg = test::PgServer::Shared();
        // The test is skipped without server programs, but fails if they are installed and the
        // server does not run.
        if (!pg.installed()) QSKIP("no PostgreSQL server programs here");
        QVERIFY2(pg.running(), pg.why().c_str());
        const std::string db = pg.CreateDatabase(), uri = pg.Uri(db);
        sim::Qrtsim controller(Stopped(1));
        QVERIFY(controller.StartTcp());
        zultest::ConnectedWindow connected;
        QVERIFY(connected.Connect(controller));
        TFormMain& w = *connected.window;
        QString shown;
        int rows = -1;
        OnDialogLong<TFormStore>([&](TFormStore* f) {
            OnDialogLong<QInputDialog>([&](QInputDialog* d) {
                // Replaces the first 17 characters of the shared server's URI with a prefix that
                // carries a user and a password.
                d->setTextValue(QString::fromStdString("postgresql://zul:pw-not-kept@" + uri.substr(17)));
                d->accept();
            });
            f->databaseButton()->click();
            shown = f->locationText()->text();
            f->collectButton()->click();
            rows = f->table()->rowCount();
            f->exitButton()->click();
        });
        w.menuItem("NStore")->trigger();
        // The location shown is the server's own URI, so the password typed in is not displayed.
        QCOMPARE(shown, QString::fromStdString(uri));
        QVERIFY(rows > 0);
        const std::string ini = Slurp(w.settings().ZulIni());
        QVERIFY2(ini.find("location=" + uri) != std::string::npos, ini.c_str());
        // The password must not reach zul.ini either.
        QVERIFY(ini.find("pw-not-kept") == std::string::npos);

    }
};

QTEST_MAIN(StoreWindowTest)
#include "store_window_test.moc"
