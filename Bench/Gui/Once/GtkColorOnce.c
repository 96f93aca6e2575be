/* The peer of the colour dialog benchmark: GTK 4 shows a GtkColorChooserDialog (its palette
 * page, alpha off, the same start colour) COUNT times one after the other; for each it prints
 * the microseconds from the call that makes the dialog to the end of its first painted frame,
 * then destroys it. GSK_RENDERER chooses the drawing.
 *   kov_gtk_color_once COUNT */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static gboolean GPainted;
static gint64 GPaintedAt;

static void AfterPaint(GdkFrameClock* clock, gpointer data)
{
    (void)clock;
    (void)data;
    if (!GPainted) {
        GPainted = TRUE;
        GPaintedAt = g_get_monotonic_time();
    }
}

static void Mapped(GtkWidget* window, gpointer data)
{
    (void)data;
    g_signal_connect(gtk_widget_get_frame_clock(window), "after-paint", G_CALLBACK(AfterPaint),
                     NULL);
}

int main(int argc, char** argv)
{
    const int count = argc > 1 ? atoi(argv[1]) : 10;
    gtk_init();
    const GdkRGBA start = {0.2, 0.4, 0.8, 1.0};
    for (int i = 0; i < count; ++i) {
        GPainted = FALSE;
        const gint64 begin = g_get_monotonic_time();
        GtkWidget* dialog = gtk_color_chooser_dialog_new("Color Dialog", NULL);
        gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(dialog), FALSE);
        gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), &start);
        g_signal_connect(dialog, "map", G_CALLBACK(Mapped), NULL);
        gtk_window_present(GTK_WINDOW(dialog));
        while (!GPainted)
            g_main_context_iteration(NULL, TRUE);
        printf("%lld\n", (long long)(GPaintedAt - begin));
        fflush(stdout);
        gtk_window_destroy(GTK_WINDOW(dialog));
        while (g_main_context_pending(NULL))
            g_main_context_iteration(NULL, FALSE);
    }
    return 0;
}
