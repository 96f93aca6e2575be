/* The peer of the object editor window benchmark: GTK 4 shows a window of the editor's shape
 * COUNT times one after the other: a horizontal GtkPaned holding a GtkListView of 50 rows (the
 * objects tree) and a GtkGLArea that clears itself each frame (the slide view). For each it
 * prints the microseconds from the call that makes the window to the end of its first painted
 * frame (twice, as our program prints its first frame and its first frame with the slide), then
 * destroys it. GSK_RENDERER chooses the drawing.
 *   kov_gtk_object_editor_once COUNT
 * With KOV_ONCE_SCREENSHOT set to a PNG file, the screen under the first window is saved there
 * (ImageMagick's import). */
#include "GtkFirstPaint.h"
#include <epoxy/gl.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

enum { kPeerRows = 50 };

static gboolean ClearArea(GtkGLArea* area, GdkGLContext* context, gpointer data)
{
    (void)area;
    (void)context;
    (void)data;
    glClearColor(0.25f, 0.25f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return TRUE;
}

static void SetupRow(GtkSignalListItemFactory* factory, GtkListItem* item, gpointer data)
{
    (void)factory;
    (void)data;
    GtkWidget* label = gtk_label_new(NULL);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_list_item_set_child(item, label);
}

static void BindRow(GtkSignalListItemFactory* factory, GtkListItem* item, gpointer data)
{
    (void)factory;
    (void)data;
    GtkStringObject* s = GTK_STRING_OBJECT(gtk_list_item_get_item(item));
    gtk_label_set_text(GTK_LABEL(gtk_list_item_get_child(item)), gtk_string_object_get_string(s));
}

static GtkWidget* MakeWindow(void)
{
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "Objects editor");
    gtk_window_set_default_size(GTK_WINDOW(window), 1100, 760);
    GtkStringList* names = gtk_string_list_new(NULL);
    char name[32];
    for (int i = 0; i < kPeerRows; ++i) {
        snprintf(name, sizeof name, "Box%d", i);
        gtk_string_list_append(names, name);
    }
    GtkListItemFactory* factory = gtk_signal_list_item_factory_new();
    g_signal_connect(factory, "setup", G_CALLBACK(SetupRow), NULL);
    g_signal_connect(factory, "bind", G_CALLBACK(BindRow), NULL);
    GtkWidget* list = gtk_list_view_new(
        GTK_SELECTION_MODEL(gtk_multi_selection_new(G_LIST_MODEL(names))), factory);
    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), list);
    gtk_widget_set_size_request(scroller, 260, -1);
    GtkWidget* area = gtk_gl_area_new();
    gtk_widget_set_hexpand(area, TRUE);
    g_signal_connect(area, "render", G_CALLBACK(ClearArea), NULL);
    GtkWidget* paned = gtk_paned_new(GTK_ORIENTATION_HORIZONTAL);
    gtk_paned_set_start_child(GTK_PANED(paned), scroller);
    gtk_paned_set_end_child(GTK_PANED(paned), area);
    gtk_paned_set_position(GTK_PANED(paned), 260);
    gtk_window_set_child(GTK_WINDOW(window), paned);
    return window;
}

int main(int argc, char** argv)
{
    const int count = argc > 1 ? atoi(argv[1]) : 10;
    gtk_init();
    for (int i = 0; i < count; ++i) {
        const gint64 begin = g_get_monotonic_time();
        GtkWidget* window = MakeWindow();
        PresentUntilPainted(window);
        printf("%lld %lld\n", (long long)(GPaintedAt - begin), (long long)(GPaintedAt - begin));
        CloseAfterPaint(window, i == 0);
    }
    return 0;
}
