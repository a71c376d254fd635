/*
 * Builds step 1's modal port-and-speed dialog from the wizard's stored state and hands the checked
 * entries back on Continue. One template builds both radio frames, and each frame's button group
 * keeps at most one entry checked. A stored device name adds an extra entry to the port group.
 * Continue's result decides between accept and reject, and the main window starts the cradle step
 * only after accept.
 */
#include "upgrader/forms/frmConfig.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "upgrader/UpgradeWizard.h"
#include "upgrader/forms/Twips.h"

namespace {

// The index of the checked entry, -1 when none is.
template <std::size_t N>
int checkedIndex(const std::array<QRadioButton*, N>& entries) {
    // The device entry is not in m_comm, so when it is checked the port index passed on is -1.
    for (std::size_t i = 0; i < N; ++i) {
        if (entries[i]->isChecked()) return static_cast<int>(i);
    }
    return -1;
}

template <std::size_t N>
QGroupBox* optionFrame(QWidget* parent, const char* name, const char* caption,
                       const char* arrayName, const std::array<const char*, N>& captions,
                       std::array<QRadioButton*, N>& entries) {
    auto* frame = new QGroupBox(QString::fromUtf8(caption), parent);
    frame->setObjectName(name);
    auto* layout = new QVBoxLayout(frame);
    auto* group = new QButtonGroup(frame);
    // Every entry of a frame shares one object name and carries its position as the "Index"
    // property; its group id is that same position.
    for (std::size_t i = 0; i < N; ++i) {
        entries[i] = new QRadioButton(QString::fromUtf8(captions[i]), frame);
        entries[i]->setObjectName(arrayName);
        entries[i]->setProperty("Index", static_cast<int>(i));
        group->addButton(entries[i], static_cast<int>(i));
        layout->addWidget(entries[i]);
    }
    return frame;
}

}  // namespace

frmConfig::frmConfig(upgrader::UpgradeWizard& wizard, QWidget* main)
    : QDialog(main), m_wizard(wizard) {
    setObjectName("frmConfig");
    setWindowTitle(QString::fromUtf8("Port and Speed"));
    const upgrader::PortDialogState state = m_wizard.PortDialogOpening();
    auto* frames = new QHBoxLayout;
    QGroupBox* ports =
        optionFrame(this, "Frame1", "Select Comm Port", "Comm",
                    std::array<const char*, 4>{"COM1", "COM2", "COM3", "COM4"}, m_comm);
    frames->addWidget(ports);
    if (!state.device.empty()) {
        // Most cradles sit on a USB serial adapter: its device stays the choice unless the
        // user picks a COM port.
        m_device = new QRadioButton(QString::fromStdString(state.device), ports);
        m_device->setObjectName("CommDevice");
        // Joined to the ports' group with id 4, after COM1 to COM4, so it excludes them as they
        // exclude each other.
        m_comm[0]->group()->addButton(m_device, static_cast<int>(m_comm.size()));
        ports->layout()->addWidget(m_device);
    }
    frames->addWidget(optionFrame(this, "Frame2", "Select Baud Rate", "Baud",
                                  std::array<const char*, 3>{"9600", "38400", "57600"}, m_baud));
    m_continue = new QPushButton(QString::fromUtf8("Continue"), this);
    m_continue->setObjectName("Command1");
    m_continue->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(frames);
    layout->addWidget(m_continue, 0, Qt::AlignHCenter);
    connect(m_continue, &QPushButton::clicked, this, &frmConfig::Command1_Click);

    // COM1 is only the fallback. The later checks override it in order (stored index, then
    // device), so the device wins when both are set: commIndex 2 with device "ttyUSB0" leaves the
    // device checked.
    m_comm[0]->setChecked(true);
    // Safe mode only guarantees the slowest speed, which is never taken away.
    if (m_wizard.safeMode()) m_baud[0]->setEnabled(true);
    if (state.commIndex >= 0) m_comm[state.commIndex]->setChecked(true);
    if (m_device) m_device->setChecked(true);
    // With no stored speed, nothing is checked, and Continue passes -1 unless the user picks one.
    if (state.baudIndex >= 0) m_baud[state.baudIndex]->setChecked(true);
    adjustSize();
}

void frmConfig::Command1_Click() {
    // A false result rejects the dialog, so the main window does not start the cradle step.
    if (m_wizard.PortDialogContinue(checkedIndex(m_comm), checkedIndex(m_baud))) {
        accept();
    } else {
        reject();
    }
}

void frmConfig::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    upgrader::forms::CentreOver(this, parentWidget());
}
