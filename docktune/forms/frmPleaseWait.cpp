/*
 * Builds the stay-on-top wait window and tells a close by the program (Unload) from one by the
 * user. A user's close is reported through closeRequested, which frmMain treats as Exit.
 */
#include "docktune/forms/frmPleaseWait.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "docktune/core/LogTexts.h"
#include "docktune/forms/Module1.h"

namespace docktune {

frmPleaseWait::frmPleaseWait(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName("frmPleaseWait");
    setWindowTitle(QString::fromUtf8(text::kCaption.data(), text::kCaption.size()));
    Label1 = new QLabel("Configuring Dockwell ", this);
    Label1->setObjectName("Label1");
    Label2 = new QLabel("Please Wait...", this);
    Label2->setObjectName("Label2");
    for (QLabel* l : {Label1, Label2}) l->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 16, 24, 16);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    // 260 by 90 unless the labels need more room; the user cannot resize it.
    setFixedSize(QSize(260, 90).expandedTo(sizeHint()));
}

void frmPleaseWait::showEvent(QShowEvent* event) {
    // Loaded when first shown: only then is the frame around the window known.
    if (!m_loaded) CenterForm(this);
    m_loaded = true;
    QWidget::showEvent(event);
}

void frmPleaseWait::Unload() {
    // Set before close() so that closeEvent does not emit closeRequested; it is never cleared, so
    // any later close is also taken as an unload.
    m_unloading = true;
    close();
}

void frmPleaseWait::closeEvent(QCloseEvent* event) {
    if (!m_unloading) Q_EMIT closeRequested();
    event->accept();
}

}  // namespace docktune
