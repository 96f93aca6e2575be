/* The peer of the studio's start with a project: a GTK 4 window of the given size holding the
 * given pictures as 168 x 112 thumbnails in a GtkFlowBox, each decoded at that size by
 * GdkPixbuf (the scaled decode GTK programs use for thumbnails); it stays open until the
 * watcher ends it.
 *   kov_gtk_flowbox_once WIDTH HEIGHT PICTURE... */
#include <gtk/gtk.h>
#include <stdlib.h>

static int gWidth = 1024;
static int gHeight = 768;
static char** gPictures = NULL;
static int gPictureCount = 0;

static void Activate(GtkApplication* app, gpointer data)
{
    (void)data;
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_default_size(GTK_WINDOW(window), gWidth, gHeight);
    GtkWidget* flow = gtk_flow_box_new();
    gtk_flow_box_set_selection_mode(GTK_FLOW_BOX(flow), GTK_SELECTION_SINGLE);
    gtk_flow_box_set_max_children_per_line(GTK_FLOW_BOX(flow), 64);
    for (int i = 0; i < gPictureCount; ++i) {
        GError* error = NULL;
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file_at_scale(gPictures[i], 168, 112, TRUE, &error);
        if (!pixbuf) {
            g_printerr("kov_gtk_flowbox_once: %s\n", error ? error->message : gPictures[i]);
            g_clear_error(&error);
            continue;
        }
        GdkTexture* texture = gdk_texture_new_for_pixbuf(pixbuf);
        GtkWidget* picture = gtk_picture_new_for_paintable(GDK_PAINTABLE(texture));
        gtk_widget_set_size_request(picture, 168, 112);
        gtk_flow_box_append(GTK_FLOW_BOX(flow), picture);
        g_object_unref(texture);
        g_object_unref(pixbuf);
    }
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), flow);
    gtk_window_set_child(GTK_WINDOW(window), scroller);
    gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv)
{
    if (argc > 2) {
        gWidth = atoi(argv[1]);
        gHeight = atoi(argv[2]);
    }
    if (argc > 3) {
        gPictures = argv + 3;
        gPictureCount = argc - 3;
    }
    GtkApplication* app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(Activate), NULL);
    return g_application_run(G_APPLICATION(app), 1, argv);
}
