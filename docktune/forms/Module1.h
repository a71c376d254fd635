#pragma once
// The forms' shared helper: centring a form on its screen.

class QWidget;

namespace docktune {

// Moves the form to the centre of its screen unless it is minimised or maximised.
void CenterForm(QWidget* form);

}  // namespace docktune
