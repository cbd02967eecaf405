#pragma once

// The fonts the pages name: the icon font and the bold face of the task rows. Both come from
// system packages; the bold face is reached under the family name the pages use.
class AppFonts {
public:
    static void install();
};
