#pragma once
// One offscreen QApplication for the whole test program, made before the first test.

namespace netsetuptest {
void EnsureQtApplication();
}
