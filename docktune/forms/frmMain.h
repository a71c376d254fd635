#pragma once
// The main form: rate list, port buttons, the three buttons and the log list. The cradle
// dialogue runs on a worker thread so that the window keeps painting and the Exit button
// keeps working during a search; while it runs, the other controls are disabled. Every
// change the dialogue makes to the forms is queued into the event loop.

#include <QWidget>
#include <array>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "docktune/core/CommControl.h"
#include "docktune/core/Configurator.h"
#include "docktune/core/FormView.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace docktune {

class frmPleaseWait;

struct StartOptions {
    // A device in place of COM1 to COM4 (--port); empty: the port buttons decide.
    std::string device;
    // Where the port gets its device; null: real ports. Tests pass the in-memory line.
    sendra::IDeviceProvider* provider = nullptr;
    // Called with every line the log list gets, on the GUI thread.
    std::function<void(const std::string&)> echoLog;
};

class frmMain : public QWidget, private IFormView {
    Q_OBJECT
public:
    explicit frmMain(StartOptions options, QWidget* parent = nullptr);
    ~frmMain() override;

    // The load of the form: version label, centring, port number; then, with tokens, the
    // command line (on the worker), else the form is shown.
    void Form_Load(const std::vector<std::string>& tokens);

    bool Busy() const { return m_worker.joinable(); }
    CommControl& Comm1() { return m_comm; }
    Configurator& Procedures() { return m_procedures; }
    frmPleaseWait* PleaseWait() const { return m_pleaseWait; }

Q_SIGNALS:
    // The program is to end with this exit code.
    void programEnded(int exitCode);
    // An operation of the worker has ended (also after an abort).
    void operationFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void Option1_Click(int index);
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    // Runs op on the worker; then, on the GUI thread, done(op ran to its end).
    void StartOperation(std::function<void()> op, std::function<void(bool)> done);
    void FinishOperation(bool completed, const std::function<void(bool)>& done);
    void StopOperation();
    void SetControlsEnabled(bool enabled);
    void EndProgram(int exitCode);
    void ShowDevice(const std::string& device);

    // IFormView, called by the worker: each call is queued to the GUI thread.
    void LogClear() override;
    void LogAdd(const std::string& line) override;
    void SelectPortOption(int index) override;
    void ShowPortDevice(const std::string& device) override;
    void SelectRateIndex(int index) override;
    void ShowPleaseWait() override;
    void ShowMain() override;
    void UnloadPleaseWait() override;
    void Queue(std::function<void()> call);

    StartOptions m_options;
    CommControl m_comm;
    Configurator m_procedures;
    std::thread m_worker;
    bool m_ending = false;
    bool m_centred = false;

    QGroupBox* Frame1;
    QComboBox* Combo1;
    QGroupBox* Frame2;
    std::array<QRadioButton*, 4> Option1;
    QLabel* lblDevice;
    QPushButton* Command1;
    QPushButton* Command3;
    QPushButton* Command2;
    QGroupBox* Status;
    QListWidget* Log;
    QLabel* lblVersion;
    frmPleaseWait* m_pleaseWait = nullptr;
};

}  // namespace docktune
