/* The names both programs of the styles dialog benchmark show: 500 styles in 20 categories and
 * 200 themes in 10 categories. */
#pragma once
#include <stdio.h>

enum { kDialogStyles = 500, kDialogThemes = 200, kStyleCategories = 20, kThemeCategories = 10 };

static const char* const kDialogWords[] = {"sea", "forest", "sky", "city",
                                           "snow", "desert", "river", "night"};

static inline void DialogStyleName(int n, char* out, size_t size)
{
    snprintf(out, size, "Style %d %s", n, kDialogWords[(n * 3 + n / 20) % 8]);
}

static inline void DialogThemeName(int n, char* out, size_t size)
{
    snprintf(out, size, "Theme %d %s", n, kDialogWords[(n * 5 + 1) % 8]);
}
