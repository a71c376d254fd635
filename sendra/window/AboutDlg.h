#pragma once
// The About box (dialog 10002): product name, version, company and legal notice.

#include <QDialog>

namespace sendra {

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    enum : int {
        IDD_ABOUTBOX = 10002,
        IDC_PRODUCT_NAME = 12007,
        IDC_LEGAL_COPYRIGHT = 12008,
        IDC_PRODUCT_VERSION = 12009,
        IDC_COMPANY_NAME = 12010,
    };
    explicit CAboutDlg(QWidget* parent = nullptr);
};

}  // namespace sendra
