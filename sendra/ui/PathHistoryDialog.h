#pragma once
// CPathHistoryDialog: the file dialog of Send (and, in its save form, of an X-Modem
// receive) with the "Path History:" drop-down above the standard controls. The drop-down
// holds the "PathNames" history; choosing an entry moves the dialog to that directory,
// keeps the file name typed so far and makes the entry current; an entry whose directory
// has gone is dropped from the drop-down and from the history. Confirmed files put their
// directory into "PathNames" and, in the open form, their full path into "SourceNames".
//
// Thread safety: GUI thread only.

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <string>
#include <vector>

#include "sendra/HistoryList.h"
#include "sendra/ui/FileFilter.h"

namespace sendra {

class CPathHistoryDialog : public QFileDialog {
    Q_OBJECT
public:
    static constexpr int IDD_PATH_HISTORY = 10000;
    static constexpr int IDC_PATH_HISTORY = 12000;

    enum class Form { OpenMany, OpenOne, Save };

    // fileName: the file proposed (its directory, when it has one, is where the dialog
    // starts and goes into pathNames). sourceNames may be null: then nothing is recorded
    // there.
    CPathHistoryDialog(QWidget* parent, Form form, const std::string& fileName,
                       const FileFilter& filter, CPathHistory& pathNames,
                       CHistoryList* sourceNames);

    // The files confirmed, full paths, in the order given.
    std::vector<std::string> ChosenFiles() const;

    QComboBox* HistoryBox() const { return m_history; }
    // Moves to the directory of a drop-down entry (what choosing it does).
    void ChooseHistoryEntry(int index);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void addHistoryRow();
    void fillHistory();
    void selectEntryOf(const QString& directory);

    CPathHistory& m_pathNames;
    CHistoryList* m_sourceNames;
    QLabel* m_historyLabel = nullptr;
    QComboBox* m_history = nullptr;
    bool m_opened = false;
};

}  // namespace sendra
