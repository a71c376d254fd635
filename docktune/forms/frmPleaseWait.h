#pragma once
// The small window of a silent run: it stays on top while the cradle is configured.

#include <QWidget>

class QLabel;

namespace docktune {

class frmPleaseWait : public QWidget {
    Q_OBJECT
public:
    explicit frmPleaseWait(QWidget* parent = nullptr);
    // Closes the window for the program (not a request of the user).
    void Unload();

Q_SIGNALS:
    // The user closed the window: the silent run is to be given up.
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QLabel* Label1;
    QLabel* Label2;
    bool m_unloading = false;
    bool m_loaded = false;
};

}  // namespace docktune
