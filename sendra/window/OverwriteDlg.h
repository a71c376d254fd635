#pragma once
// The overwrite question (dialog 112): a received file is about to replace one of the same
// name. "Create a backup copy" (the default) and "Overwrite" go on, the first keeping the
// old file as a backup; "Abort" ends the job.

#include <QDialog>
#include <string>

namespace sendra {

class COverwriteDlg : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IDD_OVERWRITE = 112,
        IDC_FILENAME = 1008,
        IDC_BACKUP = 1,  // closes with OK, backup chosen
        IDC_OVERWRITE = 1095,
        IDC_ABORT = 2,
    };
    COverwriteDlg(const std::string& fileName, QWidget* parent = nullptr);

    // After an OK close: whether the old file is to be kept as a backup.
    bool BackupChosen() const { return m_bBackup; }

private:
    bool m_bBackup = true;
};

}  // namespace sendra
