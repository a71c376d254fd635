// Draws sendra's status controls side by side, as the windows use them, into a PNG:
//   ui_gallery <file.png>

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "sendra/engine/StringTable.h"
#include "sendra/ui/AvailComboBox.h"
#include "sendra/ui/FlashingLabel.h"
#include "sendra/ui/IndicatorLamp.h"
#include "sendra/ui/ProgressStatusBar.h"

using namespace sendra;

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery.png");

    QWidget gallery;
    gallery.setWindowTitle(QStringLiteral("sendra controls"));
    auto* form = new QFormLayout(&gallery);

    auto* idle = new CProgressStatusBar(&gallery);
    idle->Command(CProgressStatusBar::kFileEnd, 0);
    form->addRow(QStringLiteral("Idle:"), idle);
    auto* running = new CProgressStatusBar(&gallery);
    running->Command(CProgressStatusBar::kFileStart, 20480);
    running->Command(CProgressStatusBar::kPosition, 9000);
    running->Command(CProgressStatusBar::kSetText,
                     reinterpret_cast<qintptr>("Xmitting cscpkt.ini (20480)"));
    form->addRow(QStringLiteral("Sending:"), running);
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
    error->SetText(QString::fromUtf8(LoadString(ids::IDS_PORT_UNAVAILABLE)));
    error->SetTextColor(QColor(200, 0, 0));
    form->addRow(QStringLiteral("Port error:"), error);

    auto* ports = new CAvailComboBox(&gallery);
    ports->AddItem(QStringLiteral("/dev/ttyS0"), 1);
    ports->AddItem(QStringLiteral("/dev/ttyS1"), 0);
    ports->AddItem(QStringLiteral("/dev/ttyUSB0"), 1);
    ports->setCurrentIndex(2);
    ports->FitDropDownWidth();
    form->addRow(QStringLiteral("Ports:"), ports);

    gallery.resize(360, gallery.sizeHint().height());
    gallery.show();
    app.processEvents();
    const bool saved = gallery.grab().save(out);
    return saved ? 0 : 1;
}
