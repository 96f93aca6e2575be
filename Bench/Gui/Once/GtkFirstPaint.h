/* The GTK peers that time their windows: once a window is mapped, the end of its first painted
 * frame sets GPainted and GPaintedAt (g_get_monotonic_time). Connect Mapped to the window's
 * "map" signal. */
#pragma once
#include <gtk/gtk.h>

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
