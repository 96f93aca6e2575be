/* The peer of the form benchmark: a GTK 4 window of 200 buttons (a 20 x 10 grid with labels)
 * that exits as soon as its first frame was painted. GSK_RENDERER chooses the drawing (cairo
 * beside our CPU drawer, gl beside our GL drawer). */
#include <gtk/gtk.h>
#include <stdio.h>
#include <unistd.h>

static void AfterPaint(GdkFrameClock* clock, gpointer data)
{
    (void)clock;
    (void)data;
    fflush(NULL);
    _exit(0);
}

static void Mapped(GtkWidget* window, gpointer data)
{
    (void)data;
    GdkFrameClock* clock = gtk_widget_get_frame_clock(window);
    g_signal_connect(clock, "after-paint", G_CALLBACK(AfterPaint), NULL);
}

static void Activate(GtkApplication* app, gpointer data)
{
    (void)data;
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_default_size(GTK_WINDOW(window), 1000, 360);
    GtkWidget* grid = gtk_grid_new();
    char label[32];
    for (int i = 0; i < 200; ++i) {
        snprintf(label, sizeof label, "Button %d", i + 1);
        gtk_grid_attach(GTK_GRID(grid), gtk_button_new_with_label(label), i % 20, i / 20, 1, 1);
    }
    gtk_window_set_child(GTK_WINDOW(window), grid);
    g_signal_connect(window, "map", G_CALLBACK(Mapped), NULL);
    gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv)
{
    GtkApplication* app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(Activate), NULL);
    return g_application_run(G_APPLICATION(app), argc > 0 ? 1 : 0, argv);
}
