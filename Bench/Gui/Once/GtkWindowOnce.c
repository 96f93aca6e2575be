/* The peer of the studio's start benchmark: a GTK 4 window of the given size with nothing in
 * it, painted by the renderer GSK_RENDERER names; it stays open until the watcher ends it.
 *   kov_gtk_window_once WIDTH HEIGHT */
#include <gtk/gtk.h>
#include <stdlib.h>

static int gWidth = 1024;
static int gHeight = 768;

static void Activate(GtkApplication* app, gpointer data)
{
    (void)data;
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_default_size(GTK_WINDOW(window), gWidth, gHeight);
    gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv)
{
    if (argc > 2) {
        gWidth = atoi(argv[1]);
        gHeight = atoi(argv[2]);
    }
    GtkApplication* app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(Activate), NULL);
    return g_application_run(G_APPLICATION(app), 1, argv);
}
