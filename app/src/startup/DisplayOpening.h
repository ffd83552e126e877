#pragma once

// The application object opens the display as it is made. Where it can open
// none, the toolkit ends the program with a fatal message; while a
// DisplayOpening lives, that message is answered instead by a sentence on
// the standard error saying why no window can be shown, and the program
// exits with code 1, without a crash report.

#include <QString>

class DisplayOpening
{
public:
    DisplayOpening();
    ~DisplayOpening();
    DisplayOpening(const DisplayOpening &) = delete;
    DisplayOpening &operator=(const DisplayOpening &) = delete;

    static bool inProgress();
};

// The sentence for a display that could not be opened, from the display
// variables of the environment.
QString noDisplaySentence();

// Prints noDisplaySentence and ends the process with code 1 at once.
[[noreturn]] void exitForNoDisplay();
