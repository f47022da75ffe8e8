// The event archives in the window, offscreen: the index dialog's choices and
// checks, the diagnostic viewer over fetched records (caption, rows, the bad-check
// line), saving and reopening a .ala file and the refusals, and both fetches from
// the main window against the simulated controller over loopback TCP.
#include <cstring>
#include <fstream>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include "events/Iniala.h"
#include "measurements/CompletenessView.h"
#include "link/IniFile.h"
#include "events/Period.h"
#include "events/Ques_prn.h"
#include "events/Readindex.h"
#include "link/LinkSettings.h"
#include "link/Qrtbox.h"
#include "shell/Main.h"
#include "shell/MessageBox.h"
#include "shell/Tableinfo.h"
#include "sim/Qrtsim.h"
#include "support/ConnectedWindow.h"
#include "support/ModalHelper.h"
#include "tables/Stringi.h"
#include "tables/TableImage.h"

using namespace zul;

namespace {

// Under a loaded machine a dialog may take seconds to appear: wait long for it.
template <class T, class F>
void OnDialogLong(F fn, int timeoutMs = 60000) {
    // Wraps the callable in std::function<void(T*)> so that a plain lambda fits zultest::OnDialog,
    // and waits up to 60 s by default for a dialog of type T.
    zultest::OnDialog<T>(std::function<void(T*)>(fn), timeoutMs);
}

// Closes the next message box, keeping its first line.
void CloseBox(QString* line1) {
    // The handler must be armed before the action that raises the box. It records the box's first
    // two label lines joined by "|", so a one-line message keeps a trailing "|", as in "Не введен
    // индекс записи начала чтения|".
    OnDialogLong<TFormMessage>([line1](TFormMessage* m) {
        if (line1) *line1 = m->lineLabel(0)->text() + "|" + m->lineLabel(1)->text();
        // A visible "no" button is preferred over close, so a yes/no question is answered no
        // rather than left to the close button's meaning.
        if (m->noButton() && m->noButton()->isVisible()) m->noButton()->click();
        else m->closeButton()->click();
    });
}

// Builds one 22-byte archive record: six time bytes (they show as 03.03.21 10:20:30 for day 3 in
// the captions below), the code at byte 6, the object at 8 and the index at 9. Bytes 7 and 10–19
// stay zero, and a CRC over the first 20 bytes goes in bytes 20–21, low byte first.
std::vector<uint8_t> Record(int code, int object, int index, uint8_t day, bool bad = false) {
    std::vector<uint8_t> r(22);
    const uint8_t when[6] = {21, 3, day, 10, 20, 30};
    std::memcpy(r.data(), when, 6);
    r[6] = uint8_t(code), r[8] = uint8_t(object), r[9] = uint8_t(index);
    const uint16_t crc = Crc16(r.data(), 20);
    // With bad set, bit 0x10 of the stored high CRC byte is flipped. The record then fails its
    // check while every other byte stays as it was.
    r[20] = uint8_t(crc), r[21] = uint8_t((crc >> 8) ^ (bad ? 0x10 : 0));
    return r;
}

}  // namespace

// Each test slot gets a fresh temporary folder and a fresh simulated controller from init(), so
// files and controller state never carry over between slots.
class EventArchivesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<sim::Qrtsim> sim;

    // Opens the main window on this slot's folder, with a trailing slash, and on the simulator's
    // TCP port. The modal handler is armed before show(), so the login and any message raised at
    // start are dismissed. It then waits up to 20 s for the start sequence to finish.
    std::unique_ptr<TFormMain> ConnectedWindow() {
        auto w = zultest::WindowOnSim(dir->path().toStdString() + "/", sim->tcpPort());
        // The login is cancelled.
        zultest::OnModal([](QWidget* m) {
            if (auto* box = qobject_cast<TFormMessage*>(m)) box->closeButton()->click();
            else if (auto* d = qobject_cast<QDialog*>(m)) d->reject();
        }, 60000);
        // The spy exists before show(), so a startSequenceDone emitted during show() is still
        // caught.
        QSignalSpy done(w.get(), &TFormMain::startSequenceDone);
        w->show();
        done.wait(20000);
        return w;
    }

    // The file dialogs keep their state in the user's settings; a folder of this
    // run's own keeps parallel test programs from sharing it.
    QTemporaryDir configHome;

private slots:
    // Runs once, before any dialog reads its settings; configHome is a member and so lives for the
    // whole run.
    void initTestCase() { qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8()); }
    void init() {
        // A new folder per slot, so the scratch-file check in the fetch test sees only files that
        // this slot made.
        dir = std::make_unique<QTemporaryDir>();
        sim = std::make_unique<sim::Qrtsim>();
        QVERIFY(sim->StartTcp());
    }
    // Only the simulator is dropped here; the folder is replaced, and the old one deleted, by the
    // next init().
    void cleanup() { sim.reset(); }

    void indexDialogChoices() {
        struct Case {
            uint32_t oldest, newest;
            int choice;
            QString start, count;
            bool enabled;
        };
        // Each case gives the archive's oldest and newest index, the preset choice, and the start
        // and count texts expected, plus whether the start box is editable. For example,
        // 1000..1999 with choice 3 gives start 1990 and count 10, the newest ten. Choice 0 gives
        // 1000 and 1000, the whole range. An empty archive (0, 0) still shows start 0 and count 1.
        // Choice 4 leaves both boxes empty for typing.
        const Case cases[] = {
            {1000, 1029, 1, "1000", "30", false},
            {1000, 1999, 3, "1990", "10", false},
            {1000, 1999, 2, "1950", "50", false},
            {1000, 1999, 0, "1000", "1000", false},
            {0, 0, 0, "0", "1", false},
            {1000, 1999, 4, "", "", true},
        };
        for (const Case& c : cases) {
            ArchiveSettings s;
            s.indexChoice = c.choice;
            TFormIndex d(kEventsIntervention, c.oldest, c.newest, s);
            d.show();
            QCOMPARE(d.windowTitle(), QStringLiteral("Индексы архивных записей о вмешательствах"));
            QVERIFY(d.choice(c.choice)->isChecked());
            QCOMPARE(d.startBox()->text(), c.start);
            QCOMPARE(d.countBox()->text(), c.count);
            QCOMPARE(d.startBox()->isEnabled(), c.enabled);
            QCOMPARE(d.oldestBox()->text(), QString::number(c.oldest));
            QVERIFY(d.oldestBox()->isReadOnly());
        }
    }

    // Choosing with the arrow keys moves the focus as a click does, so that the digits
    // typed next go into the start box and Enter reads.
    void indexDialogByKeyboard() {
        // From, key, the choice made; the focus then in the start box (choice 4) or on "Принять".
        const int rows[][3] = {{0, Qt::Key_Down, 1}, {4, Qt::Key_Up, 3}, {2, Qt::Key_Up, 1}, {3, Qt::Key_Down, 4}};
        // Each dialog writes the choice made back into s, which the check inside the loop reads.
        ArchiveSettings s;
        // Declared outside the loop so the last dialog, left on choice 4 with the focus in its
        // start box, survives for the typing after the loop; each reassignment destroys the
        // previous dialog.
        std::unique_ptr<TFormIndex> d;
        for (const auto& [from, key, chosen] : rows) {
            s.indexChoice = from;
            d = std::make_unique<TFormIndex>(kEventsDiagnostic, 1000, 1999, s);
            d->show();
            d->activateWindow();
            // Key clicks only move the focus in an active window, even on the offscreen platform.
            QVERIFY(QTest::qWaitForWindowActive(d.get()));
            d->choice(from)->setFocus();
            QTest::keyClick(d->choice(from), Qt::Key(key));
            // The focus may move after the key event returns, so the comparison is retried until
            // it holds.
            QTRY_COMPARE(d->focusWidget(), chosen == 4 ? static_cast<QWidget*>(d->startBox()) : d->acceptButton());
            QVERIFY(d->choice(chosen)->isChecked() && s.indexChoice == chosen);
        }
        // Typed on from the start box: Enter goes to the count, then to "Принять".
        QTest::keyClicks(QApplication::focusWidget(), "1500");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClicks(QApplication::focusWidget(), "5");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d->acceptButton()));
        d->acceptButton()->click();
        QVERIFY(d->accepted() && d->first() == 1500u && d->count() == 5);
    }

    void indexDialogChecks() {
        ArchiveSettings s;
        s.indexChoice = 0;
        {
            // The whole range may hold more than 255 records: the read splits it.
            TFormIndex whole(kEventsDiagnostic, 1000, 1999, s);
            whole.show();
            whole.acceptButton()->click();
            QVERIFY(whole.accepted());
            QCOMPARE(whole.first(), 1000u);
            QCOMPARE(whole.count(), 1000);
        }
        TFormIndex d(kEventsDiagnostic, 1000, 1999, s);
        d.show();
        QCOMPARE(d.windowTitle(), QStringLiteral("Индексы архивных записей диагностики"));
        QString shown;
        // The click alone stores choice 4 in s, before anything is accepted.
        d.choice(4)->click();
        QCOMPARE(s.indexChoice, 4);
        QVERIFY(d.startBox()->isEnabled() && d.startBox()->text().isEmpty());
        struct Step {
            QString start, count, message;
        };
        // Each pair is refused with its message and the dialog stays open. 999 lies below the
        // oldest index, 2000 above the newest, a count of 0 is refused, and 256 is out of range.
        const Step steps[] = {
            {"", "5", "Не введен индекс записи начала чтения|"},
            {"999", "5", "Нелогичное значение индекса записи начала чтения|(см. значения индексов начала и конца архива)."},
            {"2000", "5", "Нелогичное значение индекса записи начала чтения|(см. значения индексов начала и конца архива)."},
            {"1500", "", "Не введено количество записей для чтения|"},
            {"1500", "0", "Нелогичное значение количества записей для чтения|"},
            {"1500", "256", "Количество записей для чтения.|Значение вне диапазона"},
        };
        for (const Step& st : steps) {
            d.startBox()->setText(st.start);
            d.countBox()->setText(st.count);
            shown.clear();
            // The box is modal and would block the click, so its handler is armed first.
            CloseBox(&shown);
            d.acceptButton()->click();
            QCOMPARE(shown, st.message);
            QVERIFY(d.isVisible());
        }
        // Letters do not pass; Enter moves from box to box; the count stops at the newest record.
        d.startBox()->clear();
        d.startBox()->setFocus();
        // The letter is dropped as typed, leaving "1990".
        QTest::keyClicks(d.startBox(), "19x90");
        QCOMPARE(d.startBox()->text(), QStringLiteral("1990"));
        QTest::keyClick(d.startBox(), Qt::Key_Return);
        QCOMPARE(d.focusWidget(), static_cast<QWidget*>(d.countBox()));
        d.countBox()->setText("50");
        QTest::keyClick(d.countBox(), Qt::Key_Return);
        QCOMPARE(d.focusWidget(), static_cast<QWidget*>(d.acceptButton()));
        // Enter on the count only moves the focus; the dialog is accepted by the button alone.
        QVERIFY(!d.accepted());
        d.acceptButton()->click();
        QVERIFY(d.accepted());
        // The count of 50 is cut to 10, because 1990 + 10 − 1 = 1999, the newest index.
        QCOMPARE(d.first(), 1990u);
        QCOMPARE(d.count(), 10);
    }

    void viewerSaveReopenAndRefusals() {
        TableImage image;
        // The first record names object 1 and index 3, and its row is expected to show "Methane"
        // in column 4 and "%" in column 7.
        std::memcpy(image.Field(1, 3), "Methane", 7);
        image.Field(1, 3)[50] = 1;
        std::vector<uint8_t> recs;
        // Four records for days 3 to 6, of which the second and the fourth fail their check.
        for (auto r : {Record(12, 1, 3, 3), Record(5, 14, 3, 4, true), Record(4, 1, 0, 5), Record(59, 0, 0, 6, true)})
            recs.insert(recs.end(), r.begin(), r.end());
        // s and e are the times of the first and the last record, and the reopened file's caption
        // is built from them.
        const uint8_t s[6] = {21, 3, 3, 10, 20, 30}, e[6] = {21, 3, 6, 10, 20, 30};
        ArchiveFileHeader h = BuildArchiveHeader(kArchAla, image, 5, {26, 1, 1, 0, 0, 0}, s, e, 4);
        const QString folder = dir->path();
        // The records are numbered from index 1000, which gives the caption "от 1000 до 1003".
        DiagnosticView fetched = DiagnosticViewFromRecords(0, h, recs.data(), 1000, image);
        // With 6 asked for and 4 received, two of them bad, the completeness line counts one gap
        // of two records, 1004 to 1005.
        fetched.requested = 6;  // the last two of the indexes asked for did not come
        TFormAla v(std::move(fetched), folder);
        v.show();
        QCOMPARE(v.completenessLine()->text(),
                 QStringLiteral("Полнота данных: ожидалось 6, получено 4, недостоверных 2, пропусков 1 (записей 2)"));
        QString gapRow;
        // Armed before the button is clicked; the button is found by its text.
        OnDialogLong<TFormCompleteness>([&](TFormCompleteness* c) {
            gapRow = c->model()->Cell(0, 0) + " " + c->model()->Cell(0, 1) + " " + c->model()->Cell(0, 2);
            c->exitButton()->click();
        });
        for (QPushButton* b : v.findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Полнота данных")) b->click();
        QCOMPARE(gapRow, QStringLiteral("Пропуск 1004 1005"));
        QCOMPARE(v.windowTitle(), QStringLiteral("Диагностические сообщения с индексами от 1000 до 1003"));
        QCOMPARE(v.width(), 1092);
        QCOMPARE(v.model()->rowCount(), 4);
        QCOMPARE(v.model()->columnCount(), 8);
        QCOMPARE(v.model()->Cell(0, 4), QStringLiteral("Methane"));
        QCOMPARE(v.model()->Cell(0, 7), QStringLiteral("%"));
        QCOMPARE(v.model()->Cell(1, 1), QStringLiteral("   ***"));
        QCOMPARE(v.model()->Cell(1, 3), QString());
        QCOMPARE(v.model()->Cell(2, 4), QStringLiteral("Архив вмешательств"));
        QCOMPARE(v.statusPanel()->text(), QStringLiteral("  ***  Данные в записи недостоверны (не совпадает КС)"));
        // The current row is the last record, a bad one, which is why the status panel shows the
        // bad-check line.
        QCOMPARE(v.grid()->currentIndex().row(), 3);
        QCOMPARE(v.focusWidget(), static_cast<QWidget*>(v.exitButton()));
        // The preset file name carries the address before 17 and the first record's date.
        QCOMPARE(QFileInfo(QString::fromStdString(DiagnosticPresetName(folder.toStdString(), v.view()))).fileName(),
                 QStringLiteral("zul05_017_210303.ala"));
        // What "Сохранить в файле" writes (its dialog is the viewer base's, tested with it).
        QVERIFY(WriteFileAtomically((folder + "/saved.ala").toStdString(), DiagnosticFileBytes(v.view())));
        QString shown;
        QFile f(folder + "/saved.ala");
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // A 905-byte header and then 300 bytes per record: 905 + 4 × 300 = 2105.
        QCOMPARE(bytes.size(), 905 + 4 * 300);
        QCOMPARE(bytes.left(905), QByteArray(reinterpret_cast<const char*>(h.bytes.data()), 905));
        // The second record, a bad one, is saved as its "   ***" text and zeros to the end of its
        // slot.
        QCOMPARE(bytes.mid(905 + 300, 300), QByteArray("   ***") + QByteArray(294, '\0'));
        // The name lies at offset 140 of the first record's slot. Building the QByteArray from a
        // char pointer stops at the terminating zero.
        QCOMPARE(QByteArray(bytes.constData() + 905 + 140), QByteArray("Methane"));
        // "Печать" goes to the print-title dialog of the diagnostic messages.
        QString printLine;
        OnDialogLong<TFormQues_Prn>([&](TFormQues_Prn* q) {
            printLine = q->EdLines[0]->text() + q->EdLines[1]->text() + q->EdLines[2]->text();
            q->BtnCancel->click();
        });
        v.printButton()->click();
        // The print titles must carry the first record's date.
        QVERIFY2(printLine.contains(QStringLiteral("03.03.21")), qPrintable(printLine));
        v.accept();

        // Reopened from the file: the same cells, no status line, the period caption.
        QString caption;
        int rows = 0;
        QString cell;
        // ShowDiagnosticFile runs the viewer modally, so the handler that reads it has to be armed
        // before the call.
        OnDialogLong<TFormAla>([&](TFormAla* a) {
            caption = a->windowTitle();
            rows = a->model()->rowCount();
            cell = a->model()->Cell(0, 4) + "/" + a->model()->Cell(1, 1) + "/" + a->statusPanel()->text();
            a->exitButton()->click();
        });
        ShowDiagnosticFile(folder + "/saved.ala", image, folder, nullptr);
        QCOMPARE(caption, QStringLiteral("Диагностические сообщения за период с 03.03.21 10:20:30 по 06.03.21 10:20:30"));
        QCOMPARE(rows, 4);
        // The reopened viewer shows the same cells but an empty status panel.
        QCOMPARE(cell, QStringLiteral("Methane/   ***/"));

        // Refusals: another magic; the chromatograph type now held is 2.
        QByteArray foreign = bytes;
        // A single byte of the magic changed is enough for the file to be refused.
        foreign[1] = 'U';
        QFile g(folder + "/foreign.ala");
        QVERIFY(g.open(QIODevice::WriteOnly));
        g.write(foreign);
        g.close();
        CloseBox(&shown);
        ShowDiagnosticFile(folder + "/foreign.ala", image, folder, nullptr);
        QCOMPARE(shown, QStringLiteral("Файл foreign.ala не является файлом, содержащим|"
                                       "диагностические сообщения контроллера ЗУЛ_QRT_510"));
        *image.Field(14, 6) = 2;
        CloseBox(&shown);
        ShowDiagnosticFile(folder + "/saved.ala", image, folder, nullptr);
        // The file that opened a moment ago is now refused too, only because the image holds
        // another chromatograph type.
        QVERIFY(shown.startsWith(QStringLiteral("Файл saved.ala не является")));
    }

    void fetchesFromTheMainWindow() {
        auto w = ConnectedWindow();
        QVERIFY(w->linkEstablished);
        uint32_t first = 0;
        const auto held = sim->Diagnostics(&first);
        QVERIFY(held.size() >= 10);
        // If first is 1000 and 25 records are held, newest is 1024, and choice 3 should show 1015
        // to 1024.
        const uint32_t newest = first + uint32_t(held.size()) - 1;
        // By index: the newest 10.
        QString caption;
        int rows = 0;
        // The viewer opens only after "Принять", so its handler is armed inside the index dialog's
        // handler, before the click.
        OnDialogLong<TFormIndex>([&](TFormIndex* d) {
            d->choice(3)->click();
            OnDialogLong<TFormAla>([&](TFormAla* a) {
                caption = a->windowTitle();
                rows = a->model()->rowCount();
                a->exitButton()->click();
            });
            d->acceptButton()->click();
        });
        w->menuItem("NAlaInd")->trigger();
        QCOMPARE(caption, QStringLiteral("Диагностические сообщения с индексами от %1 до %2").arg(newest - 9).arg(newest));
        QCOMPARE(rows, 10);
        // The choice made in the dialog persists in the window's settings.
        QCOMPARE(w->settings().archive.indexChoice, 3);
        // The read left no scratch file behind.
        QVERIFY(QDir(dir->path()).entryList({"datafile*"}, QDir::Files).isEmpty());
        QVERIFY(w->menuBar()->isEnabled());

        // By period: the given period around the last ten records.
        ArchiveSettings& a = w->settings().archive;
        a.periodChoice = 2;
        a.savedPeriodStart = FromPacked(held[held.size() - 10].data());
        a.savedPeriodEnd = FromPacked(held.back().data());
        rows = 0;
        OnDialogLong<TFormPeriod>([&](TFormPeriod* d) {
            OnDialogLong<TFormAla>([&](TFormAla* v) {
                caption = v->windowTitle();
                rows = v->model()->rowCount();
                v->exitButton()->click();
            });
            d->acceptButton()->click();
        });
        w->menuItem("NAlaPer")->trigger();
        QVERIFY(caption.startsWith(QStringLiteral("Диагностические сообщения за период с ")));
        // "At least", since records other than those ten may have times inside the period.
        QVERIFY(rows >= 10);
    }
};

QTEST_MAIN(EventArchivesTest)
#include "event_archives_test.moc"
