#pragma once
// A one-line label that shortens its text with "..." when it is too narrow and then shows
// the whole text as its tooltip: the step notes must not push the step frames apart.

#include <QLabel>

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
