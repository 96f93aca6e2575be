/* The peer of the colour dialog benchmark: GTK 4 shows a GtkColorChooserDialog (its palette
 * page, alpha off, the same start colour) COUNT times one after the other; for each it prints
 * the microseconds from the call that makes the dialog to the end of its first painted frame,
 * then destroys it. GSK_RENDERER chooses the drawing.
 *   kov_gtk_color_once COUNT
 * With KOV_ONCE_SCREENSHOT set to a PNG file, the screen under the first window is saved there
 * (ImageMagick's import) before it is destroyed. */
#include "GtkFirstPaint.h"
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    const int count = argc > 1 ? atoi(argv[1]) : 10;
    gtk_init();
    const GdkRGBA start = {0.2, 0.4, 0.8, 1.0};
    for (int i = 0; i < count; ++i) {
        const gint64 begin = g_get_monotonic_time();
        GtkWidget* dialog = gtk_color_chooser_dialog_new("Color Dialog", NULL);
        gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(dialog), FALSE);
        gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), &start);
        PresentUntilPainted(dialog);
        printf("%lld\n", (long long)(GPaintedAt - begin));
        CloseAfterPaint(dialog, i == 0);
    }
    return 0;
}
