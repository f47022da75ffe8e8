/*
 * A Qt dialog over one archive store: its location with buttons to open a SQLite file, a
 * PostgreSQL database or the default place; a tab listing each controller's held kinds with
 * counts, ends and gaps; a tab of the collections made; and buttons to collect, open a row's
 * period and run day or month reports. OpenStore replaces the open store only after a new one has
 * been listed, and Show refills both tables from such a listing. EnableButtons follows `store_`,
 * `readOnly_` and the actions supplied. Collecting, opening a period and reporting are done by the
 * `actions_` callbacks, which get the open store.
 */
#include "store/StoreView.h"

#include <filesystem>

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "events/Period.h"
#include "link/Clock.h"
#include "measurements/Completeness.h"
#include "shell/UserInterface.h"
#include "store/PostgresStore.h"
#include "store/StoreBrowse.h"

namespace zul {

namespace {

// Columns of the archives table; each row's `cells` must hold this many texts.
constexpr int kColumns = 7;
const char* const kOpenFailed = "Ошибка открытия хранилища архивов";
const char* const kReadFailed = "Ошибка чтения хранилища архивов";

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Index kinds show their key as a number, the others as a moment.
QString Key(ArchiveKind kind, int64_t key) {
    return Q(KindInfo(kind).byIndex ? std::to_string(key) : MomentOfSeconds(key));
}

}  // namespace

// The dialog is built even when the first store cannot be opened: the message is shown, `store_`
// stays empty and EnableButtons disables the store buttons.
TFormStore::TFormStore(const std::string& location, std::string defaultLocation, Actions actions,
                       ArchiveSettings& settings, UserInterface& ui, QWidget* parent)
    : QDialog(parent), defaultLocation_(std::move(defaultLocation)), actions_(std::move(actions)),
      settings_(settings), ui_(ui) {
    setWindowTitle(QStringLiteral("Хранилище архивов"));
    locationText_ = new QLineEdit(this);
    locationText_->setReadOnly(true);
    fileButton_ = new QPushButton(QStringLiteral("Файл..."), this);
    databaseButton_ = new QPushButton(QStringLiteral("PostgreSQL..."), this);
    defaultButton_ = new QPushButton(QStringLiteral("По умолчанию"), this);
    fileButton_->setToolTip(QStringLiteral("Открыть хранилище в другом файле SQLite"));
    databaseButton_->setToolTip(QStringLiteral("Открыть хранилище в базе данных PostgreSQL"));
    defaultButton_->setToolTip(QStringLiteral("Открыть хранилище в каталоге программы"));
    auto* where = new QHBoxLayout;
    where->addWidget(new QLabel(QStringLiteral("Хранилище:"), this));
    where->addWidget(locationText_, 1);
    where->addWidget(fileButton_);
    where->addWidget(databaseButton_);
    where->addWidget(defaultButton_);

    table_ = new QTableWidget(0, kColumns, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("MAC-адрес"), QStringLiteral("Контроллер"),
                                       QStringLiteral("Архив"), QStringLiteral("Записей"),
                                       QStringLiteral("Первая"), QStringLiteral("Последняя"),
                                       QStringLiteral("Пропусков")});
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(false);
    notices_ = new QPlainTextEdit(this);
    notices_->setReadOnly(true);
    // The notices box holds about six lines of text.
    notices_->setMaximumHeight(fontMetrics().lineSpacing() * 6);
    auto* archives = new QWidget(this);
    auto* archivesLayout = new QVBoxLayout(archives);
    archivesLayout->addWidget(table_, 1);
    archivesLayout->addWidget(new QLabel(QStringLiteral("Сообщения последнего сбора:"), archives));
    archivesLayout->addWidget(notices_);
    tabs_ = new QTabWidget(this);
    tabs_->addTab(archives, QStringLiteral("Архивы"));
    // The collections made into the store, newest first, as `zul store collections` lists them.
    collections_ = new QTableWidget(0, 7, this);
    collections_->setHorizontalHeaderLabels({QStringLiteral("Начат"), QStringLiteral("MAC-адрес"),
                                             QStringLiteral("Абонент"), QStringLiteral("Связь"),
                                             QStringLiteral("Часы контроллера"), QStringLiteral("Добавлено"),
                                             QStringLiteral("Итог")});
    collections_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    collections_->setSelectionBehavior(QAbstractItemView::SelectRows);
    collections_->verticalHeader()->hide();
    collections_->horizontalHeader()->setStretchLastSection(true);
    tabs_->addTab(collections_, QStringLiteral("Сборы"));

    collectButton_ = new QPushButton(QStringLiteral("Собрать"), this);
    openButton_ = new QPushButton(QStringLiteral("Открыть"), this);
    dayReportButton_ = new QPushButton(QStringLiteral("Отчет за сутки"), this);
    monthReportButton_ = new QPushButton(QStringLiteral("Отчет за месяц"), this);
    exitButton_ = new QPushButton(QStringLiteral("Выход"), this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {collectButton_, openButton_, dayReportButton_, monthReportButton_}) buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(exitButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(where);
    layout->addWidget(tabs_, 1);
    layout->addLayout(buttons);
    connect(fileButton_, &QPushButton::clicked, this, &TFormStore::ChooseFile);
    connect(databaseButton_, &QPushButton::clicked, this, &TFormStore::ChooseDatabase);
    // The default location is opened and, when that works, remembered like a chosen one.
    connect(defaultButton_, &QPushButton::clicked, this, [this] { Choose(defaultLocation_); });
    connect(collectButton_, &QPushButton::clicked, this, &TFormStore::CollectNow);
    connect(openButton_, &QPushButton::clicked, this, &TFormStore::OpenChosen);
    // A double click on a row does what the Open button does.
    connect(table_, &QTableWidget::cellDoubleClicked, this, &TFormStore::OpenChosen);
    connect(dayReportButton_, &QPushButton::clicked, this, [this] { Report(false); });
    connect(monthReportButton_, &QPushButton::clicked, this, [this] { Report(true); });
    connect(exitButton_, &QPushButton::clicked, this, &QDialog::reject);
    resize(900, 480);
    OpenStore(location);
    EnableButtons();
}

TFormStore::~TFormStore() = default;

// For every controller and every kind, kinds with nothing held are skipped. Any store failure ends
// the listing with false and `out` only partly filled. The gap count comes from CheckStoredKind,
// which reads all records of the kind, so listing reads every held record.
bool TFormStore::List(ArchiveStore& store, std::vector<Row>& out) {
    out.clear();
    std::vector<StoreController> controllers;
    if (!store.Controllers(controllers)) return false;
    for (const StoreController& c : controllers)
        for (int k = 0; k < kArchiveKindCount; ++k) {
            const ArchiveKind kind = ArchiveKind(k);
            KindSummary s;
            CompletenessReport r;
            if (!store.Summary(c.mac, kind, s)) return false;
            if (s.held == 0) continue;
            if (!CheckStoredKind(store, c.mac, kind, r)) return false;
            out.push_back({c.mac, kind,
                           {Q(c.mac), Q(c.name), QString::fromUtf8(KindInfo(kind).caption), QString::number(s.held),
                            Key(kind, s.first), Key(kind, s.Last()), QString::number(r.gaps.size())}});
        }
    return true;
}

void TFormStore::ShowCollections() {
    collections_->setRowCount(0);
    std::vector<StoreCollection> all;
    // A store failure leaves the collections tab empty without a message.
    if (!store_ || !store_->Collections(nullptr, all)) return;
    for (const StoreCollection& c : all) {
        const int row = collections_->rowCount();
        collections_->insertRow(row);
        // The start moment is formatted as a kArchMch key would be.
        const QString cells[7] = {Q(StoreKeyText(kArchMch, c.startedSeconds)), Q(c.mac), Q(c.subscriber), Q(c.link),
                                  Q(c.clock.empty() ? "-" : c.clock), QString::number(c.added),
                                  c.ok ? QStringLiteral("успешно") : QStringLiteral("ошибка: ") + Q(c.message)};
        for (int col = 0; col < 7; ++col) collections_->setItem(row, col, new QTableWidgetItem(cells[col]));
    }
    collections_->resizeColumnsToContents();
}

void TFormStore::Show(std::vector<Row> rows) {
    ShowCollections();
    // `rows_` is kept so that a table row's index finds its MAC and kind in ChosenMac and
    // OpenChosen.
    rows_ = std::move(rows);
    table_->setRowCount(0);
    for (const Row& r : rows_) {
        const int row = table_->rowCount();
        table_->insertRow(row);
        for (int col = 0; col < kColumns; ++col) table_->setItem(row, col, new QTableWidgetItem(r.cells[col]));
    }
    // Every column as wide as its widest text or heading, and the dialog wide enough for all of them.
    table_->resizeColumnsToContents();
    // Room for both frame sides and the vertical scroll bar beside the columns.
    int width = 2 * table_->frameWidth() + table_->verticalScrollBar()->sizeHint().width();
    for (int col = 0; col < kColumns; ++col) width += table_->columnWidth(col);
    table_->setMinimumWidth(width);
    // The dialog only grows to fit, never shrinks.
    if (sizeHint().width() > this->width()) resize(sizeHint().width(), height());
    // The first row is selected so Open and the reports have a row at once.
    if (!rows_.empty()) table_->selectRow(0);
}

bool TFormStore::OpenStore(const std::string& location) {
    std::string why;
    bool readOnly = false;
    std::unique_ptr<ArchiveStore> store = OpenArchiveStoreToUse(location, why, readOnly);
    std::vector<Row> rows;
    // The new store is listed before anything is replaced; a failed listing turns into the open
    // failure, with the store's error as the reason.
    if (store && !List(*store, rows)) why = store->errorText(), store.reset();
    // On failure the previous store, location and tables stay as they were.
    if (!store) {
        ui_.ShowMessageBox(kMsgPlain, kOpenFailed, StoreProblemLine(location, why));
        return false;
    }
    store_ = std::move(store);
    location_ = location;
    readOnly_ = readOnly;
    locationText_->setText(Q(StoreLocationWithoutPassword(location)));
    notices_->clear();
    Show(std::move(rows));
    EnableButtons();
    return true;
}

bool TFormStore::Refresh() {
    if (!store_) return false;
    std::vector<Row> rows;
    if (!List(*store_, rows)) {
        ui_.ShowMessageBox(kMsgPlain, kReadFailed, StoreProblemLine(location_, store_->errorText()));
        return false;
    }
    Show(std::move(rows));
    return true;
}

void TFormStore::EnableButtons() {
    const bool open = bool(store_);
    // Collecting needs an open store, a collect action and a store open for writing; the tooltip
    // gives the reason when one is missing.
    collectButton_->setEnabled(open && actions_.collect && !readOnly_);
    collectButton_->setToolTip(!actions_.collect ? QStringLiteral("Нет связи с контроллером")
                               : readOnly_       ? QStringLiteral("Хранилище доступно только для чтения: "
                                                                  "собирать архивы в него нельзя")
                                                 : QString());
    for (QPushButton* b : {openButton_, dayReportButton_, monthReportButton_}) b->setEnabled(open);
}

void TFormStore::Choose(const std::string& location) {
    // The location is remembered only when it opened.
    if (OpenStore(location) && actions_.remember) actions_.remember(location);
}

void TFormStore::ChooseFile() {
    // With a PostgreSQL or empty location the file dialog starts in the default location's folder,
    // otherwise in the current file's folder.
    std::string folder = IsPostgresLocation(location_) || location_.empty() ? defaultLocation_ : location_;
    folder = std::filesystem::path(folder).parent_path().string();
    std::string path;
    if (ui_.ChooseOpenFile("Выбор файла хранилища архивов", folder, "*.sqlite *.sqlite3 *.db", path)) Choose(path);
}

void TFormStore::ChooseDatabase() {
    // The current PostgreSQL location is proposed without its password; otherwise a fixed default
    // address.
    const QString proposed = Q(IsPostgresLocation(location_) ? StoreLocationWithoutPassword(location_)
                                                             : std::string("postgresql://zul@localhost/zul"));
    bool ok = false;
    const QString uri = QInputDialog::getText(this, QStringLiteral("Хранилище архивов в PostgreSQL"),
                                              QStringLiteral("Адрес базы данных:"), QLineEdit::Normal, proposed, &ok);
    if (ok && !uri.trimmed().isEmpty()) Choose(uri.trimmed().toStdString());
}

void TFormStore::CollectNow() {
    // The same conditions as EnableButtons, checked again before the action runs.
    if (!store_ || !actions_.collect || readOnly_) return;
    CollectionNotices notices(ui_, location_);
    const int added = actions_.collect(*store_, notices);
    // The tables are refreshed before the summary line and notices are shown, and the notices are
    // told last.
    Refresh();
    QStringList lines{QStringLiteral("%1: добавлено записей %2")
                          .arg(QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")))
                          .arg(added)};
    for (const std::string& n : notices.notices()) lines << Q(n);
    notices_->setPlainText(lines.join('\n'));
    notices.Tell();
}

std::string TFormStore::ChosenMac() const {
    const int row = table_->currentRow();
    // An empty MAC when no row is current.
    return row >= 0 && size_t(row) < rows_.size() ? rows_[size_t(row)].mac : std::string();
}

void TFormStore::OpenChosen() {
    const int row = table_->currentRow();
    if (!store_ || row < 0 || size_t(row) >= rows_.size()) return;
    const Row& r = rows_[size_t(row)];
    // The period proposed is the last day the row holds, not the computer's last day.
    int64_t last = 0;
    if (!LastHeldMoment(*store_, r.mac, r.kind, last)) {
        ui_.ShowMessageBox(kMsgPlain, kReadFailed, StoreProblemLine(location_, store_->errorText()));
        return;
    }
    // A copy of the settings, so the forced last-day choice is not kept; only the saved period
    // ends are written back below, even when the dialog is cancelled.
    ArchiveSettings choice = settings_;
    choice.periodChoice = kPeriodLastDay;
    // The last held moment in seconds is turned into days for the period dialog.
    TFormPeriod dialog(choice, double(last) / 86400.0, this);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    settings_.savedPeriodStart = choice.savedPeriodStart;
    settings_.savedPeriodEnd = choice.savedPeriodEnd;
    if (!accepted) return;
    StoredPeriod p;
    if (!LoadStoredPeriod(*store_, r.mac, r.kind, dialog.start(), dialog.end(),
                          ToPacked(SystemClock::Instance().LocalNow()), p)) {
        ui_.ShowMessageBox(kMsgPlain, kReadFailed, StoreProblemLine(location_, store_->errorText()));
        return;
    }
    // A successful read of an empty period is told apart from a store failure.
    if (p.count == 0) {
        ui_.ShowMessageBox(kMsgPlain, "Нет данных за указанный период", "");
        return;
    }
    actions_.open(p);
}

void TFormStore::Report(bool month) {
    // Needs an open store and a report action; with no row chosen the MAC passed is empty.
    if (store_ && actions_.report) actions_.report(*store_, ChosenMac(), month);
}

}  // namespace zul
