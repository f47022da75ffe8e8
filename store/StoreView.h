// "Хранилище архивов": what an archive store holds, per controller and archive
// kind (first, last, count, gaps). Any store can be opened here: the default
// SQLite file, another file, or a PostgreSQL database. "Собрать" collects from the
// connected controller (the window's progress and Esc; its messages told once, when
// it ends, and listed below the table), "Открыть" opens a period of the chosen row
// in the kind's own viewer (proposing the last day held), and the day and month
// reports are built from the store. A store this user can only read is listed,
// opened and reported from; "Собрать" is then disabled. The window brings the
// collection, the viewers and the reports; this dialog only lists and asks.
//
//   TFormStore f(location, DefaultStorePath(folder), actions, settings.archive, ui, this);
//   f.exec();
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "events/PeriodChoice.h"
#include "store/StoreFiles.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;

namespace zul {

class UserInterface;

class TFormStore : public QDialog {
    Q_OBJECT
public:
    struct Actions {
        // Collects from the connected controller, talking to `ui`; the records
        // added. Null when no controller is connected.
        std::function<int(ArchiveStore&, UserInterface& ui)> collect;
        // The period in its kind's viewer.
        std::function<void(StoredPeriod&)> open;
        // The day (month) report of controller `mac` ("": the one the store holds).
        std::function<void(ArchiveStore&, const std::string& mac, bool month)> report;
        // A store the user chose has opened: to be remembered.
        std::function<void(const std::string& location)> remember;
    };
    TFormStore(const std::string& location, std::string defaultLocation, Actions actions, ArchiveSettings& settings,
               UserInterface& ui, QWidget* parent = nullptr);
    ~TFormStore() override;

    // Opens the store at `location` and lists it; false with the message told,
    // the store listed before staying open.
    bool OpenStore(const std::string& location);
    // Lists the store again; false with the message told.
    bool Refresh();
    ArchiveStore* store() const { return store_.get(); }
    const std::string& location() const { return location_; }

    QTableWidget* table() const { return table_; }
    QTabWidget* tabs() const { return tabs_; }
    QTableWidget* collections() const { return collections_; }
    QLineEdit* locationText() const { return locationText_; }
    QPlainTextEdit* notices() const { return notices_; }
    QPushButton* collectButton() const { return collectButton_; }
    QPushButton* openButton() const { return openButton_; }
    QPushButton* dayReportButton() const { return dayReportButton_; }
    QPushButton* monthReportButton() const { return monthReportButton_; }
    QPushButton* fileButton() const { return fileButton_; }
    QPushButton* databaseButton() const { return databaseButton_; }
    QPushButton* defaultButton() const { return defaultButton_; }
    QPushButton* exitButton() const { return exitButton_; }

private:
    struct Row {
        std::string mac;
        ArchiveKind kind;
        QString cells[7];
    };
    // The rows of `store`; false when it fails.
    static bool List(ArchiveStore& store, std::vector<Row>& out);
    void Show(std::vector<Row> rows);
    void ShowCollections();
    void Choose(const std::string& location);
    void ChooseFile();
    void ChooseDatabase();
    void CollectNow();
    void OpenChosen();
    void Report(bool month);
    void EnableButtons();
    std::string ChosenMac() const;

    std::string defaultLocation_;
    Actions actions_;
    ArchiveSettings& settings_;
    UserInterface& ui_;
    std::unique_ptr<ArchiveStore> store_;
    std::string location_;
    bool readOnly_ = false;
    std::vector<Row> rows_;
    QTabWidget* tabs_;
    QTableWidget* collections_;
    QLineEdit* locationText_;
    QTableWidget* table_;
    QPlainTextEdit* notices_;
    QPushButton *fileButton_, *databaseButton_, *defaultButton_;
    QPushButton *collectButton_, *openButton_, *dayReportButton_, *monthReportButton_, *exitButton_;
};

}  // namespace zul
