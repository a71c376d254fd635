// Draws sendra's status controls side by side, as the windows use them, and the send and
// folder dialogs over a small sample tree, into PNGs of a directory:
//   ui_gallery <directory>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include "sendra/xfer/StringTable.h"
#include "sendra/ui/AvailComboBox.h"
#include "sendra/ui/FlashingLabel.h"
#include "sendra/ui/FolderDialog.h"
#include "sendra/ui/IndicatorLamp.h"
#include "sendra/ui/PathHistoryDialog.h"
#include "sendra/ui/ProgressStatusBar.h"

using namespace sendra;

namespace {

// One row of three lamps sharing a state and style; the trailing stretch keeps them packed at the
// left.
QWidget* lampRow(QWidget* parent, int style, bool lit) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (int lamp : {CIndicatorLamp::Receive, CIndicatorLamp::Transmit, CIndicatorLamp::Docking}) {
        auto* control = new CIndicatorLamp(row);
        control->setFixedSize(20, 20);
        control->Set(lamp, lit ? CIndicatorLamp::Lit : CIndicatorLamp::Dark, style);
        layout->addWidget(control);
    }
    layout->addStretch();
    return row;
}

bool grabDialogs(const QString& outDir) {
    // The sample tree lives in a temporary directory that is removed when the function returns,
    // after both grabs.
    QTemporaryDir sample;
    const QString root = sample.path();
    for (const char* folder : {"xfer", "LOG", "netsetup", "upgrade"}) QDir(root).mkdir(folder);
    for (const char* file : {"xfer/cscpkt.ini", "xfer/pctcp.ini", "xfer/NET.CFG", "xfer/app.zip"}) {
        // Opening for writing creates each file empty; the temporary QFile closes it right away.
        QFile(root + QLatin1Char('/') + QLatin1String(file)).open(QIODevice::WriteOnly);
    }
    CPathHistory pathNames;
    // The history entry gives the send dialog a remembered folder to show.
    pathNames.AddPath((root + QStringLiteral("/upgrade")).toStdString());
    CPathHistoryDialog send(nullptr, CPathHistoryDialog::Form::OpenMany,
                            (root + QStringLiteral("/xfer/cscpkt.ini")).toStdString(),
                            {{"All Files (*.*)", "*.*"}}, pathNames, nullptr);
    send.setWindowTitle(QStringLiteral("Open"));
    send.resize(620, 380);
    send.show();
    // Processing events first lets layout and painting finish, so the grab is not blank.
    QApplication::processEvents();
    bool saved = send.grab().save(outDir + QStringLiteral("/send-dialog.png"));

    CFolderDialog folder(root.toStdString(), "", nullptr, nullptr);
    folder.resize(620, 380);
    folder.show();
    QApplication::processEvents();
    folder.FolderEdit()->setFocus();
    // The second grab runs even if the first save failed, because the earlier result is combined
    // only afterwards.
    saved = folder.grab().save(outDir + QStringLiteral("/folder-dialog.png")) && saved;
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Without an argument the PNGs go to the current directory.
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    QWidget gallery;
    gallery.setWindowTitle(QStringLiteral("sendra controls"));
    auto* form = new QFormLayout(&gallery);

    auto* idle = new CProgressStatusBar(&gallery);
    // File end with 0 gives the idle look, showing the "Ready" text.
    idle->Command(CProgressStatusBar::kFileEnd, 0);
    form->addRow(QStringLiteral("Idle:"), idle);
    auto* running = new CProgressStatusBar(&gallery);
    running->Command(CProgressStatusBar::kFileStart, 20480);
    running->Command(CProgressStatusBar::kPosition, 9000);
    running->Command(CProgressStatusBar::kSetText,
                     reinterpret_cast<qintptr>("Xmitting cscpkt.ini (20480)"));
    form->addRow(QStringLiteral("Sending:"), running);
    // A running bar with no text set, showing how the bar looks with only its fill.
    auto* percent = new CProgressStatusBar(&gallery);
    percent->Command(CProgressStatusBar::kFileStart, 100);
    percent->Command(CProgressStatusBar::kPosition, 63);
    form->addRow(QStringLiteral("No text:"), percent);

    form->addRow(QStringLiteral("Lamps lit:"), lampRow(&gallery, 0, true));
    form->addRow(QStringLiteral("Lamps dark:"), lampRow(&gallery, 0, false));
    form->addRow(QStringLiteral("Tiny lit:"), lampRow(&gallery, CIndicatorLamp::kTinyStyle, true));
    form->addRow(QStringLiteral("Tiny dark:"),
                 lampRow(&gallery, CIndicatorLamp::kTinyStyle, false));

    auto* port = new CFlashingLabel(&gallery);
    port->SetText(QStringLiteral("/dev/ttyUSB0  115200"));
    form->addRow(QStringLiteral("Port:"), port);
    auto* error = new CFlashingLabel(&gallery);
    // The table string is converted from UTF-8, so non-ASCII text survives.
    error->SetText(QString::fromUtf8(LoadString(ids::IDS_PORT_UNAVAILABLE)));
    error->SetTextColor(QColor(200, 0, 0));
    form->addRow(QStringLiteral("Port error:"), error);

    auto* ports = new CAvailComboBox(&gallery);
    ports->AddItem(QStringLiteral("/dev/ttyS0"), 1);
    // Data 0 makes this port unavailable, so it shows how a refused entry is drawn.
    ports->AddItem(QStringLiteral("/dev/ttyS1"), 0);
    ports->AddItem(QStringLiteral("/dev/ttyUSB0"), 1);
    ports->setCurrentIndex(2);
    ports->FitDropDownWidth();
    form->addRow(QStringLiteral("Ports:"), ports);

    // The width is fixed, and the height follows the form's preferred height.
    gallery.resize(360, gallery.sizeHint().height());
    gallery.show();
    app.processEvents();
    const bool saved = gallery.grab().save(outDir + QStringLiteral("/ui-controls.png"));
    // If the gallery PNG fails, short-circuiting skips the dialogs entirely; the exit code is 0
    // only when all three images were saved.
    return saved && grabDialogs(outDir) ? 0 : 1;
}
