/* The peer of the message box benchmark: GTK 4 shows a GtkMessageDialog (question kind, the
 * same text and two buttons) COUNT times one after the other; for each it prints the
 * microseconds from the call that makes the dialog to the end of its first painted frame, then
 * destroys it. GSK_RENDERER chooses the drawing.
 *   kov_gtk_message_once COUNT TEXT
 * With KOV_ONCE_SCREENSHOT set to a PNG file, the screen under the first window is saved there
 * (ImageMagick's import) before it is destroyed. */
#include "GtkFirstPaint.h"
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    const int count = argc > 1 ? atoi(argv[1]) : 10;
    const char* text = argc > 2 ? argv[2] : "Save the changes?";
    gtk_init();
    for (int i = 0; i < count; ++i) {
        const gint64 start = g_get_monotonic_time();
        GtkWidget* dialog = gtk_message_dialog_new(NULL, GTK_DIALOG_MODAL, GTK_MESSAGE_QUESTION,
                                                   GTK_BUTTONS_NONE, "%s", text);
        gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Yes", 0, "_No", 1, NULL);
        gtk_window_set_title(GTK_WINDOW(dialog), "Question");
        PresentUntilPainted(dialog);
        printf("%lld\n", (long long)(GPaintedAt - start));
        CloseAfterPaint(dialog, i == 0);
    }
    return 0;
}
