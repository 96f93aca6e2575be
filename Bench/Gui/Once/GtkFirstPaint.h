/* The GTK peers that time their windows: once a window is mapped, the end of its first painted
 * frame sets GPainted and GPaintedAt (g_get_monotonic_time). Connect Mapped to the window's
 * "map" signal, or open the window with PresentUntilPainted and close it with CloseAfterPaint. */
#pragma once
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

/* Presents the window and runs the main loop until its first frame was painted (GPaintedAt). */
static inline void PresentUntilPainted(GtkWidget* window)
{
    GPainted = FALSE;
    g_signal_connect(window, "map", G_CALLBACK(Mapped), NULL);
    gtk_window_present(GTK_WINDOW(window));
    while (!GPainted)
        g_main_context_iteration(NULL, TRUE);
}

/* After the window's figures were printed: on the first window, with KOV_ONCE_SCREENSHOT set to
 * a PNG file, saves the screen there (ImageMagick's import); flushes the figures, destroys the
 * window and runs what its closing left pending. */
static inline void CloseAfterPaint(GtkWidget* window, gboolean first)
{
    const char* shot = first ? getenv("KOV_ONCE_SCREENSHOT") : NULL;
    if (shot) {
        char* command = g_strdup_printf("import -window root '%s'", shot);
        if (system(command) != 0)
            fprintf(stderr, "no screenshot: %s\n", command);
        g_free(command);
    }
    fflush(stdout);
    gtk_window_destroy(GTK_WINDOW(window));
    while (g_main_context_pending(NULL))
        g_main_context_iteration(NULL, FALSE);
}
